# Used as R_MAKEVARS_USER by the Makefile: the package compiles warning-clean.
CXX17FLAGS += -Wall -Wextra
