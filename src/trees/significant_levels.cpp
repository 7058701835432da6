#include "trees/significant_levels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ios>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

// Sort key of an index value: the order of the unsigned keys is the order of
// the doubles, -0 and +0 share a key and every NaN gets the largest key.
std::uint64_t ValueKey(double value) {
  if (std::isnan(value)) return ~std::uint64_t{0};
  if (value == 0) value = 0;
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return (bits >> 63) ? ~bits : bits | (std::uint64_t{1} << 63);
}

// One ordered pair in the sort: value key, the combined weight ranks of its
// two variables, and its identifier first * n + second.
struct SortItem {
  std::uint64_t value_key;
  std::uint32_t rank_key;
  std::uint32_t id;
};

// Stable LSD radix sort by (value_key, rank_key) in 16-bit digits; a digit
// that all items share costs one counting pass and no move.
void RadixSort(std::vector<SortItem>& items) {
  std::vector<SortItem> buffer(items.size());
  std::vector<std::size_t> count(65537);
  auto pass = [&](auto digit_of) {
    std::fill(count.begin(), count.end(), 0);
    for (const SortItem& x : items) ++count[digit_of(x) + 1];
    for (std::size_t d = 0; d < 65536; ++d)
      if (count[d + 1] == items.size()) return;
    for (std::size_t d = 1; d <= 65536; ++d) count[d] += count[d - 1];
    for (const SortItem& x : items) buffer[count[digit_of(x)]++] = x;
    items.swap(buffer);
  };
  pass([](const SortItem& x) { return x.rank_key & 0xffff; });
  pass([](const SortItem& x) { return x.rank_key >> 16; });
  for (int shift = 0; shift < 64; shift += 16)
    pass([shift](const SortItem& x) { return (x.value_key >> shift) & 0xffff; });
}

// Counts over positions 0..size-1 with prefix sums: a count per position and
// a Fenwick tree over blocks of 64 positions, small enough to stay in cache.
class BlockCounts {
 public:
  explicit BlockCounts(std::size_t size) : count_(size, 0), tree_(size / 64 + 2, 0) {}
  void Add(std::size_t position) {
    ++count_[position];
    for (std::size_t i = position / 64 + 1; i < tree_.size(); i += i & (~i + 1)) ++tree_[i];
  }
  // Sum of the counts strictly below end.
  std::int64_t Prefix(std::size_t end) const {
    std::int64_t sum = 0;
    for (std::size_t i = end / 64; i > 0; i -= i & (~i + 1)) sum += tree_[i];
    for (std::size_t p = end & ~std::size_t{63}; p < end; ++p) sum += count_[p];
    return sum;
  }

 private:
  std::vector<std::uint32_t> count_;
  std::vector<std::uint32_t> tree_;
};

// Dense ranks of the weights, heaviest first; equal weights share a rank and
// every NaN weight gets the rank after the last number.
std::vector<std::int32_t> WeightRanks(const std::vector<double>& weights, int n,
                                      std::int32_t* nan_rank) {
  std::vector<double> distinct;
  for (int v = 0; v < n; ++v)
    if (!std::isnan(weights[v])) distinct.push_back(weights[v]);
  std::sort(distinct.begin(), distinct.end(), [](double a, double b) { return a > b; });
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  *nan_rank = static_cast<std::int32_t>(distinct.size());
  std::vector<std::int32_t> rank(n);
  for (int v = 0; v < n; ++v) {
    if (std::isnan(weights[v])) {
      rank[v] = *nan_rank;
    } else {
      auto it = std::lower_bound(distinct.begin(), distinct.end(), weights[v],
                                 [](double a, double b) { return a > b; });
      rank[v] = static_cast<std::int32_t>(it - distinct.begin());
    }
  }
  return rank;
}

void CheckInputs(const std::vector<std::vector<double>>& index, int n,
                 const std::vector<double>& weights, int L, const std::vector<int>& variable_left,
                 const std::vector<int>& level_size,
                 const std::vector<std::vector<int>>& class_members,
                 const std::vector<int>& level_significance) {
  auto fail = [](const std::string& what) {
    throw std::invalid_argument("significant levels: " + what);
  };
  if (n < 0 || L < 0) fail("negative number of variables or levels");
  if (static_cast<double>(n) * (n - 1) >= std::numeric_limits<std::int32_t>::max())
    fail("too many variables");
  if (index.size() < static_cast<std::size_t>(n)) fail("index has fewer than n rows");
  for (int i = 0; i < n; ++i)
    if (index[i].size() < static_cast<std::size_t>(n)) fail("index has a row shorter than n");
  if (weights.size() < static_cast<std::size_t>(n)) fail("fewer weights than variables");
  const std::size_t levels = static_cast<std::size_t>(L);
  if (variable_left.size() < levels || level_size.size() < levels ||
      level_significance.size() < levels)
    fail("a per-level vector is shorter than the number of levels");
  std::vector<int> seen(static_cast<std::size_t>(n), 0);  // last level that listed a variable
  for (int l = 0; l < L; ++l) {
    const int c = variable_left[l];
    if (c < 0 || static_cast<std::size_t>(c) >= class_members.size())
      fail("level " + std::to_string(l + 1) + " names no member list");
    const int s = level_size[l];
    if (s < 0 || static_cast<std::size_t>(s) >= class_members[c].size())
      fail("level " + std::to_string(l + 1) + " is larger than its member list");
    for (int a = 1; a <= s; ++a) {
      const int m = class_members[c][a];
      if (m < 0 || m >= n)
        fail("level " + std::to_string(l + 1) + " has a member outside the variables");
      if (seen[m] == l + 1) fail("level " + std::to_string(l + 1) + " repeats a member");
      seen[m] = l + 1;
    }
  }
}

