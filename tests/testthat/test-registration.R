test_that("only the registered routines can be called", {
  info <- getDLLRegisteredRoutines("tavex")$.Call
  routines <- c("_tavex_call_apriori", "_tavex_write_transactions", "_tavex_dynamic_cloud",
                "_tavex_hierarchy", "_tavex_similarity", "_tavex_read_rules", "_tavex_write_file",
                "_tavex_pair_indices", "_tavex_implied_arcs",
                "_tavex_table_values", "_tavex_mine_rules")
  expect_setequal(names(info), routines)
  counts <- vapply(info, function(r) r$numParameters, integer(1))
  expect_equal(unname(counts[routines]), c(2L, 1L, 2L, 7L, 7L, 3L, 2L, 3L, 5L, 1L, 5L))
  expect_error(.Call("R_init_tavex", PACKAGE = "tavex"))
  expect_error(.Call("_tavex_nothing", PACKAGE = "tavex"))
})

test_that("R rejects a call with another argument count", {
  expect_error(.Call("_tavex_write_transactions", PACKAGE = "tavex"))
  expect_error(.Call("_tavex_dynamic_cloud", 1, PACKAGE = "tavex"))
})
