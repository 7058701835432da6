// Indices of all rules of two items straight from the table.
#include "miner/pair_indices.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <exception>
#include <system_error>
#include <cstring>
#include <thread>
#include <unordered_map>
#include <vector>

#include "common/probability.h"
#include "miner/rules.h"

namespace tavex_miner {

namespace {

__extension__ typedef unsigned __int128 Wide;

// Columns are handled in square tiles of this side: a tile's counts, and the
// slices of its columns' values read for them, stay in the cache.
constexpr std::size_t kTile = 64;
// Rows of the table (or words of bits) read per pass over a tile.
constexpr std::size_t kRowChunk = 512;
constexpr std::size_t kWordChunk = 64;

struct ColumnSums {
  double count = 0;    // sum of the values (the miner's count of the item)
  double squares = 0;  // sum of their squares
  bool frequent = false;
};

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__)
// The processor's own bit count where it has one, chosen when the library loads.
__attribute__((target_clones("popcnt", "default")))
#endif
void and_counts(const std::uint64_t* a, const std::uint64_t* const* b, std::size_t nb,
                std::size_t words, double* out) {
  for (std::size_t j = 0; j < nb; ++j) {
    const std::uint64_t* bj = b[j];
    std::uint64_t c = 0;
    for (std::size_t w = 0; w < words; ++w) c += static_cast<std::uint64_t>(__builtin_popcountll(a[w] & bj[w]));
    out[j] += static_cast<double>(c);
  }
}

// Sums of products of slices of two columns, four partial sums at a time.
void dot_products(const double* a, const double* const* b, std::size_t nb, std::size_t length,
                  double* out) {
  for (std::size_t j = 0; j < nb; ++j) {
    const double* bj = b[j];
    double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    std::size_t r = 0;
    for (; r + 4 <= length; r += 4) {
      s0 += a[r] * bj[r];
      s1 += a[r + 1] * bj[r + 1];
      s2 += a[r + 2] * bj[r + 2];
      s3 += a[r + 3] * bj[r + 3];
    }
    for (; r < length; ++r) s0 += a[r] * bj[r];
    out[j] += (s0 + s1) + (s2 + s3);
  }
}

// The Poisson sums of the classical intensity, kept per value of lambda: the
// sum up to k is the sum up to k - 1 plus one term, added in the same order
// as Poisson() adds them, so every prefix is Poisson(lambda, k) to the bit
// (up to k = 170, past which Poisson() takes another path). Pairs of the same
// body and head counts share lambda, so most pairs of a table reuse a sum.
class PoissonSums {
 public:
  static constexpr int kLongest = 170;

  double Sum(double lambda, int k) {
    if (table_.size() > (std::size_t{1} << 15)) table_.clear();
    std::uint64_t key;
    std::memcpy(&key, &lambda, sizeof key);
    Prefix& p = table_[key];
    while (static_cast<int>(p.sums.size()) <= k) {
      const int i = static_cast<int>(p.sums.size());
      p.sum += std::pow(lambda, i) / p.factorial * std::exp(-lambda);
      p.factorial *= i + 1;
      p.sums.push_back(p.sum);
    }
    return p.sums[static_cast<std::size_t>(k)];
  }

 private:
  struct Prefix {
    double sum = 0;
    double factorial = 1;
    std::vector<double> sums;
  };
  std::unordered_map<std::uint64_t, Prefix> table_;
};

class PairWork {
 public:
  PairWork(const double* table, std::size_t rows, std::size_t cols, PairIndex index,
           bool binomial, double* out)
      : table_(table), rows_(rows), cols_(cols), index_(index), binomial_(binomial), out_(out) {
    sums_.resize(cols);
    binary_ = true;
    std::vector<unsigned> items(rows, 0);
    for (std::size_t c = 0; c < cols; ++c) {
      const double* x = table + c * rows;
      double count = 0, squares = 0;
      for (std::size_t r = 0; r < rows; ++r) {
        const double v = x[r];
        count += v;
        squares += v * v;
        if (v != 0) {
          ++items[r];
          if (v != 1) binary_ = false;
        }
      }
      sums_[c].count = count;
      sums_[c].squares = squares;
    }
    // The miner extends only items that weigh at least 1, and forms no pair
    // when no subject holds two items.
    const bool pairs = std::any_of(items.begin(), items.end(), [](unsigned k) { return k >= 2; });
    for (ColumnSums& s : sums_) s.frequent = pairs && s.count >= 1;
    if (binary_) {
      words_ = (rows + 63) / 64;
      bits_.assign(cols * words_, 0);
      for (std::size_t c = 0; c < cols; ++c) {
        const double* x = table + c * rows;
        std::uint64_t* w = bits_.data() + c * words_;
        for (std::size_t r = 0; r < rows; ++r)
          if (x[r] != 0) w[r / 64] |= std::uint64_t{1} << (r % 64);
      }
    }
    tiles_ = (cols + kTile - 1) / kTile;
    for (std::size_t i = 0; i < tiles_; ++i)
      for (std::size_t j = i; j < tiles_; ++j) tasks_.push_back({i, j});
  }

