// Interactive implicative graph: draws the layout computed in R as SVG, shows
// the arcs that reach the chosen threshold, lets nodes be dragged and gives an
// arc's values on hover. Everything it needs is in the page; names are only
// ever set as text or attribute values, never parsed as markup.
(function () {
  "use strict";
  var data = JSON.parse(document.getElementById("graph-data").textContent);
  var NS = "http://www.w3.org/2000/svg";
  var UNIT_X = 4, UNIT_Y = 90, PAD = 24, BOX_H = 10, HEAD = 9;
  var svg = document.getElementById("graph");
  var info = document.getElementById("info");
  var arcLayer = el("g", { "class": "arcs" });
  var nodeLayer = el("g", { "class": "nodes" });
  svg.appendChild(arcLayer);
  svg.appendChild(nodeLayer);

  function el(name, attrs) {
    var e = document.createElementNS(NS, name);
    for (var k in attrs) e.setAttribute(k, attrs[k]);
    return e;
  }

  var minY = Infinity;
  data.nodes.forEach(function (n) { minY = Math.min(minY, n.y); });

  // Nodes: a box around the label, sized to the label as the browser draws it.
  // The layout keeps neighbours in a layer (w_i + w_j) / 2 + 1 character
  // widths apart, w being the room it gave a label; one character width
  // becomes as many pixels as the widest label needs, so no two boxes overlap.
  var nodes = data.nodes.map(function (n, i) {
    var g = el("g", { "class": "node" + (n.isolated ? " isolated" : "") +
                      (n.several ? " several" : ""), "data-name": n.name });
    var rect = el("rect", { rx: 4, ry: 4 });
    var text = el("text", {});
    text.textContent = n.name;
    var title = el("title", {});
    title.textContent = n.name;
    g.appendChild(title);
    g.appendChild(rect);
    g.appendChild(text);
    nodeLayer.appendChild(g);
    var width = text.getComputedTextLength ? text.getComputedTextLength() : 0;
    if (!(width > 0)) width = n.name.length * 7;
    var node = { i: i, g: g, rect: rect, hw: width / 2 + 6, edges: [] };
    UNIT_X = Math.max(UNIT_X, 2 * node.hw / n.w);
    rect.setAttribute("x", -node.hw);
    rect.setAttribute("y", -BOX_H);
    rect.setAttribute("width", 2 * node.hw);
    rect.setAttribute("height", 2 * BOX_H);
    return node;
  });
  var minX = Infinity;
  data.nodes.forEach(function (n) { minX = Math.min(minX, n.x - n.w / 2); });
  function px(x) { return PAD + (x - minX) * UNIT_X; }
  function py(y) { return PAD + (y - minY) * UNIT_Y; }
  nodes.forEach(function (node) {
    node.x = px(data.nodes[node.i].x);
    node.y = py(data.nodes[node.i].y);
    place(node);
  });

  function place(node) {
    node.g.setAttribute("transform", "translate(" + node.x + "," + node.y + ")");
  }

  function fmt(v) { return Number(v).toFixed(data.digits); }

  // Edges: one group per edge of the layout, a two-way pair being one edge
  // with a head at each end.
  var edges = data.edges.map(function (e) {
    var from = data.nodes[e.from].name, to = data.nodes[e.to].name;
    var g = el("g", { "class": "arc", "data-from": from, "data-to": to, "data-heads": "none" });
    var title = el("title", {});
    var hit = el("path", { "class": "hit" });
    var shaft = el("path", { "class": "shaft" });
    var headEnd = el("path", {});
    var headStart = el("path", {});
    [title, hit, shaft, headEnd, headStart].forEach(function (c) { g.appendChild(c); });
    arcLayer.appendChild(g);
    var edge = { e: e, g: g, title: title, hit: hit, shaft: shaft, headEnd: headEnd,
                 headStart: headStart, from: nodes[e.from], to: nodes[e.to], fwd: false,
                 bwd: false,
                 bends: e.points.slice(1, e.points.length - 1).map(function (p) {
                   return [px(p[0]), py(p[1])];
                 }) };
    nodes[e.from].edges.push(edge);
    nodes[e.to].edges.push(edge);
    g.addEventListener("mouseenter", function () { info.textContent = describe(edge); });
    g.addEventListener("mouseleave", function () { info.textContent = ""; });
    return edge;
  });

  function describe(edge) {
    var e = edge.e, a = data.nodes[e.from].name, b = data.nodes[e.to].name, parts = [];
    if (edge.fwd) parts.push(a + " \u2192 " + b + ": " + fmt(e.fwd.value) + " (\u2265 " + e.fwd.level + ")");
    if (edge.bwd) parts.push(b + " \u2192 " + a + ": " + fmt(e.bwd.value) + " (\u2265 " + e.bwd.level + ")");
    return parts.join("; ");
  }

  // Where a curve leaves or enters a node's box: its top or bottom side,
  // moved toward the neighbouring point.
  function port(node, toward) {
    var dy = toward[1] - node.y, dx = toward[0] - node.x;
    if (Math.abs(dy) < BOX_H) {
      return [node.x + (dx > 0 ? node.hw : -node.hw), node.y];
    }
    var shift = Math.max(-0.7, Math.min(0.7, dx / (4 * node.hw))) * node.hw;
    return [node.x + shift, node.y + (dy > 0 ? BOX_H : -BOX_H)];
  }

  // A smooth path along the points: quadratic pieces whose control points are
  // the bend points and which meet halfway between them, so the curve stays
  // within the bends' hull (no loops) and follows the same course as the
  // plot's spline. Returns the path text and the points its two ends aim from.
  function curve(pts) {
    var k = pts.length, d = "M" + pts[0][0] + "," + pts[0][1];
    if (k === 2) {
      d += "L" + pts[1][0] + "," + pts[1][1];
      return { d: d, start: pts[1], end: pts[0] };
    }
    for (var i = 1; i < k - 1; i++) {
      var to = i === k - 2 ? pts[k - 1] :
        [(pts[i][0] + pts[i + 1][0]) / 2, (pts[i][1] + pts[i + 1][1]) / 2];
      d += "Q" + pts[i][0] + "," + pts[i][1] + " " + to[0] + "," + to[1];
    }
    return { d: d, start: pts[1], end: pts[k - 2] };
  }

  function head(tip, from) {
    var dx = tip[0] - from[0], dy = tip[1] - from[1], len = Math.sqrt(dx * dx + dy * dy) || 1;
    dx /= len; dy /= len;
    var bx = tip[0] - HEAD * dx, by = tip[1] - HEAD * dy, w = HEAD * 0.4;
    return "M" + tip[0] + "," + tip[1] + "L" + (bx - w * dy) + "," + (by + w * dx) +
      "L" + (bx + w * dy) + "," + (by - w * dx) + "Z";
  }

  function route(edge) {
    var a = edge.from, b = edge.to;
    var first = edge.bends.length ? edge.bends[0] : [b.x, b.y];
    var lastBend = edge.bends.length ? edge.bends[edge.bends.length - 1] : [a.x, a.y];
    var pts = [port(a, first)].concat(edge.bends, [port(b, lastBend)]);
    var c = curve(pts);
    edge.shaft.setAttribute("d", c.d);
    edge.hit.setAttribute("d", c.d);
    edge.headEnd.setAttribute("d", head(pts[pts.length - 1], c.end));
    edge.headStart.setAttribute("d", head(pts[0], c.start));
  }

  function style(level) {
    var i = data.thresholds.indexOf(level);
    return { colour: data.colours[i], dash: data.dashes[i], width: data.widths[i] };
  }

  // Shows the arcs that reach threshold t: an edge keeps the heads of its
  // directions that reach it, and its shaft the style of the weaker of them.
  function apply(t) {
    edges.forEach(function (edge) {
      var e = edge.e;
      edge.fwd = !!e.fwd && e.fwd.level >= t;
      edge.bwd = !!e.bwd && e.bwd.level >= t;
      var heads = edge.fwd && edge.bwd ? "both" : edge.fwd ? "forward" : edge.bwd ? "backward" : "none";
      edge.g.setAttribute("data-heads", heads);
      if (heads === "none") {
        edge.g.style.display = "none";
        return;
      }
      edge.g.style.display = "";
      var levels = [];
      if (edge.fwd) levels.push(e.fwd.level);
      if (edge.bwd) levels.push(e.bwd.level);
      var s = style(Math.min.apply(null, levels));
      edge.shaft.setAttribute("stroke", s.colour);
      edge.shaft.setAttribute("stroke-width", s.width);
      edge.shaft.setAttribute("stroke-dasharray", s.dash);
      edge.headEnd.setAttribute("fill", edge.fwd ? style(e.fwd.level).colour : "none");
      edge.headStart.setAttribute("fill", edge.bwd ? style(e.bwd.level).colour : "none");
      edge.headEnd.style.display = edge.fwd ? "" : "none";
      edge.headStart.style.display = edge.bwd ? "" : "none";
      edge.title.textContent = describe(edge);
    });
    Array.prototype.forEach.call(document.querySelectorAll("#thresholds button"), function (b) {
      b.className = Number(b.getAttribute("data-threshold")) === t ? "active" : "";
    });
    svg.setAttribute("data-threshold", String(t));
  }

  edges.forEach(route);

  // The drawing's extent, with a margin; it only grows, so that the drawing
  // does not jump when a node is let go.
  var extent = null;
  function resize() {
    var b = svg.getBBox(), m = 12;
    var box = [b.x - m, b.y - m, b.x + b.width + m, b.y + b.height + m];
    if (extent) {
      box = [Math.min(box[0], extent[0]), Math.min(box[1], extent[1]),
             Math.max(box[2], extent[2]), Math.max(box[3], extent[3])];
    }
    extent = box;
    svg.setAttribute("viewBox", box[0] + " " + box[1] + " " + (box[2] - box[0]) + " " +
                     (box[3] - box[1]));
    svg.setAttribute("width", box[2] - box[0]);
    svg.setAttribute("height", box[3] - box[1]);
  }
  resize();

  // One button per threshold; the URL fragment (#threshold=0.95) chooses the
  // first one shown, and a click writes it back.
  var bar = document.getElementById("thresholds");
  data.thresholds.forEach(function (t, i) {
    var b = document.createElement("button");
    b.setAttribute("data-threshold", String(t));
    var sw = document.createElement("span");
    sw.className = "swatch";
    sw.style.borderTopStyle = data.dashes[i] === "none" ? "solid" : "dashed";
    sw.style.borderTopColor = data.colours[i];
    b.appendChild(sw);
    b.appendChild(document.createTextNode("\u2265 " + t));
    b.addEventListener("click", function () {
      apply(t);
      if (history.replaceState) history.replaceState(null, "", "#threshold=" + t);
    });
    bar.appendChild(b);
  });

  function fromFragment() {
    var m = /threshold=([0-9.eE+-]+)/.exec(location.hash);
    var t = m ? Number(m[1]) : NaN;
    return isFinite(t) ? t : data.initial;
  }
  apply(fromFragment());
  window.addEventListener("hashchange", function () { apply(fromFragment()); });

  // Dragging a node moves it and the ends of its arcs; bend points stay.
  var dragging = null;
  function point(evt) {
    var p = svg.createSVGPoint();
    p.x = evt.clientX;
    p.y = evt.clientY;
    return p.matrixTransform(svg.getScreenCTM().inverse());
  }
  nodes.forEach(function (node) {
    node.g.addEventListener("pointerdown", function (evt) {
      var p = point(evt);
      dragging = { node: node, dx: node.x - p.x, dy: node.y - p.y };
      node.g.classList.add("dragging");
      // Capture keeps the node under a fast pointer; a pointer the browser
      // does not track (a synthetic event) just goes without it.
      try { node.g.setPointerCapture(evt.pointerId); } catch (e) { /* no capture */ }
      evt.preventDefault();
    });
    node.g.addEventListener("pointermove", function (evt) {
      if (!dragging || dragging.node !== node) return;
      var p = point(evt);
      node.x = p.x + dragging.dx;
      node.y = p.y + dragging.dy;
      place(node);
      node.edges.forEach(route);
    });
    var stop = function () {
      if (!dragging || dragging.node !== node) return;
      node.g.classList.remove("dragging");
      dragging = null;
      resize();
    };
    node.g.addEventListener("pointerup", stop);
    node.g.addEventListener("pointercancel", stop);
    node.g.addEventListener("mouseenter", function () {
      edges.forEach(function (e) {
        if (e.from !== node && e.to !== node) e.g.classList.add("dim");
      });
    });
    node.g.addEventListener("mouseleave", function () {
      edges.forEach(function (e) { e.g.classList.remove("dim"); });
    });
  });
})();
