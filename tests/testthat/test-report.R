# The report's page in a headless chromium (helper-chromium.R): it opens
# without an error, its rule table sorts, filters and searches, a click on a
# graph node shows its cone, and hostile names stay text. The checks of R's
# side come first.

titanic_table <- function() {
  t <- as.data.frame(datasets::Titanic)
  sia_table(t[rep(seq_len(nrow(t)), t$Freq), c("Class", "Sex", "Age", "Survived")])
}

# a -> b -> c -> e and d -> b, each arc at its own threshold; b and d imply
# each other, d -> b the stronger, b and g too, b -> g the stronger; f
# implies nothing.
cone_graph <- function() {
  v <- c("a", "b", "c", "d", "e", "f", "g")
  m <- matrix(0, 7, 7, dimnames = list(v, v))
  m["a", "b"] <- 0.995
  m["b", "c"] <- 0.96
  m["d", "b"] <- 0.97
  m["b", "d"] <- 0.955
  m["b", "g"] <- 0.99
  m["g", "b"] <- 0.951
  m["c", "e"] <- 0.9
  m["a", "f"] <- 0.5
  implicative_graph(structure(m, index = "classical"))
}

test_that("sia_report takes a table or computed parts and refuses what it cannot show", {
  tab <- titanic_table()
  file <- tempfile(fileext = ".html")
  cases <- list(
    list(quote(sia_report(tab)), "'file' is missing"),
    list(quote(sia_report(file = file)), "nothing to report"),
    list(quote(sia_report(file = file, rules = tab)), "'rules' must be rules"),
    list(quote(sia_report(file = file, graph = cone_graph(), similarity = cone_graph())),
         "'similarity' must be a similarity tree"),
    list(quote(sia_report(file = file, hierarchy = similarity_tree(tab))),
         "is a similarity tree"),
    list(quote(sia_report(list(cone_graph(), 1), file)), "a list as 'x' must hold"),
    list(quote(sia_report(file = file, graph = cone_graph(), max_items = 3)),
         "need the table as 'x'"),
    list(quote(sia_report(file = file, graph = cone_graph(), categories = tab)),
         "need the table"),
    list(quote(sia_report(tab, file.path(tempfile(), "r.html"))), "no folder"),
    list(quote(sia_report(tab, file, title = NA_character_)), "'title' must be one text"))
  # With 2201 subjects most values saturate at 1, which the parts warn of;
  # here and below that is not what is tested.
  for (case in cases) expect_error(suppressWarnings(eval(case[[1L]])), case[[2L]], fixed = TRUE,
                                   info = deparse(case[[1L]]))
  expect_false(file.exists(file))

  # The parts given are shown, and no other: a graph alone has no rule table.
  page <- function(f) paste(readLines(f, encoding = "UTF-8", warn = FALSE), collapse = "\n")
  only_graph <- sia_report(cone_graph(), tempfile(fileext = ".html"))
  expect_match(page(only_graph), "\"rules\":null", fixed = TRUE)
  expect_match(page(only_graph), "\"trees\":[]", fixed = TRUE)
  rules <- sia_rules(tab, max_items = 3L)
  both <- sia_report(list(rules, suppressWarnings(similarity_tree(tab))),
                     tempfile(fileext = ".html"))
  text <- page(both)
  expect_match(text, "\"graph\":null", fixed = TRUE)
  expect_match(text, sprintf("\"rows\":%d", nrow(rules)), fixed = TRUE)
  expect_false(grepl("(src|href)=", text))
  expect_false(grepl("https?://(?!www\\.w3\\.org/2000/svg)", text, perl = TRUE))
})

