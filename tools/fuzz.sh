#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for the given number of seconds,
# starting from (and replaying) its committed corpus in fuzz/corpus/<target>.
# New inputs found go to <build>/corpus-work/<target>, so that two fuzz builds
# never share a working corpus; copy the few worth keeping into fuzz/corpus.
# A crashing input is saved in <build> as crash-<hash>.
set -eu
build=$1 seconds=$2
shopt -s nullglob
status=0
for source in fuzz/*.cpp; do
  name=$(basename "$source" .cpp)
  target=$build/$name
  [ -x "$target" ] || continue
  seeds=fuzz/corpus/$name
  work=$build/corpus-work/$name
  mkdir -p "$seeds" "$work"
  echo "fuzz $name: ${seconds}s"
  "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/" "$work" "$seeds" >"$build/$name.log" 2>&1 ||
    { tail -50 "$build/$name.log"; status=1; }
  grep -E 'stat::number_of_executed_units' "$build/$name.log" || true
done
exit $status
