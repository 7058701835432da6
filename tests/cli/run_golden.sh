#!/usr/bin/env bash
# Golden-file test of the command-line rule miner.
#
#   run_golden.sh <asirules> <case-dir>
#
# A case folder holds the input files of one run and:
#   cmd        the arguments, one per line (an empty line is an empty argument)
#   stdin      optional: fed to the program through a pipe (else an empty pipe)
#   stdout     expected standard output (optional: absent means empty)
#   stderr     expected standard error, with timings "[1.23s]" written "[#s]"
#   status     expected exit status (optional: absent means 0)
#   expected/  files the run must produce, compared byte for byte
#   absent     optional: names of files the run must not leave behind
# The program runs in a scratch copy of the folder as "asirules", so messages
# do not depend on where it was built.
set -u
bin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
case_dir=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -R "$case_dir"/. "$work"/
rm -rf "$work/expected"
cd "$work"

args=()
if [ -f cmd ]; then
  while IFS= read -r line || [ -n "$line" ]; do args+=("$line"); done < cmd
fi
input=/dev/null
[ -f stdin ] && input=stdin
cat "$input" | (exec -a asirules "$bin" "${args[@]}") > actual_stdout 2> actual_stderr
status=$?

fail=0
expect() {  # expected-file actual-file label
  if ! cmp -s "$1" "$2"; then
    echo "== $3 differs (expected, actual):"
    diff "$1" "$2" | head -40
    fail=1
  fi
}
sed -E 's/\[[0-9]+\.[0-9]{2}s\]/[#s]/g' actual_stderr > actual_stderr.norm
expect "$case_dir/stderr" actual_stderr.norm stderr
if [ -f "$case_dir/stdout" ]; then expect "$case_dir/stdout" actual_stdout stdout
else expect /dev/null actual_stdout stdout; fi
want=0
[ -f "$case_dir/status" ] && want=$(cat "$case_dir/status")
if [ "$status" != "$want" ]; then
  echo "== exit status $status, expected $want"
  fail=1
fi
if [ -d "$case_dir/expected" ]; then
  for f in "$case_dir"/expected/*; do
    name=$(basename "$f")
    if [ ! -f "$name" ]; then echo "== $name was not written"; fail=1; continue; fi
    expect "$f" "$name" "$name"
  done
fi
if [ -f "$case_dir/absent" ]; then
  while IFS= read -r name; do
    [ -n "$name" ] && [ -e "$name" ] && { echo "== $name was left behind"; fail=1; }
  done < "$case_dir/absent"
fi
exit $fail