# Sorts, filters and searches the rule table, then scrolls to its end,
# reporting the original rows (0-based) drawn after each step.
table_probe <- '
var t = document.querySelector("#rules .tavex-table");
function rows() {
  return Array.prototype.map.call(t.querySelectorAll("tbody tr[data-row]"),
                                  function (r) { return Number(r.getAttribute("data-row")); });
}
function shown() { return Number(t.getAttribute("data-shown")); }
function click(sel) { t.querySelector(sel).dispatchEvent(new MouseEvent("click", { bubbles: true })); }
function type(sel, text) {
  var i = t.querySelector(sel);
  i.value = text;
  i.dispatchEvent(new Event("input", { bubbles: true }));
}
var out = { first: rows(), shown: shown() };
click("th[data-column=confidence]");
out.confidence_down = rows();
click("th[data-column=confidence]");
out.confidence_up = rows();
click("th[data-column=head]");
out.head = rows();
type("input[data-column=support][data-bound=min]", "0.1");
type("input[data-column=confidence][data-bound=max]", "0.9");
out.filtered = { rows: rows(), shown: shown() };
click("button.reset");
type("input.search", "CREW");
out.searched = { rows: rows(), shown: shown() };
click("button.reset");
var v = t.querySelector(".viewport");
v.scrollTop = v.scrollHeight;
v.dispatchEvent(new Event("scroll"));
setTimeout(function () { out.scrolled = rows(); report(out); }, 300);
'

test_that("the rule table sorts, filters and searches, and draws the rows scrolled to", {
  chromium <- find_chromium()
  skip_if(!nzchar(chromium), "no chromium on PATH, in option tavex.chromium or TAVEX_CHROMIUM")
  tab <- titanic_table()
  # Enough rules that the table draws only some of them, each five times
  # (ties keep the rules' order).
  rules <- sia_rules(tab, max_items = 4L)
  rules <- rules[rep(seq_len(nrow(rules)), 5L), ]
  expect_gt(nrow(rules), 60L)
  file <- suppressWarnings(sia_report(tab, tempfile(fileext = ".html"), rules = rules))
  got <- run_probe(chromium, file, table_probe)
  expect_length(got$seen$errors, 0L)
  n <- nrow(rules)
  id <- seq_len(n) - 1L
  r <- got$result
  expect_lt(length(r$first), n)
  expect_equal(r$shown, n)
  starts <- function(drawn, order) expect_equal(drawn, order[seq_along(drawn)])
  # First by the classical intensity, highest first.
  starts(r$first, id[order(-rules$classical, id)])
  starts(r$confidence_down, id[order(-rules$confidence, id)])
  starts(r$confidence_up, id[order(rules$confidence, id)])
  starts(r$head, id[order(rules$head, id, method = "radix")])
  keep <- rules$support >= 0.1 & rules$confidence <= 0.9
  expect_equal(r$filtered$shown, sum(keep))
  expect_gt(sum(keep), 0L)
  expect_true(all(r$filtered$rows %in% id[keep]))
  crew <- grepl("crew", tolower(rules$body)) | grepl("crew", tolower(rules$head))
  expect_equal(r$searched$shown, sum(crew))
  expect_true(all(r$searched$rows %in% id[crew]))
  # Clearing the filters keeps the order by head.
  expect_equal(tail(r$scrolled, 1L), tail(id[order(rules$head, id, method = "radix")], 1L))
})

# Clicks node b at the page's threshold, then at 0.95, then the background.
cone_probe <- '
var svg = document.querySelector("#graph-section svg.graph");
function node(name) {
  return Array.prototype.filter.call(svg.querySelectorAll(".node"),
                                     function (g) { return g.getAttribute("data-name") === name; })[0];
}
function names(cls) {
  return Array.prototype.map.call(svg.querySelectorAll(".node." + cls),
                                  function (g) { return g.getAttribute("data-name"); }).sort();
}
function press(target) {
  var box = target.getBoundingClientRect(), x = box.left + 2, y = box.top + 2;
  ["pointerdown", "pointerup"].forEach(function (type) {
    target.dispatchEvent(new PointerEvent(type, { bubbles: true, clientX: x, clientY: y,
                                                  pointerId: 3, isPrimary: true }));
  });
}
function cone() {
  return { of: svg.getAttribute("data-cone"), up: names("cone-up"), down: names("cone-down"),
           dim: names("dim"), arcs: svg.querySelectorAll(".arc.cone").length };
}
var out = {};
press(node("b"));
out.low = cone();
document.querySelector("#graph-section .thresholds button[data-threshold=\'0.95\']").click();
out.high = cone();
press(svg);
out.cleared = cone();
report(out);
'