// The pairs of one tree in pair order, with for each the start of the pairs
// that strictly precede it: those are exactly the positions below its start,
// because NaN values sort last and a NaN weight is placed after the numbers of
// its run (and so precedes nothing there). Joining pairs one at a time keeps G
// up to date.
class JoinedPairs {
 public:
  // With keep_order the identifier of the pair at every position is kept, for
  // printing joined pairs in pair order.
  JoinedPairs(const std::vector<std::vector<double>>& index, int n,
              const std::vector<double>& weights, bool keep_order)
      : index_(index), n_(n), N_(static_cast<std::size_t>(n) * (n > 0 ? n - 1 : 0)) {
    std::int32_t nan_rank = 0;
    const std::vector<std::int32_t> rank = WeightRanks(weights, n, &nan_rank);
    const std::uint32_t ranks = static_cast<std::uint32_t>(nan_rank) + 1;
    std::vector<SortItem> items;
    items.reserve(N_);
    // Generated in (first, second) order, which the stable sort keeps among
    // exact ties.
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        if (i != j)
          items.push_back(SortItem{
              ValueKey(index[i][j]),
              static_cast<std::uint32_t>(rank[i]) * ranks + static_cast<std::uint32_t>(rank[j]),
              static_cast<std::uint32_t>(i * n + j)});
    RadixSort(items);

    slot_.assign(static_cast<std::size_t>(n) * n, Slot{0, 0});
    if (keep_order) id_at_.resize(N_);
    const std::uint64_t nan_key = ~std::uint64_t{0};
    const std::uint32_t nan = static_cast<std::uint32_t>(nan_rank);
    std::size_t value_start = 0, first_start = 0, second_start = 0;
    for (std::size_t p = 0; p < N_; ++p) {
      const SortItem& x = items[p];
      if (keep_order) id_at_[p] = static_cast<std::int32_t>(x.id);
      Slot& slot = slot_[x.id];
      slot.position = static_cast<std::int32_t>(p);
      if (x.value_key == nan_key) continue;  // precedes nothing, is preceded by nothing
      const std::uint32_t first_rank = x.rank_key / ranks, second_rank = x.rank_key % ranks;
      const SortItem* before = p > 0 ? &items[p - 1] : nullptr;
      if (!before || before->value_key != x.value_key) {
        value_start = first_start = second_start = p;
      } else if (before->rank_key / ranks != first_rank) {
        first_start = second_start = p;
      } else if (before->rank_key != x.rank_key) {
        second_start = p;
      }
      const std::size_t start = first_rank == nan    ? value_start
                                : second_rank == nan ? first_start
                                                     : second_start;
      slot.start = static_cast<std::int32_t>(start);
    }
    joined_.assign(N_ / 64 + 1, 0);
    joined_at_.reset(new BlockCounts(N_));
    starts_.reset(new BlockCounts(N_));
  }

  std::int64_t pair_count() const { return static_cast<std::int64_t>(N_); }
  std::int64_t joined() const { return joined_count_; }
  std::int64_t G() const { return G_; }
  int first_at(std::int32_t position) const { return id_at_[position] / n_; }
  int second_at(std::int32_t position) const { return id_at_[position] % n_; }
  double value_at(std::int32_t position) const {
    return index_[first_at(position)][second_at(position)];
  }

