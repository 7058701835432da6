#!/usr/bin/env bash
# Signals at any moment of a run of the command-line miner. A run stopped by
# a signal ends with 128 + its number and leaves the old output file as it
# was; a run that finished before the signal came wrote the whole rule file.
# Either way no temporary file is left. SIGPIPE is no stop: a run gets to its
# end, and writing into a closed pipe is a write error.
#
#   signal.sh <asirules>
#
# The moments run from the start of the run to past its end, the signals take
# turns, so every phase (reading, counting, the output opening, writing, the
# rename) meets several of them.
set -u
set -m  # job control: background runs get SIGINT and SIGQUIT as foreground ones would
bin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
awk 'BEGIN { srand(5); for (r = 0; r < 20000; r++) { l = "";
       for (i = 0; i < 40; i++) if (rand() < 0.5) l = l "i" i " 1 "; print l } }' > big.tab
args=(-l -s0 -c0 -n4 big.tab)
"$bin" "${args[@]}" reference.txt 2> /dev/null || { echo "the reference run failed"; exit 1; }

fail=0
check_left() {
  local leftovers
  leftovers=$(ls -A | grep -v -x -e big.tab -e out.txt -e stderr.txt -e reference.txt)
  [ -z "$leftovers" ] || { echo "$1: left behind: $leftovers"; fail=1; rm -f $leftovers; }
}

signals=(INT TERM HUP QUIT USR1 USR2 ALRM)
numbers=(2 15 1 3 10 12 14)
stopped=0
k=0
for delay in 0 0.005 0.01 0.02 0.03 0.05 0.07 0.1 0.13 0.16 0.2 0.23 0.26 0.3 0.35 0.4 0.45 0.5 0.6; do
  for turn in 0; do
    s=$(( (k++) % ${#signals[@]} ))
    echo old > out.txt
    "$bin" "${args[@]}" out.txt 2> stderr.txt &
    pid=$!
    sleep "$delay"
    kill -s "${signals[$s]}" "$pid" 2> /dev/null
    wait "$pid"
    status=$?
    what="SIG${signals[$s]} after ${delay}s"
    if [ "$status" -eq 0 ]; then
      cmp -s out.txt reference.txt || { echo "$what: status 0 but the rule file is not whole"; fail=1; }
    elif [ "$status" -eq $((128 + ${numbers[$s]})) ]; then
      stopped=$((stopped + 1))
      [ "$(cat out.txt)" = old ] || { echo "$what: out.txt lost its old content"; fail=1; }
      # (A signal before the run set up its handlers ends it at once.)
      if grep -q 'find association rules' stderr.txt && ! grep -q 'interrupted' stderr.txt; then
        echo "$what: no 'interrupted' on standard error"; fail=1
      fi
    else
      echo "$what: status $status"; cat stderr.txt; fail=1
    fi
    check_left "$what"
  done
done
[ "$stopped" -gt 0 ] || { echo "no run was stopped: the machine is too fast for this test"; exit 77; }

# SIGPIPE during the run: the run goes on to its end.
for delay in 0.05 0.2 0.3; do
  echo old > out.txt
  "$bin" "${args[@]}" out.txt 2> stderr.txt &
  pid=$!
  sleep "$delay"
  kill -s PIPE "$pid" 2> /dev/null
  wait "$pid"
  status=$?
  [ "$status" -eq 0 ] || { echo "SIGPIPE after ${delay}s: status $status"; fail=1; }
  [ "$status" -ne 0 ] || cmp -s out.txt reference.txt || { echo "SIGPIPE: rule file not whole"; fail=1; }
  check_left "SIGPIPE after ${delay}s"
done

# Rules written to a pipe that closes early: a write error (-4 as a status).
"$bin" "${args[@]}" - 2> stderr.txt | head -c 1000 > /dev/null
status=${PIPESTATUS[0]}
[ "$status" -eq 252 ] || { echo "closed pipe: status $status, expected 252"; fail=1; }
grep -q "write error on file \`<stdout>'" stderr.txt || { echo "closed pipe: no write error"; cat stderr.txt; fail=1; }
check_left "closed pipe"
exit $fail
