// Interactive implicative graph: draws the layout computed in R as SVG, shows
// the arcs that reach the chosen threshold, lets nodes be dragged, gives an
// arc's values on hover, highlights the cone of a clicked node, zooms and
// pans, and exports the current view as SVG or PNG. Everything it needs is in
// the page; names are only ever set as text or attribute values, never parsed
// as markup.
//
// tavexGraph(root, data) draws into root, which holds an <svg class="graph">,
// an element .thresholds for the buttons, .controls for the view's buttons
// and .info for the text of what the pointer is on. It returns the graph's
// handle (exportSVG(), exportPNG(callback), fit(), cone(name), ...).
var tavexGraph = (function () {
  "use strict";
  var NS = "http://www.w3.org/2000/svg";
  var UNIT_Y = 90, PAD = 24, BOX_H = 10, HEAD = 9, MAX_FIT = 2;

  function el(name, attrs) {
    var e = document.createElementNS(NS, name);
    for (var k in attrs) e.setAttribute(k, attrs[k]);
    return e;
  }

  function html(name, attrs, text) {
    var e = document.createElement(name);
    for (var k in attrs) e.setAttribute(k, attrs[k]);
    if (text !== undefined) e.textContent = text;
    return e;
  }

  // The page's fragment as key=value pairs; keys other than the graph's stay.
  function readHash() {
    var out = {};
    location.hash.replace(/^#/, "").split("&").forEach(function (kv) {
      var i = kv.indexOf("=");
      if (i > 0) out[kv.slice(0, i)] = kv.slice(i + 1);
    });
    return out;
  }
  function writeHash(changes) {
    var h = readHash();
    for (var k in changes) {
      if (changes[k] === null) delete h[k]; else h[k] = changes[k];
    }
    var text = Object.keys(h).map(function (k) { return k + "=" + h[k]; }).join("&");
    if (history.replaceState) history.replaceState(null, "", text ? "#" + text : location.pathname + location.search);
  }

  function download(name, url) {
    var a = document.createElement("a");
    a.href = url;
    a.download = name;
    document.body.appendChild(a);
    a.click();
    document.body.removeChild(a);
  }

  return function (root, data) {
    var svg = root.querySelector("svg.graph");
    var info = root.querySelector(".info");
    var bar = root.querySelector(".thresholds");
    var controls = root.querySelector(".controls");
    var view = el("g", { "class": "view" });
    var arcLayer = el("g", { "class": "arcs" });
    var valueLayer = el("g", { "class": "values" });
    var nodeLayer = el("g", { "class": "nodes" });
    view.appendChild(arcLayer);
    view.appendChild(valueLayer);
    view.appendChild(nodeLayer);
    svg.appendChild(view);
    var UNIT_X = 4;
    var threshold = data.initial, showValues = false, coneOf = null;

    var minY = Infinity;
    data.nodes.forEach(function (n) { minY = Math.min(minY, n.y); });

    // Nodes: a box around the label, sized to the label as the browser draws
    // it. The layout keeps neighbours in a layer (w_i + w_j) / 2 + 1
    // character widths apart, w being the room it gave a label; one character
    // width becomes as many pixels as the widest label needs, so no two boxes
    // overlap.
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
      var node = { i: i, name: n.name, g: g, rect: rect, hw: width / 2 + 6, edges: [] };
      if (n.w > 0) UNIT_X = Math.max(UNIT_X, 2 * node.hw / n.w);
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
      node.x0 = node.x = px(data.nodes[node.i].x);
      node.y0 = node.y = py(data.nodes[node.i].y);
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
      var label = el("text", { "class": "value" });
      valueLayer.appendChild(label);
      var edge = { e: e, g: g, title: title, hit: hit, shaft: shaft, headEnd: headEnd,
                   headStart: headStart, label: label, from: nodes[e.from], to: nodes[e.to],
                   fwd: false, bwd: false,
                   bends: e.points.slice(1, e.points.length - 1).map(function (p) {
                     return [px(p[0]), py(p[1])];
                   }) };
      nodes[e.from].edges.push(edge);
      nodes[e.to].edges.push(edge);
      g.addEventListener("mouseenter", function () { info.textContent = describe(edge, true); });
      g.addEventListener("mouseleave", function () { info.textContent = coneText(); });
      return edge;
    });

    // The categories an arc carries, when the graph has them: its best
    // category with its risk first, then the other columns as they came
    // from R.
    function categories(d) {
      var c = d.categories;
      if (!c) return "";
      var parts = [];
      if ("category" in c) {
        parts.push("category " + c.category + ("category_risk" in c ? ", risk " +
                   Number(c.category_risk).toPrecision(3) : ""));
      }
      for (var k in c) {
        if (k === "category" || k === "category_risk") continue;
        var v = c[k];
        parts.push(k + " " + (typeof v === "number" && v !== Math.round(v) ? fmt(v) : String(v)));
      }
      return parts.length ? " [" + parts.join(", ") + "]" : "";
    }

    function describe(edge, withCategories) {
      var e = edge.e, a = edge.from.name, b = edge.to.name, parts = [];
      if (edge.fwd) parts.push(a + " \u2192 " + b + ": " + fmt(e.fwd.value) + " (\u2265 " +
                               e.fwd.level + ")" + (withCategories ? categories(e.fwd) : ""));
      if (edge.bwd) parts.push(b + " \u2192 " + a + ": " + fmt(e.bwd.value) + " (\u2265 " +
                               e.bwd.level + ")" + (withCategories ? categories(e.bwd) : ""));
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

    // A smooth path along the points: quadratic pieces whose control points
    // are the bend points and which meet halfway between them, so the curve
    // stays within the bends' hull (no loops) and follows the same course as
    // the plot's spline. Returns the path text, the points its two ends aim
    // from and a point near its middle for the value.
    function curve(pts) {
      var k = pts.length, d = "M" + pts[0][0] + "," + pts[0][1];
      if (k === 2) {
        d += "L" + pts[1][0] + "," + pts[1][1];
        return { d: d, start: pts[1], end: pts[0],
                 mid: [(pts[0][0] + pts[1][0]) / 2, (pts[0][1] + pts[1][1]) / 2] };
      }
      for (var i = 1; i < k - 1; i++) {
        var to = i === k - 2 ? pts[k - 1] :
          [(pts[i][0] + pts[i + 1][0]) / 2, (pts[i][1] + pts[i + 1][1]) / 2];
        d += "Q" + pts[i][0] + "," + pts[i][1] + " " + to[0] + "," + to[1];
      }
      var m = Math.floor((k - 1) / 2), mid;
      if (k % 2 === 1) {
        // An odd number of points: the middle bend's piece, at its half.
        var a = m === 1 ? pts[0] : [(pts[m - 1][0] + pts[m][0]) / 2, (pts[m - 1][1] + pts[m][1]) / 2];
        var c = m === k - 2 ? pts[k - 1] : [(pts[m][0] + pts[m + 1][0]) / 2, (pts[m][1] + pts[m + 1][1]) / 2];
        mid = [(a[0] + 2 * pts[m][0] + c[0]) / 4, (a[1] + 2 * pts[m][1] + c[1]) / 4];
      } else {
        mid = [(pts[m][0] + pts[m + 1][0]) / 2, (pts[m][1] + pts[m + 1][1]) / 2];
      }
      return { d: d, start: pts[1], end: pts[k - 2], mid: mid };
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
      edge.label.setAttribute("x", c.mid[0]);
      edge.label.setAttribute("y", c.mid[1]);
    }

    function style(level) {
      var i = data.thresholds.indexOf(level);
      return { colour: data.colours[i], dash: data.dashes[i], width: data.widths[i] };
    }

    // Shows the arcs that reach threshold t: an edge keeps the heads of its
    // directions that reach it, and its shaft the style of the weaker of them.
    function apply(t) {
      threshold = t;
      edges.forEach(function (edge) {
        var e = edge.e;
        edge.fwd = !!e.fwd && e.fwd.level >= t;
        edge.bwd = !!e.bwd && e.bwd.level >= t;
        var heads = edge.fwd && edge.bwd ? "both" : edge.fwd ? "forward" : edge.bwd ? "backward" : "none";
        edge.g.setAttribute("data-heads", heads);
        if (heads === "none") {
          edge.g.style.display = "none";
          edge.label.style.display = "none";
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
        edge.title.textContent = describe(edge, true);
        var values = [];
        if (edge.fwd) values.push(fmt(e.fwd.value));
        if (edge.bwd) values.push("\u2190 " + fmt(e.bwd.value));
        edge.label.textContent = values.join(" ");
        edge.label.style.display = showValues ? "" : "none";
      });
      Array.prototype.forEach.call(bar.querySelectorAll("button"), function (b) {
        b.className = Number(b.getAttribute("data-threshold")) === t ? "active" : "";
      });
      svg.setAttribute("data-threshold", String(t));
      if (coneOf) cone(coneOf.name);
    }

    edges.forEach(route);

    // The view: a translation and a scale of the drawing inside the svg,
    // which fills its box in the page.
    var k = 1, tx = 0, ty = 0;
    function setView() {
      view.setAttribute("transform", "translate(" + tx + "," + ty + ") scale(" + k + ")");
      svg.setAttribute("data-scale", String(k));
    }
    function size() {
      var r = svg.getBoundingClientRect();
      return [Math.max(1, Math.round(r.width)), Math.max(1, Math.round(r.height))];
    }
    // Fits the whole drawing in the view, enlarging a small one at most twice.
    function fit() {
      var b = view.getBBox(), s = size(), m = 16;
      if (!(b.width > 0 && b.height > 0)) { k = 1; tx = 0; ty = 0; setView(); return; }
      k = Math.min((s[0] - 2 * m) / b.width, (s[1] - 2 * m) / b.height, MAX_FIT);
      if (!(k > 0)) k = 1;
      tx = (s[0] - k * b.width) / 2 - k * b.x;
      ty = (s[1] - k * b.height) / 2 - k * b.y;
      setView();
    }
    // Zooms by a factor around a point of the svg's box.
    function zoom(factor, at) {
      var s = size();
      at = at || [s[0] / 2, s[1] / 2];
      var nk = Math.max(0.02, Math.min(40, k * factor));
      tx = at[0] - (at[0] - tx) * nk / k;
      ty = at[1] - (at[1] - ty) * nk / k;
      k = nk;
      setView();
    }
    function local(evt) {
      var r = svg.getBoundingClientRect();
      return [evt.clientX - r.left, evt.clientY - r.top];
    }
    svg.addEventListener("wheel", function (evt) {
      evt.preventDefault();
      var d = evt.deltaY * (evt.deltaMode === 1 ? 16 : evt.deltaMode === 2 ? 400 : 1);
      zoom(Math.exp(-d * 0.0015), local(evt));
    }, { passive: false });

    // Dragged positions live in the page's fragment (pos=node:x,y;...), so a
    // reload, a bookmark or a shared link shows the same drawing.
    function savePositions() {
      var moved = nodes.filter(function (n) { return n.x !== n.x0 || n.y !== n.y0; });
      writeHash({ pos: moved.length ? moved.map(function (n) {
        return n.i + ":" + n.x + "," + n.y;
      }).join(";") : null });
    }
    function loadPositions() {
      var text = readHash().pos || "";
      nodes.forEach(function (n) { n.x = n.x0; n.y = n.y0; });
      text.split(";").forEach(function (p) {
        var m = /^(\d+):(-?[0-9.]+),(-?[0-9.]+)$/.exec(p);
        if (!m || !nodes[Number(m[1])]) return;
        var n = nodes[Number(m[1])], x = Number(m[2]), y = Number(m[3]);
        if (isFinite(x) && isFinite(y)) { n.x = x; n.y = y; }
      });
      nodes.forEach(place);
      edges.forEach(route);
    }

    // The cone of a node: the nodes from which a path of shown arcs leads to
    // it (they imply it) and those it leads to (it implies them), each with
    // the value of its strongest path, the largest product of arc values
    // along a path (Dijkstra's search; products only fall along a path).
    function strongest(start, forward) {
      var best = {}, done = {};
      best[start.i] = 1;
      for (;;) {
        var n = null;
        for (var k in best) {
          if (!done[k] && (n === null || best[k] > best[n.i])) n = nodes[k];
        }
        if (n === null) break;
        done[n.i] = true;
        n.edges.forEach(function (edge) {
          var next = null, value = 0;
          if (edge.from === n && (forward ? edge.fwd : edge.bwd)) {
            next = edge.to;
            value = forward ? edge.e.fwd.value : edge.e.bwd.value;
          } else if (edge.to === n && (forward ? edge.bwd : edge.fwd)) {
            next = edge.from;
            value = forward ? edge.e.bwd.value : edge.e.fwd.value;
          }
          if (next && !done[next.i] && !(best[next.i] >= best[n.i] * value)) {
            best[next.i] = best[n.i] * value;
          }
        });
      }
      delete best[start.i];
      return best;
    }
    function coneText() {
      if (!coneOf) return "";
      return "Cone of " + coneOf.name + ": implied by " + coneOf.up + ", implies " + coneOf.down +
        " (click the background to clear)";
    }
    function cone(name) {
      var node = null;
      nodes.forEach(function (n) { if (n.name === name) node = n; });
      nodes.forEach(function (n) { n.g.classList.remove("cone-root", "cone-up", "cone-down", "dim"); });
      edges.forEach(function (e) { e.g.classList.remove("cone", "dim"); e.label.classList.remove("dim"); });
      if (!node) {
        coneOf = null;
        svg.removeAttribute("data-cone");
        info.textContent = "";
        return null;
      }
      var toIt = strongest(node, false), fromIt = strongest(node, true);
      // A node on a cycle through the node stands on the side of its
      // stronger path, below when both are equal.
      var up = {}, down = {};
      nodes.forEach(function (n) {
        if (n === node) return;
        if (n.i in toIt && !(n.i in fromIt && fromIt[n.i] >= toIt[n.i])) up[n.i] = true;
        else if (n.i in fromIt) down[n.i] = true;
      });
      nodes.forEach(function (n) {
        if (n === node) n.g.classList.add("cone-root");
        else if (up[n.i]) n.g.classList.add("cone-up");
        else if (down[n.i]) n.g.classList.add("cone-down");
        else n.g.classList.add("dim");
      });
      // An arc lies in the cone when both its ends lie on one side of it,
      // the node itself being on both.
      function side(a, b, reached) {
        return (a === node || a.i in reached) && (b === node || b.i in reached);
      }
      function inCone(a, b) { return side(a, b, toIt) || side(a, b, fromIt); }
      edges.forEach(function (e) {
        var on = (e.fwd && inCone(e.from, e.to)) || (e.bwd && inCone(e.to, e.from));
        e.g.classList.add(on ? "cone" : "dim");
        if (!on) e.label.classList.add("dim");
      });
      coneOf = { name: node.name, up: Object.keys(up).length, down: Object.keys(down).length };
      svg.setAttribute("data-cone", node.name);
      info.textContent = coneText();
      return { up: Object.keys(up).map(function (i) { return nodes[i].name; }),
               down: Object.keys(down).map(function (i) { return nodes[i].name; }) };
    }

    // Pointer: a node dragged moves with the ends of its arcs (bend points
    // stay), a node clicked shows its cone, the background dragged pans the
    // view and clicked clears the cone.
    var drag = null;
    function point(evt) {
      var p = svg.createSVGPoint();
      p.x = evt.clientX;
      p.y = evt.clientY;
      return p.matrixTransform(view.getScreenCTM().inverse());
    }
    nodes.forEach(function (node) {
      node.g.addEventListener("pointerdown", function (evt) {
        var p = point(evt);
        drag = { node: node, dx: node.x - p.x, dy: node.y - p.y, cx: evt.clientX,
                 cy: evt.clientY, moved: false };
        node.g.classList.add("dragging");
        // Capture keeps the node under a fast pointer; a pointer the browser
        // does not track (a synthetic event) just goes without it.
        try { node.g.setPointerCapture(evt.pointerId); } catch (e) { /* no capture */ }
        evt.preventDefault();
        evt.stopPropagation();
      });
      node.g.addEventListener("mouseenter", function () {
        if (coneOf) return;
        edges.forEach(function (e) {
          if (e.from !== node && e.to !== node) e.g.classList.add("dim");
        });
      });
      node.g.addEventListener("mouseleave", function () {
        if (coneOf) return;
        edges.forEach(function (e) { e.g.classList.remove("dim"); });
      });
    });
    svg.addEventListener("pointerdown", function (evt) {
      if (drag) return;
      drag = { pan: true, tx: tx, ty: ty, cx: evt.clientX, cy: evt.clientY, moved: false };
      svg.classList.add("panning");
      try { svg.setPointerCapture(evt.pointerId); } catch (e) { /* no capture */ }
    });
    svg.addEventListener("pointermove", function (evt) {
      if (!drag) return;
      if (Math.abs(evt.clientX - drag.cx) + Math.abs(evt.clientY - drag.cy) > 2) drag.moved = true;
      if (drag.pan) {
        tx = drag.tx + evt.clientX - drag.cx;
        ty = drag.ty + evt.clientY - drag.cy;
        setView();
        return;
      }
      var p = point(evt), node = drag.node;
      node.x = p.x + drag.dx;
      node.y = p.y + drag.dy;
      place(node);
      node.edges.forEach(route);
    });
    function release() {
      if (!drag) return;
      var d = drag;
      drag = null;
      svg.classList.remove("panning");
      if (d.pan) {
        if (!d.moved) cone(null);
        return;
      }
      d.node.g.classList.remove("dragging");
      if (d.moved) {
        // Kept to a tenth of a pixel, as the fragment keeps it.
        d.node.x = Math.round(d.node.x * 10) / 10;
        d.node.y = Math.round(d.node.y * 10) / 10;
        place(d.node);
        d.node.edges.forEach(route);
        savePositions();
      }
      else cone(coneOf && coneOf.name === d.node.name ? null : d.node.name);
    }
    svg.addEventListener("pointerup", release);
    svg.addEventListener("pointercancel", release);

    // The current view as a standalone SVG document: the drawing as it is on
    // screen (threshold, positions, zoom, values, cone), with its style.
    function exportSVG() {
      var s = size();
      var copy = svg.cloneNode(true);
      copy.setAttribute("xmlns", NS);
      copy.setAttribute("width", s[0]);
      copy.setAttribute("height", s[1]);
      copy.setAttribute("viewBox", "0 0 " + s[0] + " " + s[1]);
      copy.removeAttribute("id");
      Array.prototype.forEach.call(copy.querySelectorAll("[style*='display: none']"), function (e) {
        e.parentNode.removeChild(e);
      });
      var css = document.getElementById("graph-style");
      var st = el("style", {});
      st.textContent = css ? css.textContent : "";
      copy.insertBefore(st, copy.firstChild);
      var bg = el("rect", { x: 0, y: 0, width: s[0], height: s[1], fill: "#ffffff" });
      copy.insertBefore(bg, st.nextSibling);
      // Control characters a name may hold are not allowed in XML: they
      // become U+FFFD, so that the file always parses.
      return new XMLSerializer().serializeToString(copy)
        .replace(/[\u0000-\u0008\u000B\u000C\u000E-\u001F\uFFFE\uFFFF]/g, "\uFFFD");
    }
    // The same view as a PNG of the view's size, handed to done as a data URL.
    function exportPNG(done) {
      var s = size(), text = exportSVG();
      var img = new Image();
      img.onload = function () {
        var canvas = document.createElement("canvas");
        canvas.width = s[0];
        canvas.height = s[1];
        var ctx = canvas.getContext("2d");
        ctx.fillStyle = "#ffffff";
        ctx.fillRect(0, 0, s[0], s[1]);
        ctx.drawImage(img, 0, 0, s[0], s[1]);
        done(canvas.toDataURL("image/png"));
      };
      img.onerror = function () { done(null); };
      img.src = "data:image/svg+xml;charset=utf-8," + encodeURIComponent(text);
    }

    function setValues(on) {
      showValues = !!on;
      svg.setAttribute("data-values", showValues ? "all" : "hover");
      edges.forEach(function (e) {
        e.label.style.display = showValues && (e.fwd || e.bwd) ? "" : "none";
      });
    }

    // The bar: one button per threshold (the fragment's threshold=0.95
    // chooses the first shown, and a click writes it back), then the view's
    // controls.
    data.thresholds.forEach(function (t, i) {
      var b = html("button", { "data-threshold": String(t), type: "button" });
      var sw = html("span", { "class": "swatch" });
      sw.style.borderTopStyle = data.dashes[i] === "none" ? "solid" : "dashed";
      sw.style.borderTopColor = data.colours[i];
      b.appendChild(sw);
      b.appendChild(document.createTextNode("\u2265 " + t));
      b.addEventListener("click", function () {
        apply(t);
        writeHash({ threshold: String(t) });
      });
      bar.appendChild(b);
    });
    function control(label, name, title, act) {
      var b = html("button", { type: "button", "class": name, title: title }, label);
      b.addEventListener("click", act);
      controls.appendChild(b);
      return b;
    }
    var valuesBox = html("input", { type: "checkbox", "class": "show-values" });
    var valuesLabel = html("label", { title: "Write the value of every arc shown" });
    valuesLabel.appendChild(valuesBox);
    valuesLabel.appendChild(document.createTextNode(" every value"));
    valuesBox.addEventListener("change", function () { setValues(valuesBox.checked); });
    controls.appendChild(valuesLabel);
    control("\u2212", "zoom-out", "Zoom out", function () { zoom(1 / 1.25); });
    control("+", "zoom-in", "Zoom in", function () { zoom(1.25); });
    control("Fit", "fit", "Fit the drawing to the window", fit);
    control("Reset", "reset", "Put the nodes back where the layout placed them", function () {
      nodes.forEach(function (n) { n.x = n.x0; n.y = n.y0; place(n); });
      edges.forEach(route);
      savePositions();
      fit();
    });
    control("SVG", "export-svg", "Save the current view as SVG", function () {
      var url = URL.createObjectURL(new Blob([exportSVG()], { type: "image/svg+xml" }));
      download("implicative-graph.svg", url);
      setTimeout(function () { URL.revokeObjectURL(url); }, 1000);
    });
    control("PNG", "export-png", "Save the current view as PNG", function () {
      exportPNG(function (url) { if (url) download("implicative-graph.png", url); });
    });

    function fromFragment() {
      var t = Number(readHash().threshold);
      return data.thresholds.indexOf(t) >= 0 ? t : data.initial;
    }
    loadPositions();
    apply(fromFragment());
    setValues(false);
    fit();
    window.addEventListener("hashchange", function () { loadPositions(); apply(fromFragment()); });
    window.addEventListener("resize", fit);

    return { svg: svg, fit: fit, zoom: zoom, cone: cone, apply: apply, setValues: setValues,
             exportSVG: exportSVG, exportPNG: exportPNG,
             view: function () { return { k: k, tx: tx, ty: ty, size: size() }; } };
  };
})();
