#include "trees/significant_levels.h"

#include <algorithm>
#include <cmath>
#include <ios>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

// One ordered pair of variables with its index value and the tie-breaking
// ranks of its two variables' weights (0 = heaviest; NaN weights rank last).
struct PairRecord {
  double value;
  std::int32_t rank_first;
  std::int32_t rank_second;
  std::int32_t first;
  std::int32_t second;
};

// A total order that agrees with the pair order wherever that order is
// defined: values ascending with NaN last, then the heavier first variable,
// then the heavier second variable, NaN weights last. Exact ties (which the
// pair order leaves unordered) fall back to (first, second), so the printed
// lists do not depend on the sort.
bool SortsBefore(const PairRecord& a, const PairRecord& b) {
  const bool a_nan = std::isnan(a.value), b_nan = std::isnan(b.value);
  if (a_nan != b_nan) return b_nan;
  if (!a_nan) {
    if (a.value < b.value) return true;
    if (b.value < a.value) return false;
  }
  if (a.rank_first != b.rank_first) return a.rank_first < b.rank_first;
  if (a.rank_second != b.rank_second) return a.rank_second < b.rank_second;
  if (a.first != b.first) return a.first < b.first;
  return a.second < b.second;
}

// Counts over positions 0..size-1 with prefix sums, both in O(log size).
class Fenwick {
 public:
  explicit Fenwick(std::size_t size) : tree_(size + 1, 0) {}
  void Add(std::size_t position) {
    for (std::size_t i = position + 1; i < tree_.size(); i += i & (~i + 1)) ++tree_[i];
  }
  // Number of marked positions strictly below end.
  std::int64_t Prefix(std::size_t end) const {
    std::int64_t sum = 0;
    for (std::size_t i = end; i > 0; i -= i & (~i + 1)) sum += tree_[i];
    return sum;
  }

 private:
  std::vector<std::int32_t> tree_;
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

// The pairs of one tree in pair order, with for each the end of the run of
// pairs that strictly precede it: the pairs that precede a pair are exactly the
// positions below its run start, because NaN values sort last and a NaN
// weight is placed after the numbers of its run (and so precedes nothing
// there). Joining pairs one at a time keeps G up to date.
class JoinedPairs {
 public:
  JoinedPairs(const std::vector<std::vector<double>>& index, int n,
              const std::vector<double>& weights)
      : n_(n), pairs_(static_cast<std::size_t>(n) * (n > 0 ? n - 1 : 0)) {
    std::int32_t nan_rank = 0;
    const std::vector<std::int32_t> rank = WeightRanks(weights, n, &nan_rank);
    std::size_t k = 0;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        if (i != j) pairs_[k++] = PairRecord{index[i][j], rank[i], rank[j], i, j};
    std::sort(pairs_.begin(), pairs_.end(), SortsBefore);

    const std::size_t N = pairs_.size();
    position_.assign(static_cast<std::size_t>(n) * n, 0);
    run_start_.assign(N, 0);
    std::size_t value_start = 0, first_start = 0, second_start = 0;
    for (std::size_t p = 0; p < N; ++p) {
      const PairRecord& x = pairs_[p];
      position_[static_cast<std::size_t>(x.first) * n + x.second] = static_cast<std::int32_t>(p);
      if (std::isnan(x.value)) continue;  // precedes nothing, is preceded by nothing
      const PairRecord* before = p > 0 ? &pairs_[p - 1] : nullptr;
      if (!before || std::isnan(before->value) || !(before->value == x.value)) {
        value_start = first_start = second_start = p;
      } else if (before->rank_first != x.rank_first) {
        first_start = second_start = p;
      } else if (before->rank_second != x.rank_second) {
        second_start = p;
      }
      if (x.rank_first == nan_rank)
        run_start_[p] = static_cast<std::int32_t>(value_start);
      else if (x.rank_second == nan_rank)
        run_start_[p] = static_cast<std::int32_t>(first_start);
      else
        run_start_[p] = static_cast<std::int32_t>(second_start);
    }
    joined_.assign(N, 0);
    joined_at_.reset(new Fenwick(N));
    starts_.reset(new Fenwick(N));
  }

  std::int64_t pair_count() const { return static_cast<std::int64_t>(pairs_.size()); }
  std::int64_t joined() const { return joined_count_; }
  std::int64_t G() const { return G_; }
  const PairRecord& record(std::int32_t position) const { return pairs_[position]; }

  // Joins the ordered pair (a, b) unless it is already joined. Returns its
  // position in pair order when it was new, -1 otherwise.
  std::int32_t Join(int a, int b) {
    const std::int32_t p = position_[static_cast<std::size_t>(a) * n_ + b];
    if (joined_[p]) return -1;
    const std::int32_t start = run_start_[p];
    // Outside pairs that precede the new one, minus the joined pairs that the
    // new one preceded while it was outside.
    const std::int64_t outside_before = start - joined_at_->Prefix(start);
    const std::int64_t preceded = joined_count_ - starts_->Prefix(static_cast<std::size_t>(p) + 1);
    G_ += outside_before - preceded;
    joined_[p] = 1;
    joined_at_->Add(p);
    starts_->Add(start);
    ++joined_count_;
    return p;
  }

 private:
  int n_;
  std::vector<PairRecord> pairs_;
  std::vector<std::int32_t> position_;   // by first * n + second
  std::vector<std::int32_t> run_start_;  // by position
  std::vector<unsigned char> joined_;    // by position
  std::unique_ptr<Fenwick> joined_at_;   // positions of the joined pairs
  std::unique_ptr<Fenwick> starts_;      // run starts of the joined pairs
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
                        const std::vector<int>& level_significance, Report report) {
  CheckInputs(index, n, weights, L, variable_left, level_size, class_members, level_significance);
  LevelStatistics stats;
  if (L == 0) return stats;
  JoinedPairs pairs(index, n, weights);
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
      index, n, weights, L, variable_left, level_size, class_members, level_significance,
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
    stats =
        Compute(index, n, weights, L, variable_left, level_size, class_members, level_significance,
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
                    const PairRecord& x = pairs.record(sorted[k]);
                    out << "c(" << x.first + 1 << "," << x.second + 1 << ")=" << x.value << " ";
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
