# The page of write_html() in a real headless browser: its script runs, and
# the arcs it draws at a threshold chosen in the URL are the graph's arcs at
# that threshold.

unescape_attribute <- function(x) {
  x <- gsub("&quot;", "\"", x, fixed = TRUE)
  x <- gsub("&lt;", "<", x, fixed = TRUE)
  x <- gsub("&gt;", ">", x, fixed = TRUE)
  x <- gsub("&nbsp;", "\u00a0", x, fixed = TRUE)
  gsub("&amp;", "&", x, fixed = TRUE)
}

# The start tags of the elements of a class, quoted values read whole (a
# serialized attribute may hold a raw >).
start_tags <- function(dom, class) {
  re <- sprintf("<g class=\"%s(?: [^\"]*)?\"(?:[^>\"]|\"[^\"]*\")*>", class)
  regmatches(dom, gregexpr(re, dom, perl = TRUE))[[1L]]
}

tag_attribute <- function(tags, name) {
  m <- regmatches(tags, regexec(sprintf(" %s=\"([^\"]*)\"", name), tags))
  unescape_attribute(vapply(m, function(x) if (length(x)) x[2L] else NA_character_, ""))
}

# "from -> to" of every direction the page draws.
drawn_in_page <- function(dom) {
  tags <- start_tags(dom, "arc")
  from <- tag_attribute(tags, "data-from")
  to <- tag_attribute(tags, "data-to")
  heads <- tag_attribute(tags, "data-heads")
  visible <- !grepl("display: none", tags, fixed = TRUE)
  fwd <- visible & heads %in% c("forward", "both")
  bwd <- visible & heads %in% c("backward", "both")
  list(arcs = sort(c(paste(from[fwd], to[fwd], sep = " -> "),
                     paste(to[bwd], from[bwd], sep = " -> "))),
       hidden_with_heads = sum(!visible & heads != "none"))
}

test_that("the page draws exactly the graph's arcs at each threshold, names intact", {
  chromium <- find_chromium()
  skip_if(!nzchar(chromium), "no chromium on PATH, in option tavex.chromium or TAVEX_CHROMIUM")
  odd <- c("</script><b>x</b>", "a & \"b\"", "c > d")
  names <- c("a", "b", "c", "d", "e", "f", "g", "h", odd)
  m <- matrix(0, length(names), length(names), dimnames = list(names, names))
  arcs <- rbind(
    c("a", "b", 0.995), c("b", "c", 0.96), c("a", "c", 0.92), c("c", "d", 0.86),
    c("b", "d", 0.991), c("e", "f", 0.96), c("f", "g", 0.955), c("g", "e", 0.97),
    c("d", "h", 0.97), c("h", "d", 0.91), c(odd[1L], odd[2L], 0.999),
    c(odd[2L], odd[1L], 0.999), c(odd[2L], odd[3L], 0.88), c("a", odd[3L], 0.5))
  m[arcs[, 1:2]] <- as.numeric(arcs[, 3L])
  g <- implicative_graph(structure(m, index = "classical"))
  file <- tempfile(fileext = ".html")
  write_html(g, file)
  a <- as.data.frame(g)

  for (t in c(0.85, 0.95, 0.99)) {
    dom <- dump_dom(chromium, file, paste0("threshold=", t))
    expect_match(dom, sprintf("data-threshold=\"%s\"", t), fixed = TRUE, info = t)
    page <- drawn_in_page(dom)
    expected <- a[a$drawn & a$threshold >= t, ]
    expect_equal(page$arcs, sort(paste(expected$from, expected$to, sep = " -> ")), info = t)
    expect_equal(page$hidden_with_heads, 0L, info = t)
    nodes <- start_tags(dom, "node")
    expect_equal(tag_attribute(nodes, "data-name"), g$nodes$name, info = t)
  }
  # The odd names are text and attribute values, never markup.
  expect_false(grepl("<b>x</b>", dom, fixed = TRUE))
})

# Drags node b by (40, 25) pixels of the screen with pointer events, then points at the arc
# a -> b, and writes what changed into the attributes of an element #probe.
drag_probe <- '<script>
(function () {
  var node = document.querySelector("#graph .node[data-name=\'b\']");
  var shafts = Array.prototype.slice.call(document.querySelectorAll("#graph .arc"));
  var paths = shafts.map(function (a) { return a.querySelector(".shaft").getAttribute("d"); });
  var before = node.getAttribute("transform");
  var box = node.getBoundingClientRect();
  var x = box.left + box.width / 2, y = box.top + box.height / 2;
  function fire(type, dx, dy) {
    node.dispatchEvent(new PointerEvent(type, { bubbles: true, clientX: x + dx, clientY: y + dy,
                                                pointerId: 7, isPrimary: true }));
  }
  fire("pointerdown", 0, 0);
  fire("pointermove", 20, 10);
  fire("pointermove", 40, 25);
  fire("pointerup", 40, 25);
  var moved = shafts.filter(function (a, i) {
    return a.querySelector(".shaft").getAttribute("d") !== paths[i];
  }).map(function (a) { return a.getAttribute("data-from") + " -> " + a.getAttribute("data-to"); });
  var arc = document.querySelector("#graph .arc[data-from=\'a\'][data-to=\'b\']");
  arc.dispatchEvent(new MouseEvent("mouseenter"));
  var probe = document.createElement("pre");
  probe.id = "probe";
  probe.setAttribute("data-before", before);
  probe.setAttribute("data-after", node.getAttribute("transform"));
  probe.setAttribute("data-scale", document.getElementById("graph").getAttribute("data-scale"));
  probe.setAttribute("data-moved", moved.sort().join("|"));
  probe.setAttribute("data-info", document.getElementById("info").textContent);
  document.body.appendChild(probe);
})();
</script>'

