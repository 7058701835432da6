// How many threads the routines that work in threads may use.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "module/entries.h"

unsigned thread_count() {
  SEXP option = Rf_GetOption1(Rf_install("tavex.threads"));
  unsigned threads;
  if (Rf_isNull(option)) {
    threads = std::max(1u, std::thread::hardware_concurrency());
  } else {
    const double value = (Rf_isNumeric(option) && Rf_xlength(option) == 1 && !Rf_isFactor(option))
                             ? Rf_asReal(option)
                             : NA_REAL;
    if (!(value >= 1 && value <= 1024 && value == std::floor(value)))
      Rcpp::stop("option 'tavex.threads' must be one whole number from 1 to 1024");
    threads = static_cast<unsigned>(value);
  }
  // R CMD check asks packages to use at most two cores when it sets this.
  const char* limit = std::getenv("_R_CHECK_LIMIT_CORES_");
  if (limit != nullptr && *limit != '\0' && std::strcmp(limit, "false") != 0 &&
      std::strcmp(limit, "FALSE") != 0)
    threads = std::min(threads, 2u);
  return threads;
}
