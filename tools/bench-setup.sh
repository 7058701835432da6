#!/usr/bin/env bash
# Installs the peers that the benchmarks measure against, when missing:
# fastcluster, data.table and Weka (with its Java runtime) from Debian's
# packages when run as root (otherwise
# it prints the apt-get command and the benchmarks skip those peers), and
# Ckmeans.1d.dp from CRAN into bench/.cache/lib, a library of the benchmarks'
# own. Never fails: a peer that cannot be installed is only reported.
set -u
cd "$(dirname "$0")/.."
have_r_pkg() { Rscript -e "quit(status = !requireNamespace('$1', quietly = TRUE))" >/dev/null 2>&1; }

missing=()
have_r_pkg fastcluster || missing+=(r-cran-fastcluster)
have_r_pkg data.table || missing+=(r-cran-data.table)
{ [ -f /usr/share/java/weka.jar ] && command -v java >/dev/null 2>&1; } || missing+=(weka)
command -v taskset >/dev/null 2>&1 || missing+=(util-linux)
[ -x /usr/bin/time ] || missing+=(time)
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    echo "bench set-up: installing ${missing[*]}"
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" \
      >/dev/null || echo "bench set-up: could not install ${missing[*]}" >&2
  else
    echo "bench set-up: missing ${missing[*]}; as root: apt-get install -y ${missing[*]}" >&2
  fi
fi

lib=bench/.cache/lib
if ! Rscript -e "quit(status = !requireNamespace('Ckmeans.1d.dp', lib.loc = c('$lib', .libPaths()), quietly = TRUE))" \
  >/dev/null 2>&1; then
  mkdir -p "$lib"
  echo "bench set-up: installing Ckmeans.1d.dp from CRAN into $lib"
  Rscript -e "install.packages('Ckmeans.1d.dp', lib = '$lib', repos = 'https://cloud.r-project.org', quiet = TRUE)" \
    >/dev/null 2>&1 || echo "bench set-up: could not install Ckmeans.1d.dp" >&2
fi
exit 0
