#include "graph/implied_arcs.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <tuple>

namespace tavex_graph {

namespace {

using Word = std::uint64_t;

// An n x n table of bits, one row of words per node.
class BitTable {
 public:
  explicit BitTable(int n) : words_((static_cast<std::size_t>(n) + 63) / 64), bits_(static_cast<std::size_t>(n) * words_, 0) {}
  std::size_t words() const { return words_; }
  Word* row(int i) { return bits_.data() + static_cast<std::size_t>(i) * words_; }
  const Word* row(int i) const { return bits_.data() + static_cast<std::size_t>(i) * words_; }
  bool test(int i, int j) const { return (row(i)[j / 64] >> (j % 64)) & 1; }
  void set(int i, int j) { row(i)[j / 64] |= Word{1} << (j % 64); }
  void reset(int i, int j) { row(i)[j / 64] &= ~(Word{1} << (j % 64)); }

 private:
  std::size_t words_;
  std::vector<Word> bits_;
};

// The nodes reached from i by a path of at least one arc, row i of the
// result (i itself when i lies on a cycle), from the arcs by rows: Warshall's
// closure over bit rows.
void reachability(const BitTable& out, BitTable& reach, int n, const tavex::HostHooks* hooks) {
  const std::size_t words = out.words();
  std::copy(out.row(0), out.row(0) + static_cast<std::size_t>(n) * words, reach.row(0));
  for (int k = 0; k < n; ++k) {
    if (k % 64 == 63) tavex::CheckHost(hooks);
    const Word* via = reach.row(k);
    const Word bit = Word{1} << (k % 64);
    const std::size_t at = static_cast<std::size_t>(k / 64);
    for (int i = 0; i < n; ++i) {
      Word* r = reach.row(i);
      if (r[at] & bit)
        for (std::size_t w = 0; w < words; ++w) r[w] |= via[w];
    }
  }
}

void transpose(const BitTable& a, BitTable& t, int n) {
  std::fill(t.row(0), t.row(0) + static_cast<std::size_t>(n) * t.words(), Word{0});
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      if (a.test(i, j)) t.set(j, i);
}

// A path of at least one arc from u to v: a breadth-first search over rows.
bool reaches(const BitTable& out, int u, int v, std::vector<Word>& seen,
             std::vector<Word>& frontier, std::vector<Word>& next) {
  const std::size_t words = out.words();
  std::copy(out.row(u), out.row(u) + words, seen.begin());
  std::copy(seen.begin(), seen.end(), frontier.begin());
  for (;;) {
    if ((seen[static_cast<std::size_t>(v / 64)] >> (v % 64)) & 1) return true;
    std::fill(next.begin(), next.end(), Word{0});
    bool any = false;
    for (std::size_t w = 0; w < words; ++w) {
      for (Word f = frontier[w]; f != 0; f &= f - 1) {
        const int node = static_cast<int>(w * 64) + __builtin_ctzll(f);
        const Word* r = out.row(node);
        for (std::size_t x = 0; x < words; ++x) next[x] |= r[x];
      }
    }
    for (std::size_t w = 0; w < words; ++w) {
      next[w] &= ~seen[w];
      seen[w] |= next[w];
      any = any || next[w] != 0;
    }
    if (!any) return false;
    std::swap(frontier, next);
  }
}

}  // namespace

std::vector<char> implied_arcs(int n, const std::vector<int>& from, const std::vector<int>& to,
                               const std::vector<double>& value, const std::vector<int>& rank,
                               const tavex::HostHooks* hooks) {
  const std::size_t m = from.size();
  std::vector<char> hidden(m, 0);
  if (m == 0 || n <= 0) return hidden;
  BitTable out(n), in(n), reach(n), reach_in(n);
  const std::size_t words = out.words();
  std::vector<Word> leads(words), seen(words), frontier(words), next(words);

  // Arcs by rank, and within a rank by value, tail and head.
  std::vector<std::size_t> order(m);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return std::tie(rank[a], value[a], from[a], to[a]) < std::tie(rank[b], value[b], from[b], to[b]);
  });
  std::size_t done = 0;
  for (std::size_t first = 0; first < m;) {
    std::size_t last = first;
    while (last < m && rank[order[last]] == rank[order[first]]) ++last;
    for (std::size_t i = first; i < last; ++i) {
      out.set(from[order[i]], to[order[i]]);
      in.set(to[order[i]], from[order[i]]);
    }
    // Hiding an arc that a path bypasses leaves reachability as it was, so
    // one table serves the whole rank.
    reachability(out, reach, n, hooks);
    transpose(reach, reach_in, n);
    for (std::size_t i = first; i < last; ++i) {
      if (++done % 256 == 0) tavex::CheckHost(hooks);
      const std::size_t k = order[i];
      const int u = from[k], v = to[k];
      // Successors of u other than v that reach v.
      const Word* succ = out.row(u);
      const Word* to_v = reach_in.row(v);
      bool any = false;
      for (std::size_t w = 0; w < words; ++w) {
        leads[w] = succ[w] & to_v[w];
        if (w == static_cast<std::size_t>(v / 64)) leads[w] &= ~(Word{1} << (v % 64));
        any = any || leads[w] != 0;
      }
      if (!any) continue;
      // A successor that cannot come back to u reaches v without this arc,
      // and so does one with an arc of its own to v.
      const Word* to_u = reach_in.row(u);
      const Word* into_v = in.row(v);
      bool bypass = false;
      for (std::size_t w = 0; w < words && !bypass; ++w)
        bypass = (leads[w] & (~to_u[w] | into_v[w])) != 0;
      out.reset(u, v);
      in.reset(v, u);
      if (bypass) {
        hidden[k] = 1;
        continue;
      }
      // Two arcs through a third node other than u, else a search.
      bool found = false;
      for (std::size_t w = 0; w < words && !found; ++w) {
        for (Word f = leads[w]; f != 0 && !found; f &= f - 1) {
          const Word* r = out.row(static_cast<int>(w * 64) + __builtin_ctzll(f));
          for (std::size_t x = 0; x < words; ++x)
            if (r[x] & into_v[x]) {
              found = true;
              break;
            }
        }
      }
      if (!found) found = reaches(out, u, v, seen, frontier, next);
      if (found) {
        hidden[k] = 1;
      } else {
        out.set(u, v);
        in.set(v, u);
      }
    }
    first = last;
  }
  return hidden;
}

}  // namespace tavex_graph
