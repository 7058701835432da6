// Long numeric result columns handed to R without a copy: the module fills
// memory of its own and R sees it as an ordinary double vector (an ALTREP
// class). Such memory lies outside R's vector heap, so making a rule frame
// of a million rules does not make R collect garbage to find room for its
// columns. R frees the memory when it frees the vector; saving, copying and
// modifying it work as for any double vector (a saved one loads as an
// ordinary vector).
#pragma once

#include <Rinternals.h>
#include <R_ext/Rdynload.h>

namespace tavex_module {

// Registers the class; called once when the package's library is loaded.
void RegisterOwnedDoubles(DllInfo* dll);

// A double vector of n values whose memory the caller fills through *data
// before R reads it (its values are undefined until then). n = 0 gives an
// ordinary empty vector. The result is not protected. Throws
// std::runtime_error when the memory cannot be had.
SEXP NewOwnedDoubles(R_xlen_t n, double** data);

}  // namespace tavex_module
