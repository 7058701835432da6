# The seed of a randomized test: TAVEX_SEED when it is set (to repeat a run),
# a fresh one otherwise (from the clock and the process, since earlier tests
# leave the generator in a fixed state). The generator is seeded with it and
# the seed is printed with the test's label.
use_test_seed <- function(label) {
  given <- Sys.getenv("TAVEX_SEED")
  seed <- if (nzchar(given)) {
    as.integer(given)
  } else {
    as.integer((as.numeric(Sys.time()) * 1000 + Sys.getpid()) %% .Machine$integer.max)
  }
  set.seed(seed)
  cat(sprintf("\n%s: seed %d (TAVEX_SEED=%d repeats it)\n", label, seed, seed))
  seed
}