test_that("a dragged node takes the ends of its arcs along, and an arc shows its values on hover", {
  chromium <- find_chromium()
  skip_if(!nzchar(chromium), "no chromium on PATH, in option tavex.chromium or TAVEX_CHROMIUM")
  m <- matrix(0, 5, 5, dimnames = rep(list(c("a", "b", "c", "d", "e")), 2))
  m["a", "b"] <- 0.995
  m["b", "c"] <- 0.96
  m["a", "c"] <- 0.92
  m["b", "d"] <- 0.97
  m["d", "b"] <- 0.9
  m["a", "e"] <- 0.88
  file <- tempfile(fileext = ".html")
  write_html(implicative_graph(structure(m, index = "classical")), file)
  page <- readLines(file, encoding = "UTF-8")
  end <- which(page == "</body>")
  writeLines(c(page[seq_len(end - 1L)], drag_probe, page[end:length(page)]), file,
             useBytes = TRUE)
  dom <- dump_dom(chromium, file, "threshold=0.85")
  probe <- regmatches(dom, regexpr("<pre id=\"probe\"[^>]*>", dom))
  expect_length(probe, 1L)
  at <- function(name) {
    v <- tag_attribute(probe, name)
    as.numeric(strsplit(gsub("[^0-9.,-]", "", v), ",")[[1L]])
  }
  # The node follows the pointer on screen, whatever the view's zoom.
  expect_equal((at("data-after") - at("data-before")) * at("data-scale"), c(40, 25),
               tolerance = 0.01)
  expect_equal(tag_attribute(probe, "data-moved"), "a -> b|b -> c|b -> d")
  expect_equal(tag_attribute(probe, "data-info"), "a \u2192 b: 0.995 (\u2265 0.99)")
})

test_that("names and titles that look like the template's fields are shown as written", {
  chromium <- find_chromium()
  skip_if(!nzchar(chromium), "no chromium on PATH, in option tavex.chromium or TAVEX_CHROMIUM")
  names <- c("{{SCRIPT}}", "{{DATA}}", "{{TITLE}}")
  m <- matrix(0, 3, 3, dimnames = list(names, names))
  m[names[1L], names[2L]] <- 0.99
  m[names[2L], names[3L]] <- 0.97
  g <- implicative_graph(structure(m, index = "classical"))
  file <- tempfile(fileext = ".html")
  write_html(g, file, title = "{{DATA}} and {{SCRIPT}} of {{TITLE}}")
  dom <- dump_dom(chromium, file, 0.95)
  expect_equal(tag_attribute(start_tags(dom, "node"), "data-name"), g$nodes$name)
  expect_equal(drawn_in_page(dom)$arcs, c("{{DATA}} -> {{TITLE}}", "{{SCRIPT}} -> {{DATA}}"))
  expect_match(dom, "<title>{{DATA}} and {{SCRIPT}} of {{TITLE}}</title>", fixed = TRUE)
})

# Zooms with the wheel, pans by dragging the background, switches every value
# on, drags node b, then saves the view as SVG and PNG with the buttons.
view_probe <- '
var svg = document.getElementById("graph"), view = svg.querySelector("g.view");
var box = svg.getBoundingClientRect();
function fire(target, type, x, y) {
  target.dispatchEvent(new PointerEvent(type, { bubbles: true, clientX: x, clientY: y,
                                                pointerId: 5, isPrimary: true }));
}
function visible(sel) {
  return Array.prototype.filter.call(svg.querySelectorAll(sel), function (e) {
    return e.style.display !== "none";
  }).length;
}
var out = { size: [Math.round(box.width), Math.round(box.height)] };
var k0 = Number(svg.getAttribute("data-scale"));
svg.dispatchEvent(new WheelEvent("wheel", { deltaY: -300, clientX: box.left + 100,
                                            clientY: box.top + 100, bubbles: true, cancelable: true }));
