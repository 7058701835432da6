// R's short names (length, error, ...) would clash with the C++ library's.
#define R_NO_REMAP
#include "module/owned_doubles.h"

#include <R_ext/Altrep.h>

#include <cstddef>
#include <new>
#include <stdexcept>
#include <string>

namespace tavex_module {
namespace {

// Set by RegisterOwnedDoubles, which must run before NewOwnedDoubles makes its first non-empty
// vector.
R_altrep_class_t owned_doubles_class;

// Owned by the external pointer in a vector's data1 slot; free_block releases both the struct and
// its array.
struct Block {
  double* values;
  R_xlen_t length;
};

Block* block_of(SEXP x) { return static_cast<Block*>(R_ExternalPtrAddr(R_altrep_data1(x))); }

// The address is still null when NewOwnedDoubles failed to get its memory. Clearing it after the
// deletes keeps a second call from freeing twice.
void free_block(SEXP handle) {
  Block* block = static_cast<Block*>(R_ExternalPtrAddr(handle));
  if (!block) return;
  delete[] block->values;
  delete block;
  R_ClearExternalPtr(handle);
}

R_xlen_t length_of(SEXP x) { return block_of(x)->length; }
void* values_of(SEXP x, Rboolean) { return block_of(x)->values; }
// Never has to answer null: the values exist in memory from the start, so R can read them without
// materialising anything.
const void* values_or_null(SEXP x) { return block_of(x)->values; }
double value_at(SEXP x, R_xlen_t i) { return block_of(x)->values[i]; }

R_xlen_t values_region(SEXP x, R_xlen_t from, R_xlen_t count, double* out) {
  const Block* block = block_of(x);
  // Clamps to what is left: with length 10, from 8 and count 5, n is 2 and values 8 and 9 are
  // copied. A start past the end makes n negative, so nothing is copied and 0 is returned.
  R_xlen_t n = block->length - from;
  if (n > count) n = count;
  for (R_xlen_t i = 0; i < n; ++i) out[i] = block->values[from + i];
  return n < 0 ? 0 : n;
}

Rboolean inspect(SEXP x, int, int, int, void (*)(SEXP, int, int, int)) {
  Rprintf(" module-owned doubles (%lld)\n", static_cast<long long>(block_of(x)->length));
  return TRUE;
}

}  // namespace

void RegisterOwnedDoubles(DllInfo* dll) {
  owned_doubles_class = R_make_altreal_class("owned_doubles", "tavex", dll);
  R_set_altrep_Length_method(owned_doubles_class, length_of);
  R_set_altrep_Inspect_method(owned_doubles_class, inspect);
  R_set_altvec_Dataptr_method(owned_doubles_class, values_of);
  R_set_altvec_Dataptr_or_null_method(owned_doubles_class, values_or_null);
  R_set_altreal_Elt_method(owned_doubles_class, value_at);
  R_set_altreal_Get_region_method(owned_doubles_class, values_region);
}

SEXP NewOwnedDoubles(R_xlen_t n, double** data) {
  if (n <= 0) {
    SEXP empty = Rf_allocVector(REALSXP, 0);
    *data = REAL(empty);
    return empty;
  }
  // The handle exists, with its finalizer, before the memory is asked for,
  // so that nothing leaks whichever step fails.
  SEXP handle = PROTECT(R_MakeExternalPtr(nullptr, R_NilValue, R_NilValue));
  // TRUE also runs the finalizer when R exits.
  R_RegisterCFinalizerEx(handle, free_block, TRUE);
  Block* block = new (std::nothrow) Block{nullptr, n};
  double* values = block ? new (std::nothrow) double[static_cast<std::size_t>(n)] : nullptr;
  if (!values) {
    delete block;
    UNPROTECT(1);
    throw std::runtime_error("cannot allocate " + std::to_string(n) + " numbers for the results");
  }
  block->values = values;
  // From here the finalizer owns the block, so an R error in R_new_altrep does not leak it.
  R_SetExternalPtrAddr(handle, block);
  SEXP x = R_new_altrep(owned_doubles_class, handle, R_NilValue);
  // x now keeps the handle reachable.
  UNPROTECT(1);
  *data = values;
  return x;
}

}  // namespace tavex_module
