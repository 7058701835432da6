#!/usr/bin/env bash
# Ctrl-C while the command-line miner writes its rule file: the miner ends
# with the status a shell expects after SIGINT (130), the existing output file
# keeps its old content, and no temporary file is left.
#
#   signal.sh <asirules>
#
# The input is large enough that writing its rules takes a few seconds; the
# signal is sent once the miner says it is writing. A machine so fast that
# the run ends first skips the test (status 77).
set -u
set -m  # job control: the background run gets SIGINT as a foreground one would
bin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
awk 'BEGIN { srand(5); for (r = 0; r < 20000; r++) { l = "";
       for (i = 0; i < 40; i++) if (rand() < 0.5) l = l "i" i " 1 "; print l } }' > big.tab
echo old > out.txt
"$bin" -l -s0 -c0 -n4 big.tab out.txt 2> stderr.txt &
pid=$!
for _ in $(seq 1 3000); do
  grep -q 'writing' stderr.txt && break
  kill -0 "$pid" 2> /dev/null || break
  sleep 0.01
done
kill -INT "$pid" 2> /dev/null
wait "$pid"
status=$?
if [ "$status" -eq 0 ]; then
  echo "the run ended before the signal came"
  exit 77
fi

fail=0
[ "$status" -eq 130 ] || { echo "status $status, expected 130"; fail=1; }
[ "$(cat out.txt)" = old ] || { echo "out.txt lost its old content"; fail=1; }
leftovers=$(ls -A | grep -v -x -e big.tab -e out.txt -e stderr.txt)
[ -z "$leftovers" ] || { echo "left behind: $leftovers"; fail=1; }
grep -q 'interrupted' stderr.txt || { echo "no 'interrupted' on standard error:"; cat stderr.txt; fail=1; }
exit $fail