out.zoom = Number(svg.getAttribute("data-scale")) / k0;
out.before = view.getAttribute("transform");
fire(svg, "pointerdown", box.left + 3, box.top + 3);
fire(svg, "pointermove", box.left + 33, box.top + 23);
fire(svg, "pointerup", box.left + 33, box.top + 23);
out.after = view.getAttribute("transform");
out.values_off = visible("text.value");
document.querySelector(".show-values").click();
out.values_on = visible("text.value");
out.arcs = visible(".arc");
var b = svg.querySelector(".node[data-name=\'b\']"), nb = b.getBoundingClientRect();
fire(b, "pointerdown", nb.left + 5, nb.top + 5);
fire(b, "pointermove", nb.left + 45, nb.top + 30);
fire(b, "pointerup", nb.left + 45, nb.top + 30);
out.hash = location.hash;
out.b = b.getAttribute("transform");
document.querySelector(".export-svg").click();
fetch(__seen.downloads[0].url).then(function (r) { return r.text(); }).then(function (text) {
  var doc = new DOMParser().parseFromString(text, "image/svg+xml");
  out.svg = { error: doc.getElementsByTagName("parsererror").length,
              root: doc.documentElement.nodeName,
              size: [Number(doc.documentElement.getAttribute("width")),
                     Number(doc.documentElement.getAttribute("height"))],
              nodes: doc.querySelectorAll(".node").length,
              values: doc.querySelectorAll("text.value").length };
  document.querySelector(".export-png").click();
  setTimeout(function () {
    var d = __seen.downloads[1], bytes = atob(d.url.split(",")[1]);
    function word(i) {
      return ((bytes.charCodeAt(i) << 24) | (bytes.charCodeAt(i + 1) << 16) |
              (bytes.charCodeAt(i + 2) << 8) | bytes.charCodeAt(i + 3)) >>> 0;
    }
    out.png = { names: __seen.downloads.map(function (x) { return x.name; }),
                signature: bytes.slice(1, 4), size: [word(16), word(20)] };
    report(out);
  }, 500);
});
'

test_that("the view zooms, pans, shows every value, keeps dragged positions and exports", {
  chromium <- find_chromium()
  skip_if(!nzchar(chromium), "no chromium on PATH, in option tavex.chromium or TAVEX_CHROMIUM")
  m <- matrix(0, 4, 4, dimnames = rep(list(c("a", "b", "c", "d")), 2))
  m["a", "b"] <- 0.995
  m["b", "c"] <- 0.96
  m["c", "b"] <- 0.92
  m["a", "d"] <- 0.88
  file <- write_html(implicative_graph(structure(m, index = "classical")),
                     tempfile(fileext = ".html"))
  got <- run_probe(chromium, file, view_probe, "threshold=0.85", window = "900,700")
  expect_length(got$seen$errors, 0L)
  r <- got$result
  expect_gt(r$zoom, 1.2)
  shift <- function(t) as.numeric(regmatches(t, gregexpr("-?[0-9.]+", t))[[1L]][1:2])
  expect_equal(shift(r$after) - shift(r$before), c(30, 20), tolerance = 1e-6)
  expect_equal(c(r$values_off, r$values_on), c(0L, r$arcs))
  expect_equal(r$arcs, 3L)
  expect_match(r$hash, "pos=1:", fixed = TRUE)
  expect_equal(r$svg[c("error", "root", "nodes", "values")],
               list(error = 0L, root = "svg", nodes = 4L, values = 3L))
  expect_equal(r$svg$size, r$size)
  expect_equal(r$png$names, c("implicative-graph.svg", "implicative-graph.png"))
  expect_equal(r$png$signature, "PNG")
  expect_equal(r$png$size, r$size)

  # The dragged position comes back with the page's address.
  back <- run_probe(chromium, file, 'report(document.querySelector(
    "#graph .node[data-name=\'b\']").getAttribute("transform"));',
    sub("^#", "", r$hash), window = "900,700")
  expect_equal(back$result, r$b)
})

test_that("an arc shows the categories it carries on hover", {
  chromium <- find_chromium()
  skip_if(!nzchar(chromium), "no chromium on PATH, in option tavex.chromium or TAVEX_CHROMIUM")
  # Whoever has a has b; the subjects with both are nearly all in group g1.
  a <- rep(c(1, 0), c(30, 50))
  b <- pmax(a, rep(c(0, 1, 0), c(30, 10, 40)))
  tab <- cbind(a = a, b = b, c = rep(c(0, 1), 40))
  groups <- cbind(g1 = c(rep(1, 28), rep(0, 52)), g2 = c(rep(0, 28), rep(1, 52)))
  g <- implicative_graph(tab, categories = groups, thresholds = c(0.99, 0.95))
  arc <- g$arcs[g$nodes$name[g$arcs$from] == "a" & g$nodes$name[g$arcs$to] == "b", ]
  expect_equal(arc$category, "g1")
  file <- write_html(g, tempfile(fileext = ".html"))
  got <- run_probe(chromium, file, '
    var arc = document.querySelector("#graph .arc[data-from=\'a\'][data-to=\'b\']");
    arc.dispatchEvent(new MouseEvent("mouseenter"));
    report(document.getElementById("info").textContent);')
  expect_match(got$result, "a \u2192 b: [0-9.]+ \\(\u2265 0.9[59]\\) \\[category g1, risk [0-9.e-]+,")
  expect_match(got$result, sprintf("with_both %d]", arc$with_both), fixed = TRUE)
})
