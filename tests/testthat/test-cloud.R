# dynamic_cloud from R: the interval numbers in the input order and the report
# on the process's standard output, for ordinary data, ties, classes left or
# made empty, and values that are not numbers. The calls run in a child R
# process, the only place where the report can be captured. Errors of the
# arguments are in test-bad-input-cloud.R.

cloud_cases <- list(
  list(what = "three groups", x = c(3, 1, 2, 10, 11, 12, 30, 0.5), k = 3L,
       value = c(1L, 1L, 1L, 2L, 2L, 2L, 3L, 1L),
       classes = c("From 0.5 To 3", "From 10 To 12", "From 30 To 30")),
  list(what = "k = 1: the minimum and the maximum", x = c(3, -1, 2.5), k = 1L,
       value = c(1L, 1L, 1L), classes = "From -1 To 3"),
  list(what = "k = n distinct values", x = c(30, 10, 20), k = 3L, value = c(3L, 1L, 2L),
       classes = c("From 10 To 10", "From 20 To 20", "From 30 To 30")),
  # Positions 0..-1 and 1..0 of the classes of equal count are empty.
  list(what = "k > n leaves classes empty", x = c(5, 2), k = 4L, value = c(4L, 2L),
       classes = c("From nan To nan", "From 2 To 2", "From nan To nan", "From 5 To 5")),
  # Two equal centres: the lower class takes both values, the higher keeps
  # its old bounds, and the last interval holding a value wins.
  list(what = "equal centres leave a stale class", x = c(4, 4), k = 3L, value = c(3L, 3L),
       classes = c("From nan To nan", "From 4 To 4", "From 4 To 4")),
  # The mean of three 0.1 is 0.10000000000000002: the class whose centre is
  # 0.1 exactly takes those values and empties the first class.
  list(what = "a class emptied during the iteration", x = c(0.1, 0.1, 0.2, 0.1), k = 3L,
       value = c(2L, 2L, 3L, 2L),
       classes = c("From nan To nan", "From 0.1 To 0.1", "From 0.2 To 0.2")),
  # NA and NaN sort last and lie in no interval; -Inf makes the first centre
  # -Inf, which no value is near, so nothing moves and the second class ends
  # at a NaN that contains nothing.
  list(what = "NA, NaN and infinite values", x = c(NA, NaN, Inf, -Inf, 1, 2), k = 2L,
       value = c(0L, 0L, 0L, 1L, 1L, 1L), classes = c("From -inf To 2", "From inf To nan")),
  list(what = "six significant digits", x = c(1234567, 1e-7, -2), k = 3L,
       value = c(3L, 2L, 1L),
       classes = c("From -2 To -2", "From 1e-07 To 1e-07", "From 1.23457e+06 To 1.23457e+06")),
  list(what = "no values", x = numeric(0), k = 2L, value = integer(0),
       classes = c("From nan To nan", "From nan To nan")),
  # Integer and logical values and a double k are coerced by the wrapper.
  list(what = "integer values, double k", x = c(3L, 1L, 2L, 9L), k = 2,
       value = c(1L, 1L, 1L, 2L), classes = c("From 1 To 3", "From 9 To 9")),
  list(what = "logical values", x = c(TRUE, FALSE, TRUE), k = 2L, value = c(2L, 1L, 2L),
       classes = c("From 0 To 0", "From 1 To 1"))
)

# Three groups of 50 values shuffled: the result follows the input order.
local({
  set.seed(11)
  group <- sample(rep(1:3, each = 50))
  x <- (group - 1) * 10 + runif(150)
  cloud_cases[[length(cloud_cases) + 1]] <<- list(
    what = "shuffled groups", x = x, k = 3L, value = group,
    classes = sprintf("From %s To %s", sprintf("%g", tapply(x, group, min)),
                      sprintf("%g", tapply(x, group, max))))
})

cloud_runs <- local({
  result <- NULL
  function() {
    if (!is.null(result)) return(result)
    dir <- tempfile("tavex-cloud-")
    dir.create(dir)
    saveRDS(lapply(cloud_cases, function(cs) cs[c("x", "k")]), file.path(dir, "cases.rds"))
    code <- c(
      "cases <- readRDS('cases.rds')",
      "dc <- function(x, k) .Call(asNamespace('tavex')$`_tavex_dynamic_cloud`, x, k)",
      "out <- vector('list', length(cases))",
      "for (i in seq_along(cases)) {",
      "  x <- cases[[i]]$x",
      "  kept <- unserialize(serialize(x, NULL))",
      "  cat(sprintf('@@case %d\\n', i)); flush(stdout())",
      "  console <- capture.output(value <- dc(x, cases[[i]]$k))",
      "  cat(sprintf('@@end %d\\n', i)); flush(stdout())",
      "  out[[i]] <- list(value = value, console = console, kept = identical(x, kept))",
      "}",
      "saveRDS(out, 'out.rds')"
    )
    r <- run_r(code, dir)
    file <- file.path(dir, "out.rds")
    result <<- list(run = r, out = if (file.exists(file)) readRDS(file))
    result
  }
})

test_that("dynamic_cloud returns every value's interval and prints the optimal parameters", {
  runs <- cloud_runs()
  if (is.null(runs$out)) {
    fail(paste(c(sprintf("the child R process ended with status %s", runs$run$status),
                 tail(runs$run$stderr, 10)), collapse = "\n"))
    return(invisible())
  }
  stdout <- runs$run$stdout
  for (i in seq_along(cloud_cases)) {
    cs <- cloud_cases[[i]]
    got <- runs$out[[i]]
    expect_identical(as.vector(got$value), cs$value, label = paste(cs$what, ": result"))
    # The printed bounds come back as attributes, NA where the report says nan.
    fields <- unlist(strsplit(sub("From (.*) To (.*)", "\\1 \\2", cs$classes), " "))
    printed <- matrix(as.numeric(fields), ncol = 2, byrow = TRUE)
    printed[is.nan(printed)] <- NA
    expect_equal(cbind(attr(got$value, "from"), attr(got$value, "to")), printed,
                 tolerance = 1e-5, label = paste(cs$what, ": bounds"))
    expect_true(got$kept, label = paste(cs$what, ": the input vector is left unchanged"))
    # The report goes to R's console, so capture.output() holds all of it and
    # nothing reaches the process's standard output past the capture.
    expect_identical(got$console, c(as.character(cs$k), as.character(length(cs$x)), "",
                                    "Optimal Parameters", cs$classes),
                     label = paste(cs$what, ": report"))
    from <- match(sprintf("@@case %d", i), stdout)
    expect_identical(stdout[from + 1L], sprintf("@@end %d", i),
                     label = paste(cs$what, ": standard output past the capture"))
  }
})
