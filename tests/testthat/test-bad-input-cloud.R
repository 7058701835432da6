# dynamic_cloud on every kind of argument R can hand it. A call either returns
# one interval number (0..k) per value after a report of k classes, or ends in
# an R error before anything is printed.

cloud_setup <- c(
  "x <- c(3, 1, 2, 10, 11, 12, 30, 0.5)",
  "set.seed(3)",
  "many <- c(rnorm(50000), rnorm(50000, 8))"
)

# A result of n interval numbers in 0..k (k_max when the wrapper coerces k)
# with the k bounds of each side as attributes "from" and "to", after the
# report "k", "n", "", "Optimal Parameters" and k "From" lines.
partition_of <- function(n, k, extra = function(value) TRUE) {
  force(n)
  force(k)
  function(value, state, output) {
    bounds <- attributes(value)
    is.integer(value) && identical(names(bounds), c("from", "to")) &&
      all(lengths(bounds) == k) && all(vapply(bounds, is.double, NA)) &&
      length(value) == n && all(value >= 0L & value <= k) && length(output) == k + 4L &&
      identical(output[1:4], c(as.character(k), as.character(n), "", "Optimal Parameters")) &&
      all(grepl("^From \\S+ To \\S+$", output[-(1:4)])) && isTRUE(extra(as.vector(value)))
  }
}

silent <- function(value, state, output) length(output) == 0

# Rcpp's message for an argument it cannot view as the requested type.
incompatible <- "^Not compatible with requested type: \\[type=[A-Za-z.]+; target=(double|integer)\\]\\.$"

test_that("dynamic_cloud: bad and odd arguments give a partition or an R error", {
  ok <- function(call, n, k, ...) bad_row(call, check = partition_of(n, k, ...))
  err <- function(call, error) bad_row(call, error, silent)
  rows <- list(
    # Values of a type that is not numeric.
    err("dc(NULL, 2L)", incompatible),
    err("dc(c('1', '2'), 2L)", incompatible),
    err("dc(list(1, 2), 2L)", incompatible),
    err("dc(data.frame(a = 1:3), 2L)", incompatible),
    err("dc(sum, 2L)", incompatible),
    # Types R coerces to double, and shapes that are still vectors of values.
    ok("dc(factor(c('b', 'a', 'b')), 2L)", 3L, 2L,
       extra = function(v) identical(v, c(2L, 1L, 2L))),
    ok("dc(as.raw(c(1, 9, 2)), 2L)", 3L, 2L, extra = function(v) identical(v, c(1L, 2L, 1L))),
    ok("dc(matrix(x, 2), 3L)", 8L, 3L, extra = function(v) identical(v, c(1L, 1L, 1L, 2L, 2L, 2L, 3L, 1L))),
    bad_row("dc(c(1+1i, 5+0i), 2L)", check = partition_of(2L, 2L), warning = "imaginary parts"),
    # Values that are not ordinary numbers: NA and NaN lie in no interval.
    ok("dc(numeric(0), 3L)", 0L, 3L),
    ok("dc(NA_real_, 1L)", 1L, 1L, extra = function(v) identical(v, 0L)),
    ok("dc(rep(NaN, 5), 2L)", 5L, 2L, extra = function(v) all(v == 0L)),
    ok("dc(c(NA, 1, 2, NaN, 3), 2L)", 5L, 2L, extra = function(v) v[1] == 0L && v[4] == 0L),
    ok("dc(c(Inf, -Inf, Inf), 2L)", 3L, 2L),
    ok("dc(c(Inf, 1, 2, 3, -Inf), 3L)", 5L, 3L),
    ok("dc(c(1e308, -1e308, 1e200, 0), 2L)", 4L, 2L),
    ok("dc(c(1e-320, 5e-324, 0, -0), 2L)", 4L, 2L),
    ok("dc(rep(7, 100), 5L)", 100L, 5L),
    ok("dc(many, 10L)", 100000L, 10L),
    # The number of classes: one whole number of at least 1.
    err("dc(x, NULL)", incompatible),
    err("dc(x, '2')", incompatible),
    err("dc(x, list(2))", incompatible),
    err("dc(x, integer(0))", "^number of partition must be given: 'k' has length 0$"),
    err("dc(x, 1:2)", "^number of partition must be a scalar$"),
    err("dc(x, c(NA, 2L))", "^number of partition must be a scalar$"),
    err("dc(x, 0L)", "^number of partition must be at least 1, not 0$"),
    err("dc(x, -1)", "^number of partition must be at least 1, not -1$"),
    err("dc(x, NA)", "^number of partition must be a whole number, not NA$"),
    err("dc(x, NaN)", "^number of partition must be a whole number, not NA$"),
    bad_row("dc(x, 1e10)", "^number of partition must be a whole number, not NA$", silent,
            warning = "NAs introduced by coercion to integer range"),
    err("dc(x, .Machine$integer.max)",
        "^number of partition 2147483647 exceeds both the number of values \\(8\\) and 1000000$"),
    err("dc(x, 1000001L)", "exceeds both the number of values"),
    # Coerced k: TRUE is 1, 2.9 is truncated to 2.
    ok("dc(x, TRUE)", 8L, 1L, extra = function(v) all(v == 1L)),
    ok("dc(x, 2.9)", 8L, 2L),
    # k beyond the number of values leaves classes empty, up to 10^6 classes.
    ok("dc(x, 9L)", 8L, 9L, extra = function(v) all(v >= 1L)),
    ok("dc(x[1:2], 1000000L)", 2L, 1000000L, extra = function(v) all(v >= 1L)),
    ok("dc(numeric(0), 1000000L)", 0L, 1000000L)
  )
  run_bad_input_table(rows, cloud_setup, normal = "dc(x, 3L)",
                      reference = function(r) identical(as.vector(r), c(1L, 1L, 1L, 2L, 2L, 2L, 3L, 1L)))
})
