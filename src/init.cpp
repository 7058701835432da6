// Registration of the .Call routines of the module: the five of the analysis,
// the reader of the rule file, the file writer of pages, the index matrices
// of a table, the arcs of a graph that paths imply, the check of a table and the
// miner run whose rules come back in memory.
// R finds this entry point by the package name when it loads the library;
// dynamic symbol lookup is switched off so that only the registered names can
// be called. (It sits at the top of src/ because R's package checks expect a
// source file there; the wrappers are in module/registration.cpp.)
#include <R.h>
#include <Rinternals.h>
#include <R_ext/Rdynload.h>

#include "module/owned_doubles.h"

extern "C" {
SEXP _tavex_call_apriori(SEXP, SEXP);
SEXP _tavex_write_transactions(SEXP);
SEXP _tavex_dynamic_cloud(SEXP, SEXP);
SEXP _tavex_hierarchy(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);
SEXP _tavex_similarity(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);
SEXP _tavex_read_rules(SEXP, SEXP, SEXP);
SEXP _tavex_write_file(SEXP, SEXP);
SEXP _tavex_pair_indices(SEXP, SEXP, SEXP);
SEXP _tavex_implied_arcs(SEXP, SEXP, SEXP, SEXP, SEXP);
SEXP _tavex_table_values(SEXP);
SEXP _tavex_mine_rules(SEXP, SEXP, SEXP, SEXP, SEXP);
}

// Through void (*)(void), which converts to and from every function type.
#define TAVEX_ROUTINE(name, count) \
  { #name, (DL_FUNC)(void (*)(void))(&name), count }

static const R_CallMethodDef call_routines[] = {TAVEX_ROUTINE(_tavex_call_apriori, 2),
                                                TAVEX_ROUTINE(_tavex_write_transactions, 1),
                                                TAVEX_ROUTINE(_tavex_dynamic_cloud, 2),
                                                TAVEX_ROUTINE(_tavex_hierarchy, 7),
                                                TAVEX_ROUTINE(_tavex_similarity, 7),
                                                TAVEX_ROUTINE(_tavex_read_rules, 3),
                                                TAVEX_ROUTINE(_tavex_write_file, 2),
                                                TAVEX_ROUTINE(_tavex_pair_indices, 3),
                                                TAVEX_ROUTINE(_tavex_implied_arcs, 5),
                                                TAVEX_ROUTINE(_tavex_table_values, 1),
                                                TAVEX_ROUTINE(_tavex_mine_rules, 5),
                                                {NULL, NULL, 0}};

extern "C" void R_init_tavex(DllInfo* dll) {
  R_registerRoutines(dll, NULL, call_routines, NULL, NULL);
  R_useDynamicSymbols(dll, FALSE);
  tavex_module::RegisterOwnedDoubles(dll);
}
