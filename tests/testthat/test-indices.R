# The inclusion, implication-inclusion and implication indices of the rules:
# published figures, a literal computation from the table, filters on every
# index, and the implication-inclusion index in matrices, graphs and trees.

# A 0/1 table of two variables a and b from the four cells of their 2 x 2
# table: (a and b, a without b, b without a, neither).
two_by_two <- function(cells) {
  rows <- rbind(c(1, 1), c(1, 0), c(0, 1), c(0, 0))[rep(1:4, cells), , drop = FALSE]
  dimnames(rows) <- list(NULL, c("a", "b"))
  rows
}

titanic_passengers <- function() {
  t <- as.data.frame(datasets::Titanic)
  sia_table(t[rep(seq_len(nrow(t)), t$Freq), 1:4])
}

rule_a_b <- function(m, ...) {
  r <- sia_rules(m, support = 0, threshold = 0, max_items = 2L, filter = "classical", ...)
  r[r$body == "a" & r$head == "b", ]
}

# The indices of a -> b written out from their definitions, one rule at a time.
literal_indices <- function(a, b, classical) {
  n <- length(a)
  n_a <- sum(a)
  n_nb <- n - sum(b)
  counter <- n_a - sum(a * b)
  h <- function(base) {
    if (base == 0) return(0)
    u <- min(max(counter / base, 0), 1)
    if (u >= 0.5) return(1)
    e <- 0
    for (x in c(u, 1 - u)) if (x > 0) e <- e - x * log(x, 2)
    e
  }
  inclusion <- sqrt(sqrt((1 - h(n_a)^2) * (1 - h(n_nb)^2)))
  expected <- n_a * n_nb / n
  c(inclusion = inclusion, implication_inclusion = sqrt(inclusion * classical),
    implication_index = (counter - expected) / sqrt(expected))
}

test_that("the published tables give their figures", {
  cases <- list(
    list(cells = c(16, 4, 24, 56), q = -2.309, digits = 3),
    # Counter-examples are 2/3 of a: the inclusion indices are 0 whatever n.
    list(cells = c(200, 400, 600, 2800), q = -3.65, classical = 0.9999, inclusion = 0,
         digits = 2))
  for (case in cases) {
    r <- rule_a_b(two_by_two(case$cells))
    expect_equal(round(r$implication_index, case$digits), case$q, info = toString(case$cells))
    if (!is.null(case$classical)) {
      expect_equal(round(r$classical, 4), case$classical)
      expect_identical(r$inclusion, case$inclusion)
      expect_identical(r$implication_inclusion, case$inclusion)
    }
  }
  # No counter-example: inclusion 1, so the implication-inclusion index is
  # the square root of the intensity.
  r <- rule_a_b(two_by_two(c(30, 0, 20, 50)))
  expect_equal(r$inclusion, 1)
  expect_equal(r$implication_inclusion, sqrt(r$classical))
  # Every subject has b: no counter-example can be expected, the intensity
  # is 0, and so is the implication-inclusion index.
  r <- rule_a_b(two_by_two(c(30, 0, 70, 0)))
  expect_identical(c(r$classical, r$implication_inclusion), c(0, 0))
  expect_true(is.nan(r$implication_index))
})

test_that("the indices follow their definitions on random 0/1 and 0..1 tables", {
  use_test_seed("rule indices")
  included <- 0
  for (trial in 1:40) {
    n <- sample(c(20, 60, 300), 1)
    fuzzy <- trial %% 2 == 0
    draw <- function(p) if (fuzzy) round(runif(n) * rbinom(n, 1, p), 3) else rbinom(n, 1, p)
    m <- cbind(a = draw(runif(1, 0.2, 0.8)), b = draw(runif(1, 0.1, 0.6)))
    # Half the tables plant a -> b, with a few counter-examples.
    if (trial %% 4 < 2) m[, "b"] <- pmax(m[, "b"], m[, "a"] * rbinom(n, 1, 0.9))
    m[1:2, ] <- 1  # both occur, and not every subject has b
    m[3, "b"] <- 0
    r <- rule_a_b(m)
    want <- literal_indices(m[, "a"], m[, "b"], r$classical)
    # The miner's sums are single precision, and the implication index of a
    # rule near independence is a difference of two such sums.
    expect_lt(max(abs(unlist(r[names(want)]) - want)), 1e-4,
              label = sprintf("trial %d (%s)", trial, if (fuzzy) "0..1" else "0/1"))
    expect_true(r$inclusion >= 0 && r$inclusion <= 1)
    included <- included + (r$inclusion > 0)
  }
  expect_gt(included, 5)
})

