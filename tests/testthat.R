library(testthat)
library(tavex)

test_check("tavex")
