# Pages in a real headless chromium: the document after the page's script has
# run, and a probe script that acts on the page and reports what it saw.

find_chromium <- function() {
  found <- c(getOption("tavex.chromium", ""), Sys.getenv("TAVEX_CHROMIUM"),
             Sys.which(c("chromium", "chromium-browser", "google-chrome")))
  found <- found[nzchar(found) & file.exists(found)]
  if (length(found)) found[[1L]] else ""
}

# The document as the browser serializes it, once the page's script and the
# work it started (images, timers) have run, in virtual time (or in real
# time, for the benchmarks, when virtual_time is FALSE).
dump_dom <- function(chromium, file, fragment = "", window = "1200,800", virtual_time = TRUE) {
  profile <- tempfile("tavex-chromium-")
  dir.create(profile)
  on.exit(unlink(profile, recursive = TRUE), add = TRUE)
  url <- paste0("file://", utils::URLencode(normalizePath(file)),
                if (nzchar(fragment)) paste0("#", fragment))
  args <- c("--headless", if (Sys.info()[["effective_user"]] == "root") "--no-sandbox",
            "--disable-gpu", "--no-first-run", "--disable-background-networking",
            "--disable-component-update", "--disable-sync", "--hide-scrollbars",
            paste0("--window-size=", window),
            if (virtual_time) "--virtual-time-budget=10000",
            paste0("--user-data-dir=", profile), "--dump-dom", url)
  out <- suppressWarnings(system2(chromium, shQuote(args), stdout = TRUE, stderr = FALSE,
                                  timeout = 120))
  paste(out, collapse = "\n")
}

# A copy of the page with a recorder first in its head (errors, console
# errors, alert calls, downloads asked for by a click) and the probe's script
# last in its body. The probe calls report(result) once, maybe later; result
# goes as JSON into <pre id="probe"> with the recorder's findings.
probe_page <- function(file, probe) {
  page <- paste(readLines(file, encoding = "UTF-8", warn = FALSE), collapse = "\n")
  recorder <- '<script>
window.__seen = { errors: [], alerts: 0, downloads: [] };
window.addEventListener("error", function (e) { __seen.errors.push(String(e.message)); });
(function () {
  var error = console.error;
  console.error = function () {
    __seen.errors.push(Array.prototype.join.call(arguments, " "));
    error.apply(console, arguments);
  };
})();
window.alert = function () { __seen.alerts++; };
document.addEventListener("click", function (e) {
  var a = e.target;
  if (a && a.tagName === "A" && a.download) {
    e.preventDefault();
    __seen.downloads.push({ name: a.download, url: a.href });
  }
}, true);
function report(result) {
  var pre = document.createElement("pre");
  pre.id = "probe";
  pre.textContent = JSON.stringify({ seen: __seen, result: result });
  document.body.appendChild(pre);
}
</script>'
  at <- regexpr("<head>", page, fixed = TRUE)
  end <- regexpr("</body>", page, fixed = TRUE)
  stopifnot(at > 0, end > 0)
  out <- tempfile(fileext = ".html")
  writeBin(charToRaw(enc2utf8(paste0(
    substr(page, 1L, at + 5L), "\n", recorder, substr(page, at + 6L, end - 1L),
    "<script>\n", probe, "\n</script>\n", substring(page, end)))), out)
  out
}

# What the probe reported, or NULL when it never did.
probe_result <- function(dom) {
  m <- regmatches(dom, regexpr("<pre id=\"probe\">[^<]*</pre>", dom))
  if (!length(m)) return(NULL)
  text <- sub("^<pre id=\"probe\">", "", sub("</pre>$", "", m))
  text <- gsub("&lt;", "<", text, fixed = TRUE)
  text <- gsub("&gt;", ">", text, fixed = TRUE)
  text <- gsub("&nbsp;", "\u00a0", text, fixed = TRUE)
  text <- gsub("&amp;", "&", text, fixed = TRUE)
  jsonlite::fromJSON(text, simplifyVector = TRUE)
}

run_probe <- function(chromium, file, probe, fragment = "", window = "1200,800",
                      virtual_time = TRUE) {
  probe_result(dump_dom(chromium, probe_page(file, probe), fragment, window, virtual_time))
}
