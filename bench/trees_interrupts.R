# Memory left behind by interrupted tree builds: ten builds of each tree,
# each stopped by Ctrl-C (SIGINT sent to this process) at a moment spread
# over the build, against ten completed builds, each series in a fresh R
# process. The figure is the resident memory after gc() once the ten calls
# are done, above what the process held before them. Target: the interrupted
# builds leave at most 10 % more than the completed ones.
args <- commandArgs(TRUE)
if (length(args) == 3L) {
  suppressPackageStartupMessages(library(tavex))
  rss <- function() {
    gc()
    line <- grep("^VmRSS:", readLines("/proc/self/status"), value = TRUE)
    as.numeric(gsub("[^0-9]", "", line)) / 1024
  }
  n <- as.integer(args[3L])
  set.seed(1)
  data <- matrix(as.numeric(runif(200 * n) < 0.3), 200, dimnames = list(NULL, paste0("v", 1:n)))
  build <- get(args[1L])
  index <- if (args[1L] == "cohesive_hierarchy") implication_matrix(data) else similarity_matrix(data)
  seconds <- system.time(build(index))[["elapsed"]]
  before <- rss()
  stopped <- 0L
  for (i in 1:10) {
    if (args[2L] == "interrupted") {
      system(sprintf("(sleep %.3f; kill -INT %d) >/dev/null 2>&1 &", seconds * i / 12, Sys.getpid()))
      tryCatch({
        build(index)
        Sys.sleep(seconds)  # a signal that comes after the build lands here
      }, interrupt = function(e) stopped <<- stopped + 1L)
    } else {
      build(index)
    }
  }
  cat(sprintf("%.1f %d %.3f\n", rss() - before, stopped, seconds))
  quit(save = "no")
}

here <- local({
  file_arg <- grep("^--file=", commandArgs(FALSE), value = TRUE)
  if (length(file_arg)) normalizePath(sub("^--file=", "", file_arg[1])) else "bench/trees_interrupts.R"
})
rscript <- file.path(R.home("bin"), "Rscript")
run <- function(builder, mode, n) {
  out <- system2(rscript, c("--vanilla", shQuote(here), builder, mode, n), stdout = TRUE)
  as.numeric(strsplit(tail(out, 1L), " ")[[1L]])
}
for (n in c(1000L, 3000L)) {
  for (builder in c("cohesive_hierarchy", "similarity_tree")) {
    done <- run(builder, "completed", n)
    stopped <- run(builder, "interrupted", n)
    cat(sprintf(paste("%s, 200 x %d table (build %.2f s): memory after ten interrupted builds",
                      "(%d stopped by Ctrl-C) %.0f MiB, after ten completed %.0f MiB: %.2fx\n"),
                builder, n, done[3L], as.integer(stopped[2L]), stopped[1L], done[1L],
                stopped[1L] / max(done[1L], 1)))
  }
}
