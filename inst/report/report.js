// The report's page: builds its sections from the data R wrote into the
// page: the variables, the rule table, the implicative graph (tavexGraph),
// both trees and the category tables. Every name and value is set as text
// or as an attribute value, never parsed as markup.
var tavexReport = (function () {
  "use strict";
  var NS = "http://www.w3.org/2000/svg";
  var data = JSON.parse(document.getElementById("report-data").textContent);
  var report = document.getElementById("report");
  var nav = document.getElementById("nav");

  function html(name, attrs, text) {
    var e = document.createElement(name);
    for (var k in attrs) e.setAttribute(k, attrs[k]);
    if (text !== undefined && text !== null) e.textContent = text;
    return e;
  }
  function svgEl(name, attrs) {
    var e = document.createElementNS(NS, name);
    for (var k in attrs) e.setAttribute(k, attrs[k]);
    return e;
  }

  function formatter(type, digits) {
    return function (v) {
      if (v === null || v === undefined) return "";
      if (type === "number") {
        if (v !== 0 && Math.abs(v) < Math.pow(10, -digits)) return v.toExponential(2);
        return Number(v).toFixed(Math.abs(v) >= 1e4 && v === Math.round(v) ? 0 : digits);
      }
      if (type === "logical") return v ? "yes" : "no";
      return String(v);
    };
  }

  function section(id, title, made) {
    var s = html("section", { id: id });
    s.appendChild(html("h2", {}, title));
    if (made) s.appendChild(html("p", { "class": "made" }, made));
    report.appendChild(s);
    var a = html("a", {}, title);
    a.href = "#" + id;
    a.addEventListener("click", function (evt) {
      evt.preventDefault();
      s.scrollIntoView();
    });
    nav.appendChild(a);
    return s;
  }

  // A table of columns (tableData.columns with their types, tableData.data one array
  // per column): sorted by a click on a column's name (again: the other way),
  // filtered by a range of every numeric column and a text in every text
  // column, and searched by one text over all text columns. Only the rows in
  // view are in the page (virtual rows), so tens of thousands scroll freely.
  function Table(root, tableData, digits) {
    var n = tableData.rows, cols = tableData.columns, m = cols.length;
    // Numeric columns of whole numbers only (counts) print without decimals.
    var fmt = cols.map(function (c, j) {
      var whole = c.type === "number" && tableData.data[j].every(function (v) {
        return v === null || v === Math.round(v);
      });
      return formatter(whole ? "integer" : c.type, digits);
    });
    var wrap = html("div", { "class": "tavex-table" });
    var bar = html("div", { "class": "table-bar" });
    var search = html("input", { type: "search", "class": "search",
                                 placeholder: "Search the names\u2026" });
    var count = html("span", { "class": "count" });
    var reset = html("button", { type: "button", "class": "reset" }, "Clear filters");
    bar.appendChild(search);
    bar.appendChild(count);
    bar.appendChild(reset);
    var viewport = html("div", { "class": "viewport" });
    var table = html("table", {});
    var colgroup = html("colgroup", {});
    cols.forEach(function (c) {
      var col = html("col", {});
      col.style.width = c.type === "text" ? (c.name === "class" ? "28%" : "18%") : "6.5em";
      colgroup.appendChild(col);
    });
    var thead = html("thead", {});
    var names = html("tr", { "class": "names" });
    var filters = html("tr", { "class": "filters" });
    var tbody = html("tbody", {});
    table.appendChild(colgroup);
    table.appendChild(thead);
    table.appendChild(tbody);
    thead.appendChild(names);
    thead.appendChild(filters);
    viewport.appendChild(table);
    wrap.appendChild(bar);
    wrap.appendChild(viewport);
    root.appendChild(wrap);

    var sortCol = tableData.sort ? cols.map(function (c) { return c.name; }).indexOf(tableData.sort) : -1;
    var sortDesc = tableData.desc !== false;
    var ranges = cols.map(function () { return [null, null]; });
    var texts = cols.map(function () { return ""; });
    var query = "";
    var order = [];
    var ths = cols.map(function (c, j) {
      var th = html("th", { "data-column": c.name, title: c.name }, c.name);
      th.addEventListener("click", function () {
        if (sortCol === j) sortDesc = !sortDesc;
        else { sortCol = j; sortDesc = c.type !== "text"; }
        refresh();
      });
      names.appendChild(th);
      var f = html("th", {});
      if (c.type === "number" || c.type === "integer") {
        var range = html("div", { "class": "range" });
        ["min", "max"].forEach(function (side, s) {
          var input = html("input", { type: "number", step: "any", placeholder: side,
                                      "data-column": c.name, "data-bound": side });
          input.addEventListener("input", function () {
            var v = input.value === "" ? null : Number(input.value);
            ranges[j][s] = v === null || isNaN(v) ? null : v;
            refresh();
          });
          range.appendChild(input);
        });
        f.appendChild(range);
      } else if (c.type === "text") {
        var input = html("input", { type: "text", placeholder: "contains", "data-column": c.name });
        input.addEventListener("input", function () {
          texts[j] = input.value.toLowerCase();
          refresh();
        });
        f.appendChild(input);
      }
      filters.appendChild(f);
      return th;
    });
    search.addEventListener("input", function () {
      query = search.value.toLowerCase();
      refresh();
    });
    reset.addEventListener("click", function () {
      Array.prototype.forEach.call(wrap.querySelectorAll("input"), function (i) { i.value = ""; });
      ranges = cols.map(function () { return [null, null]; });
      texts = cols.map(function () { return ""; });
      query = "";
      refresh();
    });

    var lower = cols.map(function (c, j) {
      if (c.type !== "text") return null;
      return tableData.data[j].map(function (s) { return s === null ? "" : String(s).toLowerCase(); });
    });
    function keep(i) {
      for (var j = 0; j < m; j++) {
        var r = ranges[j], v = tableData.data[j][i];
        if (r[0] !== null && !(v !== null && v >= r[0])) return false;
        if (r[1] !== null && !(v !== null && v <= r[1])) return false;
        if (texts[j] && lower[j][i].indexOf(texts[j]) < 0) return false;
      }
      if (!query) return true;
      for (j = 0; j < m; j++) if (lower[j] && lower[j][i].indexOf(query) >= 0) return true;
      return false;
    }
    function refresh() {
      order = [];
      for (var i = 0; i < n; i++) if (keep(i)) order.push(i);
      if (sortCol >= 0) {
        var col = tableData.data[sortCol], text = cols[sortCol].type === "text", dir = sortDesc ? -1 : 1;
        order.sort(function (a, b) {
          var x = col[a], y = col[b];
          // Missing values last whichever the direction; ties keep the rows' order.
          if (x === null || y === null) return x === null ? (y === null ? a - b : 1) : -1;
          if (text) { x = String(x); y = String(y); }
          return x < y ? -dir : x > y ? dir : a - b;
        });
      }
      ths.forEach(function (th, j) {
        th.className = j === sortCol ? (sortDesc ? "sorted-desc" : "sorted-asc") : "";
      });
      count.textContent = order.length === n ? n + " rows" : order.length + " of " + n + " rows";
      wrap.setAttribute("data-shown", String(order.length));
      viewport.scrollTop = 0;
      render(true);
    }

    // The rows drawn are a pool of row elements between two spacers, reused
    // from one scroll to the next: a scroll only rewrites their texts.
    var rowH = 23, measured = false, drawn = [-1, -1], pool = [];
    function pad() {
      var tr = html("tr", { "class": "pad" });
      var td = html("td", { colspan: String(m) });
      tr.appendChild(td);
      tbody.appendChild(tr);
      return td;
    }
    var padTop = pad(), padBottom = pad();
    function row() {
      var tr = html("tr", {}), cells = [];
      for (var j = 0; j < m; j++) {
        var td = html("td", cols[j].type === "text" ? {} : { "class": "number" });
        tr.appendChild(td);
        cells.push(td);
      }
      return { tr: tr, cells: cells, row: -1 };
    }
    function render(force) {
      var h = viewport.clientHeight || 440;
      var first = Math.max(0, Math.floor(viewport.scrollTop / rowH) - 6);
      var last = Math.min(order.length, first + Math.ceil(h / rowH) + 12);
      if (!force && first === drawn[0] && last === drawn[1]) return;
      drawn = [first, last];
      var count = last - first;
      while (pool.length < count) {
        var p = row();
        pool.push(p);
        tbody.insertBefore(p.tr, padBottom.parentNode);
      }
      for (var r = 0; r < pool.length; r++) {
        var slot = pool[r];
        if (r >= count) {
          slot.tr.style.display = "none";
          slot.tr.removeAttribute("data-row");
          slot.row = -1;
          continue;
        }
        var i = order[first + r];
        slot.tr.style.display = "";
        if (slot.row === i) continue;
        slot.row = i;
        slot.tr.setAttribute("data-row", String(i));
        for (var j = 0; j < m; j++) {
          var text = fmt[j](tableData.data[j][i]);
          slot.cells[j].textContent = text;
          if (cols[j].type === "text") slot.cells[j].title = text;
        }
      }
      padTop.style.height = first * rowH + "px";
      padBottom.style.height = (order.length - last) * rowH + "px";
      // The height of a row as the browser draws it, once.
      if (!measured && count) {
        var got = pool[0].tr.getBoundingClientRect().height;
        if (got > 0) {
          measured = true;
          if (Math.abs(got - rowH) > 0.5) { rowH = got; render(true); }
        }
      }
    }
    // Browsers send scroll events once a frame at most; drawing some fifty
    // rows takes well under one.
    viewport.addEventListener("scroll", function () { render(); });
    refresh();
    return { root: wrap, order: function () { return order.slice(); }, refresh: refresh };
  }

  // A tree drawn sideways: the variables down the left in the order of the
  // drawing, one junction per level to the right of its parts, spaced by
  // rank. Significant levels are red; the most significant carries a star.
  // In the cohesive hierarchy an arrow on each junction points from the
  // implying part to the implied one. Pointing at or clicking a junction
  // shows its level in the panel beside the drawing.
  function Tree(root, t, digits) {
    var ROW = 18, STEP = 22, TOP = 26;
    var names = t.variables, n = names.length;
    var lv = t.levels, L = lv.rows, col = {};
    lv.columns.forEach(function (c, j) { col[c.name] = lv.data[j]; });
    var merge1 = t.merge[0], merge2 = t.merge[1], total = merge1.length;
    var cats = null;
    if (t.categories) {
      cats = {};
      t.categories.columns.forEach(function (c, j) { cats[c.name] = t.categories.data[j]; });
    }
    var fmt = formatter("number", digits);
    var wrap = html("div", { "class": "tree-wrap" });
    var scroll = html("div", { "class": "tree-scroll" });
    var panel = html("div", { "class": "tree-panel" });
    panel.appendChild(html("p", {}, "Point at or click a junction to see its level."));
    wrap.appendChild(scroll);
    wrap.appendChild(panel);
    root.appendChild(wrap);
    var svg = svgEl("svg", { "class": "tree", "data-kind": t.kind });
    scroll.appendChild(svg);

    // Leaf labels, measured to place the first junctions.
    var labelW = 0;
    var leafY = [];
    t.order.forEach(function (v, r) {
      leafY[v - 1] = TOP + r * ROW + ROW / 2;
    });
    var leaves = svgEl("g", {});
    svg.appendChild(leaves);
    names.forEach(function (name, v) {
      var text = svgEl("text", { "class": "leaf", y: leafY[v] });
      text.textContent = name;
      leaves.appendChild(text);
      var w = text.getComputedTextLength ? text.getComputedTextLength() : name.length * 7;
      labelW = Math.max(labelW, w || name.length * 7);
    });
    var x0 = labelW + 14;
    // Levels spread over the room the section gives, 8 to 60 pixels apart
    // (a tree of hundreds of levels scrolls sideways past that).
    STEP = Math.max(8, Math.min(60, ((scroll.clientWidth || 800) - x0 - 40) / (total + 1)));
    Array.prototype.forEach.call(leaves.childNodes, function (t) { t.setAttribute("x", x0 - 4); });
    var width = x0 + STEP * (total + 1) + 30, height = TOP + n * ROW + 10;
    svg.setAttribute("width", width);
    svg.setAttribute("height", height);
    var axis = svgEl("text", { "class": "axis", x: x0, y: 14 });
    axis.textContent = "levels by rank \u2192";
    svg.appendChild(axis);

    var links = svgEl("g", {}), marks = svgEl("g", {});
    svg.appendChild(links);
    svg.appendChild(marks);
    var jx = [], jy = [], junctions = [];
    function part(code) {
      return code < 0 ? [x0, leafY[-code - 1]] : [jx[code - 1], jy[code - 1]];
    }
    for (var l = 0; l < total; l++) {
      var a = part(merge1[l]), b = part(merge2[l]);
      var x = x0 + STEP * (l + 1), y = (a[1] + b[1]) / 2;
      jx.push(x);
      jy.push(y);
      var formed = l < L, sig = formed && col.significant[l];
      var cls = "link" + (formed ? "" : " root") + (sig ? " significant" : "");
      links.appendChild(svgEl("path", { "class": cls, "data-level": String(l + 1),
        d: "M" + a[0] + "," + a[1] + "H" + x + "V" + b[1] + "H" + b[0] }));
      if (!formed) continue;
      if (t.kind === "hierarchy") {
        // From the implying part (first) toward the implied one (second),
        // halfway between the junction and the implied part.
        var dir = b[1] > a[1] ? 1 : -1, tip = y + (b[1] - y) * 0.6 + dir * 4;
        marks.appendChild(svgEl("path", { "class": "arrow" + (sig ? " significant" : ""),
          d: "M" + (x - 4.5) + "," + (tip - dir * 8) + "L" + (x + 4.5) + "," + (tip - dir * 8) +
             "L" + x + "," + tip + "Z" }));
      }
      var dot = svgEl("circle", { "class": "junction" + (sig ? " significant" : ""),
                                  cx: x, cy: y, r: Math.min(sig ? 4.5 : 3.5, STEP / 2.5),
                                  "data-level": String(l + 1) });
      var hit = svgEl("rect", { "class": "hit", x: x - STEP / 2, y: Math.min(a[1], b[1]) - 3,
                                width: STEP, height: Math.abs(a[1] - b[1]) + 6,
                                "data-level": String(l + 1) });
      var title = svgEl("title", {});
      title.textContent = "Level " + (l + 1) + ": " + col["class"][l] + " (" + fmt(col.value[l]) + ")";
      hit.appendChild(title);
      if (col.most[l]) {
        var star = svgEl("text", { "class": "star", x: x + 5, y: y - 5 });
        star.textContent = "*";
        marks.appendChild(star);
      }
      marks.appendChild(dot);
      marks.appendChild(hit);
      junctions.push(dot);
      (function (level) {
        hit.addEventListener("mouseenter", function () { if (selected === null) show(level); });
        hit.addEventListener("mouseleave", function () { if (selected === null) show(null); });
        hit.addEventListener("click", function () {
          selected = selected === level ? null : level;
          show(selected);
        });
      })(l);
    }
    var selected = null;

    // The panel: the level's class, value, size and marks, then its
    // categories by mode, best first, each with its risk.
    function show(l) {
      panel.textContent = "";
      junctions.forEach(function (d) {
        d.classList.toggle("selected", selected !== null && Number(d.getAttribute("data-level")) === selected + 1);
      });
      svg.setAttribute("data-shown", l === null ? "" : String(l + 1));
      if (l === null) {
        panel.appendChild(html("p", {}, "Point at or click a junction to see its level."));
        return;
      }
      var marksText = [];
      if (col.significant[l]) marksText.push("significant");
      if (col.most[l]) marksText.push("most significant");
      if (col.reversible && col.reversible[l]) marksText.push("reversible");
      panel.appendChild(html("h3", {}, "Level " + (l + 1) + (marksText.length ? " (" + marksText.join(", ") + ")" : "")));
      panel.appendChild(html("div", { "class": "class" }, col["class"][l]));
      panel.appendChild(html("div", {}, (t.kind === "hierarchy" ? "Cohesion " : "Similarity ") +
                             fmt(col.value[l]) + ", " + col.size[l] + " variables"));
      if (!cats) return;
      var rows = [];
      for (var i = 0; i < cats.level.length; i++) if (cats.level[i] === l + 1) rows.push(i);
      if (!rows.length) {
        panel.appendChild(html("p", {}, "No category reported at this level."));
        return;
      }
      rows.sort(function (a, b) {
        if (cats.mode[a] !== cats.mode[b]) return cats.mode[a] < cats.mode[b] ? -1 : 1;
        if (!!cats.best[a] !== !!cats.best[b]) return cats.best[a] ? -1 : 1;
        return (cats.risk[a] === null ? 2 : cats.risk[a]) - (cats.risk[b] === null ? 2 : cats.risk[b]);
      });
      var table = html("table", { "class": "categories" });
      var head = html("tr", {});
      ["mode", "category", "risk", ""].forEach(function (h) { head.appendChild(html("th", {}, h)); });
      table.appendChild(head);
      rows.forEach(function (i) {
        var tr = html("tr", cats.best[i] ? { "class": "best" } : {});
        tr.appendChild(html("td", {}, cats.mode[i]));
        tr.appendChild(html("td", {}, cats.category[i]));
        tr.appendChild(html("td", { "class": "number" }, cats.risk[i] === null ? "" : formatter("number", 4)(cats.risk[i])));
        tr.appendChild(html("td", {}, cats.best[i] ? "best" : ""));
        table.appendChild(tr);
      });
      panel.appendChild(table);
    }
    return { svg: svg, show: function (level) { selected = level - 1; show(level - 1); } };
  }

  // The sections, in the order of an analysis.
  var out = { data: data, tables: {}, trees: {}, graph: null };
  var made = document.getElementById("made");
  data.parts.forEach(function (p, i) {
    made.appendChild(html("dt", {}, p));
    made.appendChild(html("dd", {}, data.made[i]));
  });
  nav.appendChild((function () {
    var a = html("a", {}, "Overview");
    a.href = "#overview";
    return a;
  })());
  if (data.variables) {
    var s = section("variables", "Variables",
                    (data.subjects === null ? "Subjects not known" : data.subjects + " subjects") +
                    ", " + data.variables.rows + " variables.");
    out.tables.variables = Table(s, data.variables, data.digits);
  }
  if (data.rules) {
    s = section("rules", "Rules", data.made[data.parts.indexOf("Rules")]);
    out.tables.rules = Table(s, data.rules, data.digits);
  }
  if (data.graph) {
    s = section("graph-section", "Implicative graph", data.made[data.parts.indexOf("Implicative graph")]);
    var g = html("div", { "class": "tavex-graph" });
    var bar = html("div", { "class": "graph-bar" });
    bar.appendChild(html("span", {}, "Arcs at:"));
    bar.appendChild(html("span", { "class": "thresholds" }));
    bar.appendChild(html("span", { "class": "controls" }));
    bar.appendChild(html("span", { "class": "info" }));
    g.appendChild(bar);
    g.appendChild(svgEl("svg", { "class": "graph", id: "graph" }));
    s.appendChild(g);
    out.graph = tavexGraph(g, data.graph);
  }
  data.trees.forEach(function (t) {
    s = section(t.kind === "similarity" ? "similarity" : "hierarchy", t.title, t.made);
    out.trees[t.kind] = Tree(s, t, data.digits);
    var levels = html("details", {});
    levels.appendChild(html("summary", {}, "Levels as a table"));
    s.appendChild(levels);
    out.tables[t.kind + "-levels"] = Table(levels, t.levels, data.digits);
  });
  data.tables.forEach(function (tb, i) {
    s = section("categories-" + (i + 1), tb.title, tb.made);
    out.tables["categories-" + (i + 1)] = Table(s, tb.table, data.digits);
  });
  // A fragment naming a section (report.html#hierarchy) opens the page there,
  // now that the section exists.
  var target = document.getElementById(location.hash.replace(/^#/, ""));
  if (target && target.tagName === "SECTION") target.scrollIntoView();
  return out;
})();
