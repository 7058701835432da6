# Every file the package writes goes through one writer: the transaction file,
# the rule file, the graph page and the report, each run through the same
# hostile targets.

old_text <- "old content\n"

# Each writer writes a text of at least `size` bytes to a path (or fails).
writers <- list(
  transactions = function(file, size = 100) {
    n <- max(2L, ceiling(size / 8))
    write_transactions(cbind(a = rep(c(1, 0), length.out = n), b = 1), file)
  },
  rules = function(file, size = 100) {
    # Eight items in every combination of one to three: each rule line holds
    # some 200 bytes.
    dir <- tempfile("tavex-rules-")
    dir.create(dir)
    on.exit(unlink(dir, recursive = TRUE))
    sets <- unlist(lapply(1:3, function(k) combn(letters[1:8], k, function(x) paste(x, 1, collapse = " "))))
    tab <- file.path(dir, "in.tab")
    writeLines(rep(sets, max(1L, ceiling(size / 20000))), tab)
    argv <- tavex:::with_console(c("asirules", "-l", "-s0", "-c0", "-n3", tab, file), FALSE)
    tryCatch(.Call(tavex:::`_tavex_call_apriori`, length(argv), argv),
             `Rcpp::exception` = function(e) stop(conditionMessage(e), call. = FALSE))
  },
  page = function(file, size = 100) {
    m <- matrix(c(0, 0.99, 0, 0), 2, dimnames = list(c("a", "b"), c("a", "b")))
    write_html(implicative_graph(structure(m, index = "classical")), file,
               title = strrep("t", size))
  },
  report = function(file, size = 100) {
    m <- matrix(c(0, 0.99, 0, 0), 2, dimnames = list(c("a", "b"), c("a", "b")))
    sia_report(graph = implicative_graph(structure(m, index = "classical")), file = file,
               title = strrep("t", size))
  })

# The files of a folder, hidden ones included: a temporary file left behind
# shows here.
entries <- function(dir) sort(list.files(dir, all.files = TRUE, no.. = TRUE))

test_that("every writer replaces, follows, writes into or refuses each kind of target", {
  skip_on_os("windows")
  for (w in names(writers)) {
    write <- writers[[w]]
    here <- tempfile("tavex-writers-")
    dir.create(here)
    # A new file, and a private one that stays private.
    write(file.path(here, "new"))
    expect_gt(file.size(file.path(here, "new")), 0)
    writeLines("old", file.path(here, "private"))
    Sys.chmod(file.path(here, "private"), "600")
    write(file.path(here, "private"))
    expect_equal(format(file.mode(file.path(here, "private"))), "600", label = w)
    expect_false(identical(readLines(file.path(here, "private"))[1L], "old"), label = w)
    # A link stays a link and its target gets the text.
    writeLines("old", file.path(here, "real"))
    file.symlink("real", file.path(here, "link"))
    write(file.path(here, "link"))
    expect_equal(Sys.readlink(file.path(here, "link")), "real", label = w)
    expect_equal(file.size(file.path(here, "real")), file.size(file.path(here, "new")), label = w)
    # A FIFO is written into, and stays a FIFO.
    fifo <- file.path(here, "fifo")
    if (system2("mkfifo", fifo) == 0) {
      reader <- fifo(fifo, "rb", blocking = FALSE)
      write(fifo)
      expect_gt(length(readBin(reader, "raw", 1e6)), 0)
      close(reader)
      expect_equal(file.size(fifo), 0, label = w)
    }
    # A device is written into, never replaced.
    if (Sys.info()[["effective_user"]] == "root" &&
        system2("mknod", c(file.path(here, "null"), "c", "1", "3")) == 0) {
      write(file.path(here, "null"))
      expect_true(grepl("^crw", system2("ls", c("-l", file.path(here, "null")), stdout = TRUE)),
                  label = w)
    }
    # A folder is refused, and stays as it was.
    dir.create(file.path(here, "folder"))
    expect_error(write(file.path(here, "folder")), "folder", label = w)
    expect_length(entries(file.path(here, "folder")), 0)
    expect_setequal(entries(here), c("new", "private", "real", "link", "folder",
                                     if (file.exists(fifo)) "fifo",
                                     if (file.exists(file.path(here, "null"))) "null"))
    unlink(here, recursive = TRUE)
  }
})

# Runs f with a fresh tmpfs of `size` mounted at a new folder; skipped unless
# mounts can be made (root, outside a locked-down container).
with_mount <- function(size, f) {
  skip_on_os("windows")
  skip_if_not(Sys.info()[["effective_user"]] == "root",
              "full-disk, read-only and busy targets need root to mount a file system")
  at <- tempfile("tavex-mount-")
  dir.create(at)
  ok <- system2("mount", c("-t", "tmpfs", "-o", paste0("size=", size), "tmpfs", at),
                stdout = FALSE, stderr = FALSE) == 0
  if (!ok) {
    unlink(at, recursive = TRUE)
    skip("mount is not allowed here")
  }
  on.exit({
    system2("umount", c("-l", at), stdout = FALSE, stderr = FALSE)
    unlink(at, recursive = TRUE)
  })
  f(at)
}

# What each writer says of a full disk, a read-only folder and a failed
# rename: the R functions give the system's reason, the rule miner its own
# messages; all of them name the target.
failures <- list(
  transactions = c(full = "No space left on device", ro = "Read-only file system",
                   busy = "Device or resource busy"),
  rules = c(full = "write error on file", ro = "cannot open file", busy = "write error on file"))
failures$page <- failures$report <- failures$transactions

test_that("a full disk, a read-only folder and a failed rename are errors naming the file, the old file intact", {
  for (w in names(writers)) {
    write <- writers[[w]]
    says <- function(what) paste0(failures[[w]][[what]], ".*out|out.*", failures[[w]][[what]])
    # 64 kB holding 40 kB of other data and the old file: the new text does
    # not fit.
    with_mount("64k", function(at) {
      writeBin(raw(40000), file.path(at, "filler"))
      target <- file.path(at, "out")
      writeBin(charToRaw(old_text), target)
      expect_error(write(target, size = 60000), says("full"),
                   label = w)
      expect_equal(readChar(target, 100), old_text, label = w)
      expect_equal(entries(at), c("filler", "out"), label = w)
    })
    with_mount("1m", function(at) {
      target <- file.path(at, "out")
      writeBin(charToRaw(old_text), target)
      system2("mount", c("-o", "remount,ro", at))
      expect_error(write(target), says("ro"), label = w)
      expect_equal(readChar(target, 100), old_text, label = w)
      system2("mount", c("-o", "remount,rw", at))
      expect_equal(entries(at), "out", label = w)
      # A file mounted onto the target cannot be renamed over.
      writeBin(charToRaw(old_text), file.path(at, "held"))
      system2("mount", c("--bind", file.path(at, "held"), target))
      expect_error(write(target), says("busy"), label = w)
      expect_equal(readChar(target, 100), old_text, label = w)
      system2("umount", target)
      expect_equal(entries(at), c("held", "out"), label = w)
    })
  }
})