test_that("a click on a graph node shows its cone at the threshold shown", {
  chromium <- find_chromium()
  skip_if(!nzchar(chromium), "no chromium on PATH, in option tavex.chromium or TAVEX_CHROMIUM")
  file <- sia_report(graph = cone_graph(), file = tempfile(fileext = ".html"))
  got <- run_probe(chromium, file, cone_probe)
  expect_length(got$seen$errors, 0L)
  r <- got$result
  expect_equal(r$low[c("of", "up", "down", "dim", "arcs")],
               list(of = "b", up = c("a", "d"), down = c("c", "e", "g"), dim = "f", arcs = 5L))
  expect_equal(r$high[c("of", "up", "down", "arcs")],
               list(of = "b", up = c("a", "d"), down = c("c", "g"), arcs = 4L))
  # The page's cone is the one implicative_cone() gives.
  for (side in c("low", "high")) {
    cone <- implicative_cone(cone_graph(), "b", threshold = c(low = 0.85, high = 0.95)[[side]])
    expect_equal(r[[side]]$up, sort(cone$nodes$name[cone$nodes$role == "implying"]), info = side)
    expect_equal(r[[side]]$down, sort(cone$nodes$name[cone$nodes$role == "implied"]), info = side)
  }
  expect_null(r$cleared$of)
  expect_length(r$cleared$up, 0L)
})

hostile_names <- c("</script><img src=x onerror=alert(1)>", "{{DATA}}",
                   "q\"uo'te\\back", "line\u2028sep", "caf\xe9")

# The table's names as the page shows them, and what ran.
hostile_probe <- '
function texts(sel) {
  return Array.prototype.map.call(document.querySelectorAll(sel), function (e) {
    return e.getAttribute("data-name") || e.textContent;
  });
}
setTimeout(function () {
  report({ title: document.title,
           heading: document.querySelector("h1").textContent,
           variables: texts("#variables tbody tr[data-row] td:first-child"),
           nodes: texts("#graph-section .node"),
           leaves: texts("#similarity text.leaf"),
           images: document.querySelectorAll("img").length,
           scripts: document.querySelectorAll("script").length });
}, 200);
'

test_that("hostile names and titles show as text and run nothing", {
  chromium <- find_chromium()
  skip_if(!nzchar(chromium), "no chromium on PATH, in option tavex.chromium or TAVEX_CHROMIUM")
  set.seed(7)
  m <- matrix(0, 60, 5, dimnames = list(NULL, hostile_names))
  m[, 1] <- rep(c(1, 0, 0, 0), 15)
  m[, 2] <- pmax(m[, 1], rep(c(0, 1, 0, 0, 0, 0), 10))
  m[, 3] <- pmax(m[, 2], stats::rbinom(60, 1, 0.2))
  m[, 4] <- stats::rbinom(60, 1, 0.5)
  m[, 5] <- pmax(m[, 3], stats::rbinom(60, 1, 0.1))
  title <- "{{DATA}} </title><script>alert(2)</script> \u2028"
  file <- suppressWarnings(sia_report(m, tempfile(fileext = ".html"), title = title,
                                      max_items = 3L))
  got <- run_probe(chromium, file, hostile_probe)
  shown <- c(hostile_names[1:4], "caf<e9>")
  r <- got$result
  expect_length(got$seen$errors, 0L)
  expect_equal(got$seen$alerts, 0L)
  expect_equal(r$images, 0L)
  # The page's two scripts, the recorder and the probe.
  expect_equal(r$scripts, 4L)
  expect_equal(r$heading, title)
  expect_equal(r$variables, shown)
  expect_setequal(r$nodes, shown)
  expect_setequal(r$leaves, shown)
})