  std::size_t tasks() const { return tasks_.size(); }

  // The entries of out of tile pair t, both orientations.
  void run(std::size_t t, std::vector<double>& joint, PoissonSums& poisson) const {
    const std::size_t a0 = tasks_[t].first * kTile, b0 = tasks_[t].second * kTile;
    const std::size_t na = std::min(kTile, cols_ - a0), nb = std::min(kTile, cols_ - b0);
    joint.assign(kTile * kTile, 0);
    count_joint(a0, na, b0, nb, joint.data());
    const double n = static_cast<double>(rows_);
    for (std::size_t i = 0; i < na; ++i) {
      const std::size_t a = a0 + i;
      for (std::size_t j = 0; j < nb; ++j) {
        const std::size_t b = b0 + j;
        if (b < a && a0 == b0) continue;  // the lower half of a diagonal tile: done from above
        double ab = 0, ba = 0;
        if (a != b && sums_[a].frequent && sums_[b].frequent) {
          const double n_ab = joint[i * kTile + j];
          ab = value(n, sums_[a], sums_[b], n_ab, poisson);
          ba = index_ == PairIndex::similarity ? ab : value(n, sums_[b], sums_[a], n_ab, poisson);
        }
        out_[a + b * cols_] = ab;
        out_[b + a * cols_] = ba;
      }
    }
  }

 private:
  void count_joint(std::size_t a0, std::size_t na, std::size_t b0, std::size_t nb,
                   double* joint) const {
    if (binary_) {
      const std::uint64_t* b[kTile];
      for (std::size_t w0 = 0; w0 < words_; w0 += kWordChunk) {
        const std::size_t length = std::min(kWordChunk, words_ - w0);
        for (std::size_t j = 0; j < nb; ++j) b[j] = bits_.data() + (b0 + j) * words_ + w0;
        for (std::size_t i = 0; i < na; ++i)
          and_counts(bits_.data() + (a0 + i) * words_ + w0, b, nb, length, joint + i * kTile);
      }
      return;
    }
    const double* b[kTile];
    for (std::size_t r0 = 0; r0 < rows_; r0 += kRowChunk) {
      const std::size_t length = std::min(kRowChunk, rows_ - r0);
      for (std::size_t j = 0; j < nb; ++j) b[j] = table_ + (b0 + j) * rows_ + r0;
      for (std::size_t i = 0; i < na; ++i)
        dot_products(table_ + (a0 + i) * rows_ + r0, b, nb, length, joint + i * kTile);
    }
  }

  // Index of the rule body -> head as the rule file gives it; 0 for a value
  // that is not a number, as for a pair without a rule.
  double value(double n, const ColumnSums& body, const ColumnSums& head, double n_ab,
               PoissonSums& poisson) const {
    const double n_a = body.count, s_a = body.squares, n_b = head.count, s_b = head.squares;
    double v;
    if (index_ == PairIndex::similarity) {
      // The miner drops the rule a -> b when its classical index is at or
      // below -1e-12, which a sum of Poisson terms could only reach by a
      // rounding of that size; the similarity matrix takes the rule of either
      // orientation, so the intensity is not computed for it.
      v = classical_similarity(n, n_a, n_b, n_ab);
    } else {
      // The miner compares the head's counters in single precision.
      const bool crisp = n_a == s_a && static_cast<float>(n_b) == static_cast<float>(s_b);
      const double phi = intensity(n, n_a, s_a, n_b, s_b, n_ab, crisp, poisson);
      // The miner writes a rule only when its classical index exceeds -1e-12.
      if (!(phi > -1e-12)) return 0;
      if (index_ == PairIndex::classical)
        v = phi;
      else if (index_ == PairIndex::confidence)
        v = n_ab / n_a;
      else if (index_ == PairIndex::entropic)
        v = entropic_index(n, n_a, n_b, n_ab);
      else
        v = implifiance_index(phi, n, n_a, n_b, n_ab);
    }
    return std::isnan(v) ? 0 : rule_file_fraction(v);
  }