test_that("the indices of rules in memory are those of the R code, bit for bit", {
  # The module computes them as the rules are handed over; the R code over
  # the data frame's columns is the reference, for tables and for their
  # transaction files in both support modes.
  use_test_seed("rule indices in memory")
  cols <- c("inclusion", "implication_inclusion", "implication_index")
  file <- tempfile(fileext = ".tab")
  on.exit(unlink(file))
  for (trial in 1:12) {
    n <- sample(c(30, 200, 1000), 1)
    p <- sample(4:6, 1)
    fuzzy <- trial %% 2 == 0
    m <- matrix(rbinom(n * p, 1, runif(p, 0.2, 0.8)[rep(seq_len(p), each = n)]), n, p)
    if (fuzzy) m <- round(m * runif(n * p), sample(2:4, 1))
    # A variable every subject has (no counter-example can be expected) and
    # one few have.
    m[, 1] <- 1
    m[, 2] <- m[, 2] * rbinom(n, 1, 0.1)
    colnames(m) <- paste0("v", seq_len(p))
    args <- list(support = sample(c(0, 0.02, 0.1), 1), threshold = 0, filter = "classical",
                 max_items = sample(2:4, 1))
    label <- sprintf("trial %d (%s, %d x %d): %s", trial, if (fuzzy) "0..1" else "0/1", n, p,
                     paste(names(args), args, collapse = ", "))
    mine <- function(data, ...) {
      tavex:::without_saturation_warning(do.call(sia_rules, c(list(data, ...), args)))
    }
    got <- mine(m)
    expect_gt(nrow(got), 0)
    want <- tavex:::literature_indices(n, got$occurrence_body, got$occurrence_head,
                                       got$occurrence_body * got$confidence, got$classical)
    expect_identical(unclass(got)[cols], want, label = label)
    write_transactions(m, file)
    for (mode in c("body", "rule")) {
      got <- mine(file, rule_support = mode)
      plain <- got
      for (col in cols) plain[[col]] <- NULL
      want <- tavex:::with_extra_indices(plain, NA_integer_, mode)
      expect_identical(got[cols], want[cols], label = paste(label, "from its file,", mode))
    }
  }
})

test_that("rules of a transaction file get the same indices as those of its table", {
  # The number of subjects then comes from the supports, in both support modes.
  tab <- titanic_passengers()
  file <- tempfile(fileext = ".tab")
  on.exit(unlink(file))
  write_transactions(tab, file)
  cols <- c("inclusion", "implication_inclusion", "implication_index")
  for (mode in c("body", "rule")) {
    from_table <- sia_rules(tab, support = 0.05, threshold = 0.5, filter = "entropic",
                            rule_support = mode, max_items = 3L)
    from_file <- sia_rules(file, support = 0.05, threshold = 0.5, filter = "entropic",
                           rule_support = mode, max_items = 3L)
    expect_gt(nrow(from_file), 0)
    key <- function(r) paste(r$body, r$head)
    expect_setequal(key(from_file), key(from_table))
    at <- match(key(from_table), key(from_file))
    expect_equal(from_file[at, cols], from_table[, cols], ignore_attr = TRUE, info = mode)
  }
})

test_that("threshold and filter work on every index the rules hold", {
  tab <- titanic_passengers()
  all_rules <- sia_rules(tab, support = 0.05, threshold = 0, filter = "entropic", max_items = 3L)
  expect_true(all(c(2L, 3L) %in% all_rules$size))
  expect_true(all(c("inclusion", "implication_inclusion", "implication_index") %in%
                    names(all_rules)))
  cases <- list(list("entropic", 0.5), list("inclusion", 0.4),
                list("implication_inclusion", 0.6), list("implication_index", 3),
                list("classical", 0.95), list("implifiance", 0.8))
  for (case in cases) {
    index <- case[[1]]
    # (The classical intensity of these 2 201 subjects saturates.)
    r <- suppressWarnings(
      sia_rules(tab, support = 0.05, threshold = case[[2]], filter = index, max_items = 3L),
      classes = "tavex_saturation")
    strength <- if (index == "implication_index") -r[[index]] else r[[index]]
    expect_true(all(strength > case[[2]] - 1e-12), info = index)
    expect_gt(nrow(r), 0)
    if (!index %in% c("classical", "implifiance")) {
      # Filtered here, from the same rules of every size as the unfiltered run.
      s <- if (index == "implication_index") -all_rules[[index]] else all_rules[[index]]
      expected <- all_rules[!is.na(s) & s > case[[2]] - 1e-12, ]
      row.names(expected) <- NULL
      expect_equal(r, expected, ignore_attr = "options", info = index)
      expect_lt(nrow(r), nrow(all_rules))
    }
  }
  # The strongest rules by the implication index are its most negative ones.
  by_q <- sort(all_rules, by = "implication_index")
  expect_false(is.unsorted(by_q$implication_index, na.rm = TRUE))
  out <- capture.output(print(all_rules, by = "implication_index", n = 3L))
  expect_match(out[2L], "\\bq\\s*$")
  expect_match(paste(out, collapse = " "), "q: implication index")
  expect_error(sia_rules(tab, filter = "implication"), "'filter' must be one of")
})

test_that("matrices, graphs and hierarchies take the implication-inclusion index", {
  tab <- titanic_passengers()
  m <- implication_matrix(tab, index = "implication_inclusion")
  pairs <- sia_rules(tab, support = 0, threshold = 0, min_items = 2L, max_items = 2L,
                     filter = "classical")
  at <- cbind(match(pairs$body, colnames(tab)), match(pairs$head, colnames(tab)))
  expect_equal(m[at], pairs$implication_inclusion)
  expect_identical(attr(m, "index"), "implication_inclusion")
  expect_true(all(m >= 0 & m <= 1))
  g <- implicative_graph(tab, index = "implication_inclusion", thresholds = c(0.8, 0.6))
  expect_identical(g$index, "implication_inclusion")
  expect_gt(nrow(g$arcs), 0)
  expect_equal(g$arcs$value, m[cbind(g$arcs$from, g$arcs$to)])
  ch <- cohesive_hierarchy(tab, index = "implication_inclusion")
  expect_identical(ch$arguments$index, "implication_inclusion")
  expect_equal(ch$levels, cohesive_hierarchy(m)$levels)
  # The published table: 0 however many subjects.
  expect_identical(implication_matrix(two_by_two(c(200, 400, 600, 2800)),
                                      index = "implication_inclusion")["a", "b"], 0)
})
