# The installed package carries its vignette, so that vignette("tavex") opens.

test_that("vignette(\"tavex\") finds the installed vignette", {
  skip_if_not(requireNamespace("rmarkdown", quietly = TRUE) && rmarkdown::pandoc_available(),
              "the vignette is built with rmarkdown and pandoc")
  v <- utils::vignette("tavex", package = "tavex")
  expect_s3_class(v, "vignette")
  expect_true(file.exists(file.path(v$Dir, "doc", v$PDF)))
  expect_match(v$Title, "Implicative analysis with tavex")
})