  // implication_intensity(), with the Poisson sums of its first branch
  // taken from the shared prefixes (the same branch test, lambda and count).
  double intensity(double n, double n_a, double s_a, double n_b, double s_b, double n_ab,
                   bool crisp, PoissonSums& poisson) const {
    if (crisp && !binomial_) {
      const double nab_ = n_a - n_ab;
      const double nb_ = n - n_b;
      const double E = nb_ * n_a / n;
      if ((E <= 5 || nab_ < 48) && nab_ >= 0 && nab_ <= PoissonSums::kLongest)
        return 1 - poisson.Sum(nb_ * (n_a / n), static_cast<int>(nab_));
    }
    return implication_intensity(n, n_a, s_a, n_b, s_b, n_ab, crisp, binomial_);
  }

  const double* table_;
  std::size_t rows_, cols_;
  PairIndex index_;
  bool binomial_;
  double* out_;
  std::vector<ColumnSums> sums_;
  bool binary_ = true;
  std::size_t words_ = 0;
  std::vector<std::uint64_t> bits_;
  std::size_t tiles_ = 0;
  std::vector<std::pair<std::size_t, std::size_t>> tasks_;
};

}  // namespace

// x * 100 < 0.5 in magnitude is where 16 decimals are coarser than the
// double's own spacing; there the decimal rounding is done exactly on the
// binary value, m * 2^e, with m * 10^16 in 128 bits, halves to even as the
// conversion to text does. The text read back is then N / 10^16, both exact
// doubles, and their quotient is the nearest double to it, as reading is.
double rule_file_fraction(double x) {
  const double v = x * 100;
  const double a = std::fabs(v);
  if (!(a < 0.5) || a == 0) return v / 100;
  int exponent;
  const double fraction = std::frexp(a, &exponent);  // a = fraction * 2^exponent
  const std::uint64_t m = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
  const int shift = 53 - exponent;  // a = m / 2^shift, shift >= 54
  double rounded = 0;
  if (shift < 128) {
    const Wide product = static_cast<Wide>(m) * static_cast<Wide>(10000000000000000ULL);
    Wide q = product >> shift;
    const Wide rest = product - (q << shift);
    const Wide half = static_cast<Wide>(1) << (shift - 1);
    if (rest > half || (rest == half && (q & 1) != 0)) ++q;
    rounded = static_cast<double>(static_cast<std::uint64_t>(q)) / 1e16;
  }
  return std::copysign(rounded, v) / 100;
}

void pair_index_matrix(const double* table, std::size_t rows, std::size_t cols, PairIndex index,
                       bool binomial_model, unsigned threads, const tavex::HostHooks* hooks,
                       double* out) {
  if (cols == 0) return;
  const PairWork work(table, rows, cols, index, binomial_model, out);
  const std::size_t tasks = work.tasks();
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stop{false};
  const auto helper = [&] {
    std::vector<double> joint;
    PoissonSums poisson;
    for (;;) {
      if (stop.load(std::memory_order_relaxed)) return;
      const std::size_t t = next.fetch_add(1);
      if (t >= tasks) return;
      work.run(t, joint, poisson);
    }
  };
  std::vector<std::thread> helpers;
  const std::size_t wanted = std::min<std::size_t>(threads > 0 ? threads : 1, tasks);
  try {
    for (std::size_t k = 1; k < wanted; ++k) helpers.emplace_back(helper);
  } catch (const std::system_error&) {
    // Fewer threads than asked: those running and this one share the tiles.
  }
  const auto join = [&] {
    stop = true;
    for (std::thread& h : helpers) h.join();
  };
  try {
    std::vector<double> joint;
    PoissonSums poisson;
    for (;;) {
      const std::size_t t = next.fetch_add(1);
      if (t >= tasks) break;
      work.run(t, joint, poisson);
      tavex::ReportProgress(hooks, "indices of the pairs", static_cast<double>(std::min(next.load(), tasks)),
                            static_cast<double>(tasks));
    }
  } catch (...) {
    join();
    throw;
  }
  for (std::thread& h : helpers) h.join();
}

}  // namespace tavex_miner