  // Joins the ordered pair (a, b) unless it is already joined. Returns its
  // position in pair order when it was new, -1 otherwise.
  std::int32_t Join(int a, int b) {
    const Slot slot = slot_[static_cast<std::size_t>(a) * n_ + b];
    const std::size_t p = static_cast<std::size_t>(slot.position);
    std::uint64_t& word = joined_[p / 64];
    const std::uint64_t bit = std::uint64_t{1} << (p % 64);
    if (word & bit) return -1;
    const std::size_t start = static_cast<std::size_t>(slot.start);
    // Outside pairs that precede the new one, minus the joined pairs that the
    // new one preceded while it was outside.
    const std::int64_t outside_before =
        static_cast<std::int64_t>(start) - joined_at_->Prefix(start);
    const std::int64_t preceded = joined_count_ - starts_->Prefix(p + 1);
    G_ += outside_before - preceded;
    word |= bit;
    joined_at_->Add(p);
    starts_->Add(start);
    ++joined_count_;
    return slot.position;
  }

 private:
  struct Slot {
    std::int32_t position;  // in pair order
    std::int32_t start;     // the pairs before this position precede it
  };
  const std::vector<std::vector<double>>& index_;
  int n_;
  std::size_t N_;
  std::vector<Slot> slot_;                  // by first * n + second
  std::vector<std::int32_t> id_at_;         // by position, only with keep_order
  std::vector<std::uint64_t> joined_;       // bit per position
  std::unique_ptr<BlockCounts> joined_at_;  // positions of the joined pairs
  std::unique_ptr<BlockCounts> starts_;     // starts of the joined pairs
  std::int64_t joined_count_ = 0;
  std::int64_t G_ = 0;
};

// Joins the pairs of the class formed at level l that are not joined yet and
// returns their positions. A class formed from two earlier parts A and B only
// brings the pairs across them (and, under a mark of 10, the reverse
// orientations still missing inside the parts); when the member lists do not
// show that structure every pair of the class is tried.
class LevelWalker {
 public:
  LevelWalker(int n, const std::vector<std::vector<int>>& class_members)
      : members_(class_members),
        last_size_(class_members.size(), 1),
        both_ways_(class_members.size(), 1) {
    (void)n;
  }

  void JoinLevel(JoinedPairs& pairs, int c, int s, bool both, std::vector<std::int32_t>& added) {
    const std::vector<int>& m = members_[c];
    auto join = [&](int x, int y) {
      const std::int32_t p = pairs.Join(x, y);
      if (p >= 0) added.push_back(p);
    };
    const int size_a = last_size_[c];
    const int b = size_a + 1 <= s ? m[size_a + 1] : -1;
    bool parts_known = size_a < s && b >= 0 && static_cast<std::size_t>(b) < members_.size();
    int size_b = 0;
    if (parts_known) {
      size_b = last_size_[b];
      parts_known = size_a + size_b == s;
      for (int k = 1; parts_known && k <= size_b && size_b > 1; ++k)
        parts_known =
            static_cast<std::size_t>(k) < members_[b].size() && members_[b][k] == m[size_a + k];
    }
    if (!parts_known) {
      for (int x = 1; x <= s; ++x)
        for (int y = x + 1; y <= s; ++y) {
          join(m[x], m[y]);
          if (both) join(m[y], m[x]);
        }
    } else {
      if (both) {
        // Reverse orientations inside a part that was joined one way only.
        if (!both_ways_[c])
          for (int x = 1; x <= size_a; ++x)
            for (int y = x + 1; y <= size_a; ++y) join(m[y], m[x]);
        if (!both_ways_[b])
          for (int x = size_a + 1; x <= s; ++x)
            for (int y = x + 1; y <= s; ++y) join(m[y], m[x]);
      }
      for (int x = 1; x <= size_a; ++x)
        for (int y = size_a + 1; y <= s; ++y) {
          join(m[x], m[y]);
          if (both) join(m[y], m[x]);
        }
    }
    last_size_[c] = s;
    both_ways_[c] = both ? 1 : 0;
  }

 private:
  const std::vector<std::vector<int>>& members_;
  std::vector<int> last_size_;
  std::vector<unsigned char> both_ways_;
};

// Restores the stream's formatting on every exit path.
class DefaultFormat {
 public:
  explicit DefaultFormat(std::ostream& out)
      : out_(out), flags_(out.flags()), precision_(out.precision()) {
    out_.flags(std::ios_base::fmtflags(std::ios_base::dec | std::ios_base::skipws));
    out_.precision(6);
  }
  ~DefaultFormat() {
    out_.flags(flags_);
    out_.precision(precision_);
  }

 private:
  std::ostream& out_;
  std::ios_base::fmtflags flags_;
  std::streamsize precision_;
};

