#!/usr/bin/env bash
# Installs the peers that `make bench` measures against and that are missing:
# Weka (Debian package weka, with its Java runtime) for the rule miner. As root
# it installs them with apt-get; otherwise it prints the command and the
# benchmarks that need them report that they are missing. Never fails.
set -u
missing=()
[ -f /usr/share/java/weka.jar ] && command -v java >/dev/null 2>&1 || missing+=(weka)
command -v taskset >/dev/null 2>&1 || missing+=(util-linux)
command -v /usr/bin/time >/dev/null 2>&1 || missing+=(time)
[ ${#missing[@]} -eq 0 ] && exit 0
cmd="apt-get update && apt-get install -y --no-install-recommends ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  echo "tavex bench set-up: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq && apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null ||
    echo "tavex bench set-up: installing failed; run: $cmd" >&2
else
  echo "tavex bench set-up: missing ${missing[*]} (the benchmarks against them are skipped). Run as root:" >&2
  echo "  $cmd" >&2
fi
exit 0
