#!/usr/bin/env bash
# Builds the tarball and runs R CMD check --as-cran on it; fails on any ERROR
# or WARNING (R CMD check itself exits 0 on warnings) and on any NOTE that the
# README does not explain.
set -eu
lib=$1
rm -rf build-check && mkdir -p build-check && cd build-check
R CMD build .. >build.log 2>&1 || { cat build.log; exit 1; }
export R_LIBS=$lib _R_CHECK_FORCE_SUGGESTS_=false _R_CHECK_SYSTEM_CLOCK_=0 \
  _R_CHECK_CRAN_INCOMING_REMOTE_=false
status=0
R CMD check --no-manual --as-cran tavex_*.tar.gz >check.log 2>&1 || status=$?
grep -E '^(\* checking .*(NOTE|WARNING|ERROR)|Status:)' check.log || true
if [ $status -ne 0 ] || grep -qE '^\* checking .*(WARNING|ERROR)$|^Status:.*(WARNING|ERROR)' check.log; then
  cat check.log
  echo "R CMD check: failed" >&2
  exit 1
fi
# The NOTEs explained in the README's "R CMD check notes" (a |-separated list
# of check names; none at present); any other NOTE is new and fails the check
# until it is fixed or explained there.
known=''
notes=$(grep -E '^\* checking .*NOTE$' check.log || true)
if [ -n "$known" ] && [ -n "$notes" ]; then
  notes=$(printf '%s\n' "$notes" | grep -vE "^\* checking ($known) \.\.\." || true)
fi
if [ -n "$notes" ]; then
  printf '%s\n' "$notes"
  cat check.log
  echo "R CMD check: a NOTE the README does not explain" >&2
  exit 1
fi
echo "R CMD check: no ERROR, no WARNING, only the NOTEs the README explains"
