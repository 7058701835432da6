#!/usr/bin/env bash
# Installs what building and testing tavex needs and is missing on this machine:
# R with its headers, Rcpp, testthat, cli, igraph, knitr, rmarkdown, dplyr and pandoc (which
# build the vignette), qpdf, CMake, GoogleTest, clang with its sanitizer and
# fuzzer runtime, and chromium for the test of the graph's page. As root it
# installs Debian's packages; otherwise it prints the one command that would.
set -u
missing=()
have_r_pkg() { Rscript -e "quit(status = !requireNamespace('$1', quietly = TRUE))" >/dev/null 2>&1; }

command -v R >/dev/null 2>&1 && command -v Rscript >/dev/null 2>&1 || missing+=(r-base-dev)
if command -v Rscript >/dev/null 2>&1; then
  [ -f "$(Rscript -e 'cat(R.home("include"))')/R.h" ] || missing+=(r-base-dev)
  have_r_pkg Rcpp || missing+=(r-cran-rcpp)
  have_r_pkg testthat || missing+=(r-cran-testthat)
  have_r_pkg cli || missing+=(r-cran-cli)
  have_r_pkg igraph || missing+=(r-cran-igraph)
  have_r_pkg knitr || missing+=(r-cran-knitr)
  have_r_pkg rmarkdown || missing+=(r-cran-rmarkdown)
  # dplyr: the tests that rules keep their body items through its verbs.
  have_r_pkg dplyr || missing+=(r-cran-dplyr)
  # jsonlite: the page tests read what their probe in the browser reports.
  have_r_pkg jsonlite || missing+=(r-cran-jsonlite)
else
  missing+=(r-cran-rcpp r-cran-testthat r-cran-cli r-cran-igraph r-cran-knitr r-cran-rmarkdown r-cran-dplyr
            r-cran-jsonlite)
fi
command -v pandoc >/dev/null 2>&1 || missing+=(pandoc)
# R CMD check --as-cran warns without qpdf once the package has a vignette.
command -v qpdf >/dev/null 2>&1 || missing+=(qpdf)
command -v cmake >/dev/null 2>&1 || missing+=(cmake)
command -v g++ >/dev/null 2>&1 || missing+=(g++)
[ -f /usr/include/gtest/gtest.h ] || missing+=(libgtest-dev)
command -v clang++ >/dev/null 2>&1 || command -v clang++-14 >/dev/null 2>&1 || missing+=(clang)
ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 ||
  missing+=(libclang-rt-dev)
command -v valgrind >/dev/null 2>&1 || missing+=(valgrind)
command -v chromium >/dev/null 2>&1 || missing+=(chromium)

[ ${#missing[@]} -eq 0 ] && exit 0
# One entry per package, in a stable order.
mapfile -t missing < <(printf '%s\n' "${missing[@]}" | sort -u)
cmd="apt-get update && apt-get install -y --no-install-recommends ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  echo "tavex set-up: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq && apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null ||
    { echo "tavex set-up: installing failed; run: $cmd" >&2; exit 1; }
else
  echo "tavex set-up: missing ${missing[*]}. Run as root:" >&2
  echo "  $cmd" >&2
  exit 1
fi
