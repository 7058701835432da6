#!/usr/bin/env bash
# Keeps the object list of src/Makevars in step with the source folders:
# every src/**/*.cpp has its .o in OBJECTS and every listed object has its
# source. Run by CTest (make test-cpp). With --print, prints the list that
# belongs in src/Makevars instead.
set -eu
src=${1:-$(dirname "$0")/../src}
cd "$src"
expected=$(find . -name '*.cpp' | sed 's#^\./##; s#\.cpp$#.o#' | LC_ALL=C sort)
if [ "${2:-}" = "--print" ]; then
  printf 'OBJECTS = \\\n'
  printf '%s\n' $expected | sed '$!s/$/ \\/; s/^/  /'
  exit 0
fi
# The words of the OBJECTS assignment, continuation lines included.
listed=$(awk '
  /^OBJECTS[ \t]*=/ { on = 1; sub(/^OBJECTS[ \t]*=/, "") }
  on { line = $0; more = sub(/\\[ \t]*$/, "", line); print line; if (!more) on = 0 }
' Makevars | tr -s ' \t' '\n\n' | sed '/^$/d' | LC_ALL=C sort)
missing=$(LC_ALL=C comm -23 <(printf '%s\n' $expected) <(printf '%s\n' $listed))
stale=$(LC_ALL=C comm -13 <(printf '%s\n' $expected) <(printf '%s\n' $listed))
status=0
if [ -n "$missing" ]; then
  echo "src/Makevars: OBJECTS lacks the object of a source file:" >&2
  printf '  %s\n' $missing >&2
  status=1
fi
if [ -n "$stale" ]; then
  echo "src/Makevars: OBJECTS lists an object with no source file:" >&2
  printf '  %s\n' $stale >&2
  status=1
fi
if [ $status -ne 0 ]; then
  echo "(tools/makevars_objects.sh src --print writes the list that belongs there)" >&2
fi
exit $status