// Walks levels 0..L-1; report, when given, receives each level's sorted
// joined pairs before its statistics are stored.
template <typename Report>
LevelStatistics Compute(const std::vector<std::vector<double>>& index, int n,
                        const std::vector<double>& weights, int L,
                        const std::vector<int>& variable_left, const std::vector<int>& level_size,
                        const std::vector<std::vector<int>>& class_members,
                        const std::vector<int>& level_significance, bool keep_order,
                        Report report) {
  CheckInputs(index, n, weights, L, variable_left, level_size, class_members, level_significance);
  LevelStatistics stats;
  if (L == 0) return stats;
  JoinedPairs pairs(index, n, weights, keep_order);
  LevelWalker walker(n, class_members);
  const std::int64_t N = pairs.pair_count();
  stats.pair_count = N;
  std::vector<std::int32_t> added;
  for (int l = 0; l < L; ++l) {
    added.clear();
    walker.JoinLevel(pairs, variable_left[l], level_size[l], level_significance[l] >= 10, added);
    const std::int64_t r = pairs.joined();
    const double spread = static_cast<double>(r) * static_cast<double>(N - r);
    const double S = (static_cast<double>(pairs.G()) - spread / 2) /
                     std::sqrt(static_cast<double>(N + 1) * spread / 12);
    stats.G.push_back(pairs.G());
    stats.r.push_back(r);
    stats.S.push_back(S);
    stats.V.push_back(l == 0 ? S : S - stats.S[l - 1]);
    report(l, pairs, added, stats);
  }
  return stats;
}

}  // namespace

LevelStatistics LevelStatisticsOf(const std::vector<std::vector<double>>& index, int n,
                                  const std::vector<double>& weights, int L,
                                  const std::vector<int>& variable_left,
                                  const std::vector<int>& level_size,
                                  const std::vector<std::vector<int>>& class_members,
                                  const std::vector<int>& level_significance) {
  return Compute(
      index, n, weights, L, variable_left, level_size, class_members, level_significance, false,
      [](int, const JoinedPairs&, std::vector<std::int32_t>&, const LevelStatistics&) {});
}

std::vector<int> SignificantLevelsOf(const std::vector<double>& V) {
  std::vector<int> levels;
  const int L = static_cast<int>(V.size());
  if (L == 1) {
    if (V[0] > 0) levels.push_back(0);
    return levels;
  }
  for (int l = 0; l < L; ++l) {
    bool significant;
    if (l == 0)
      significant = V[0] > V[1];
    else if (l == L - 1)
      significant = V[l] > V[l - 1];
    else
      significant = V[l] >= V[l - 1] && V[l] >= V[l + 1];
    if (significant) levels.push_back(l);
  }
  return levels;
}

int MostSignificantLevelOf(const std::vector<double>& V) {
  double best = 0.0;
  int level = 0;
  for (std::size_t l = 0; l < V.size(); ++l)
    if (V[l] > best) {
      best = V[l];
      level = static_cast<int>(l);
    }
  return level;
}

void SignificantLevel(const std::vector<std::vector<double>>& index, int n,
                      const std::vector<double>& weights, int L,
                      const std::vector<int>& variable_left, const std::vector<int>& variable_right,
                      const std::vector<int>& level_size,
                      const std::vector<std::vector<int>>& class_members,
                      std::vector<int>& level_significance, bool verbose, std::ostream& out) {
  (void)variable_right;
  LevelStatistics stats;
  if (!verbose) {
    stats = LevelStatisticsOf(index, n, weights, L, variable_left, level_size, class_members,
                              level_significance);
  } else {
    // The joined pairs in pair order, kept sorted by merging each level's new
    // ones in: the report costs about what printing it costs.
    std::vector<std::int32_t> sorted;
    std::unique_ptr<DefaultFormat> format;
    stats = Compute(
        index, n, weights, L, variable_left, level_size, class_members, level_significance, true,
        [&](int l, const JoinedPairs& pairs, std::vector<std::int32_t>& added,
            const LevelStatistics& s) {
          if (!format) format.reset(new DefaultFormat(out));
          std::sort(added.begin(), added.end());
          const std::size_t old_size = sorted.size();
          sorted.insert(sorted.end(), added.begin(), added.end());
          std::inplace_merge(sorted.begin(), sorted.begin() + old_size, sorted.end());
          out << std::endl
              << " Level " << l + 1 << " : "
              << "size list pairs " << s.pair_count << std::endl;
          for (std::size_t k = 0; k < sorted.size(); ++k) {
            if (k % 11 == 10) out << std::endl;
            out << "c(" << pairs.first_at(sorted[k]) + 1 << "," << pairs.second_at(sorted[k]) + 1
                << ")=" << pairs.value_at(sorted[k]) << " ";
          }
          out << "    G-SR=" << s.G[l] << "  S=" << s.S[l] << "  V=" << s.V[l];
        });
  }
  const std::vector<int> significant = SignificantLevelsOf(stats.V);
  for (int l : significant) level_significance[l] += 1;
  if (!verbose) return;
  DefaultFormat format(out);
  out << "Most significant level " << MostSignificantLevelOf(stats.V) + 1 << std::endl;
  for (int l : significant) out << "Significant level " << l + 1 << std::endl;
}
