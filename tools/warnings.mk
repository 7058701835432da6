# Used as R_MAKEVARS_USER by the Makefile: the package compiles warning-clean.
# Rcpp's own headers cast between function types, which -Wextra reports.
CXX17FLAGS += -Wall -Wextra -Wno-cast-function-type
