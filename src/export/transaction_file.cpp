#include "export/transaction_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "common/host_hooks.h"
#include "export/output_file.h"

namespace tavex {

namespace {

// Digits of a non-negative integer below 10^6, most significant first.
std::size_t write_small_integer(unsigned v, char* out) {
  char digits[8];
  std::size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  for (std::size_t i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
  return n;
}

// The stream's text of a value whose magnitude lies in [1e-4, 1): "0." and
// the digits of round(|v| 10^d), d = 6 .. 9 decimals by decade, without
// trailing zeros ("1" when it rounds up to 1), as general notation with 6
// significant digits writes it. |v| 10^d is below 10^6, so its rounding error
// is below 1e-10 and the rounding to an integer is that of the exact product
// unless it lies within 1e-6 of a half; those return 0 and take the general
// conversion.
std::size_t write_fraction(double v, char* out) {
  const double a = std::fabs(v);
  int decimals = 6;
  double scale = 1e6;
  if (a < 0.1) {
    decimals = a < 0.01 ? (a < 0.001 ? 9 : 8) : 7;
    scale = a < 0.01 ? (a < 0.001 ? 1e9 : 1e8) : 1e7;
  }
  const double p = a * scale;
  const double whole = std::floor(p);
  const double rest = p - whole;
  if (std::fabs(rest - 0.5) < 1e-6) return 0;
  const unsigned rounded = static_cast<unsigned>(whole) + (rest > 0.5 ? 1u : 0u);
  std::size_t n = 0;
  if (std::signbit(v)) out[n++] = '-';
  if (rounded == 1000000u && decimals == 6) {
    out[n++] = '1';
    return n;
  }
  out[n++] = '0';
  out[n++] = '.';
  char digits[9];
  unsigned r = rounded;
  for (int i = decimals; i-- > 0;) {
    digits[i] = static_cast<char>('0' + r % 10);
    r /= 10;
  }
  int last = decimals;
  while (last > 0 && digits[last - 1] == '0') --last;
  std::memcpy(out + n, digits, static_cast<std::size_t>(last));
  return n + static_cast<std::size_t>(last);
}

}  // namespace

// The stream's general notation with precision 6 prints an integer below 10^6
// as its plain digits, so those (the 0/1 entries of indicator tables) skip the
// conversion; to_chars with the same format and precision gives the stream's
// text for everything else, without depending on the C or C++ locale.
// Fractions below 1 take a shortcut that gives the same text.
std::size_t format_weight(double v, char* out) {
  if (v > -1e6 && v < 1e6 && v == std::trunc(v) && v != 0) {
    std::size_t n = 0;
    if (v < 0) out[n++] = '-';
    return n + write_small_integer(static_cast<unsigned>(std::fabs(v)), out + n);
  }
  if (std::fabs(v) >= 1e-4 && std::fabs(v) < 1) {
    const std::size_t n = write_fraction(v, out);
    if (n != 0) return n;
  }
  return format_weight_by_chars(v, out);
}

std::size_t format_weight_by_chars(double v, char* out) {
  std::to_chars_result r =
      std::to_chars(out, out + kWeightTextMax, v, std::chars_format::general, 6);
  return static_cast<std::size_t>(r.ptr - out);
}

namespace {

// The text of blocks of rows. Every column's name and the blank after it are
// kept side by side with the whole token "name 1 ", the most frequent one in
// tables of indicators, so that most cells cost one copy.
class RowFormatter {
 public:
  RowFormatter(const double* values, std::size_t nrow, std::size_t ncol,
               const std::vector<std::string>& names)
      : values_(values), nrow_(nrow), ncol_(ncol) {
    std::size_t longest_row = 1;
    for (const std::string& name : names) {
      named_.push_back(text_.size());
      text_ += name;
      text_ += ' ';
      one_.push_back(text_.size());
      text_ += name;
      text_ += " 1 ";
      longest_row += name.size() + 2 + kWeightTextMax;
    }
    named_.push_back(text_.size());
    // Blocks of about 4 MiB of text at most, and of at least one row.
    constexpr std::size_t kBlockText = 4 << 20;
    rows_per_block_ = std::max<std::size_t>(1, kBlockText / longest_row);
    longest_row_ = longest_row;
  }

  std::size_t blocks() const { return (nrow_ + rows_per_block_ - 1) / rows_per_block_; }
  // Room that format() needs for any block.
  std::size_t block_capacity() const { return rows_per_block_ * longest_row_; }

  // Writes the lines of block b into out, which holds block_capacity()
  // chars, and returns their length. Rows are read across the columns of the
  // column-major array, a few rows sharing every cache line.
  std::size_t format(std::size_t b, char* out) const {
    const std::size_t first = b * rows_per_block_;
    const std::size_t last = std::min(nrow_, first + rows_per_block_);
    char* p = out;
    const char* text = text_.data();
    for (std::size_t i = first; i < last; ++i) {
      const double* cell = values_ + i;
      for (std::size_t j = 0; j < ncol_; ++j, cell += nrow_) {
        const double v = *cell;
        if (v == 0) continue;
        if (v == 1) {
          const std::size_t from = one_[j], length = named_[j + 1] - from;
          std::memcpy(p, text + from, length);
          p += length;
          continue;
        }
        const std::size_t from = named_[j], length = one_[j] - from;
        std::memcpy(p, text + from, length);
        p += length;
        p += format_weight(v, p);
        *p++ = ' ';
      }
      *p++ = '\n';
    }
    return static_cast<std::size_t>(p - out);
  }

 private:
  const double* values_;
  std::size_t nrow_, ncol_;
  std::string text_;                      // "name " and "name 1 " of every column
  std::vector<std::size_t> named_, one_;  // where they start in text_
  std::size_t rows_per_block_ = 1, longest_row_ = 1;
};

// Formats the blocks in threads and writes them to file in block order: each
// thread takes the next block, formats it into its own buffer and, once the
// block before it has been written, writes it. Returns 0, the errno of the
// failed write (-1 when it set none), or kStopped when the host asked to
// stop: the calling thread (slot 0) asks it before every block it takes and
// every 20 ms while it waits for its turn, so a stop is seen within one
// block's work (a few MiB of text).
constexpr int kStopped = -2;

int write_blocks(std::FILE* file, const RowFormatter& rows, unsigned threads,
                 const HostHooks* hooks) {
  const std::size_t blocks = rows.blocks();
  const std::size_t workers = std::max<std::size_t>(1, std::min<std::size_t>(threads, blocks));
  std::vector<std::vector<char>> buffers(workers, std::vector<char>(rows.block_capacity()));
  std::atomic<std::size_t> next{0};
  std::mutex turn_lock;
  std::condition_variable turn_changed;
  std::size_t turn = 0;
  int error = 0;
  bool failed = false;
  const auto stop_asked = [&] {
    return hooks != nullptr && hooks->interrupted != nullptr && hooks->interrupted(hooks->data);
  };
  const auto stop = [&] {
    std::lock_guard<std::mutex> lock(turn_lock);
    if (!failed) error = kStopped;
    failed = true;
    turn_changed.notify_all();
  };
  const auto work = [&](std::size_t slot) {
    char* buffer = buffers[slot].data();
    for (;;) {
      if (slot == 0 && stop_asked()) return stop();
      const std::size_t b = next.fetch_add(1);
      if (b >= blocks) return;
      const std::size_t length = rows.format(b, buffer);
      std::unique_lock<std::mutex> lock(turn_lock);
      const auto ready = [&] { return turn == b || failed; };
      if (slot != 0) {
        turn_changed.wait(lock, ready);
      } else {
        while (!turn_changed.wait_for(lock, std::chrono::milliseconds(20), ready)) {
          lock.unlock();
          if (stop_asked()) return stop();
          lock.lock();
        }
      }
      if (failed) return;
      errno = 0;
      if (std::fwrite(buffer, 1, length, file) != length) {
        error = errno != 0 ? errno : -1;
        failed = true;
      }
      ++turn;
      turn_changed.notify_all();
      if (failed) return;
    }
  };
  std::vector<std::thread> helpers;
  try {
    for (std::size_t slot = 1; slot < workers; ++slot) helpers.emplace_back(work, slot);
  } catch (const std::system_error&) {
    // Fewer threads than asked: the ones running and this one do all blocks.
  }
  work(0);
  for (std::thread& helper : helpers) helper.join();
  return error;
}

}  // namespace

// Cost: one pass over the cells in row order, in blocks of rows formatted by
// up to `threads` threads, and one fwrite per block.
void write_transaction_file(const std::string& path, const double* values, std::size_t nrow,
                            std::size_t ncol, const std::vector<std::string>& names,
                            unsigned threads, const HostHooks* hooks) {
  if (names.size() != ncol) {
    throw std::invalid_argument(path + " not written: " + std::to_string(names.size()) +
                                " column names for " + std::to_string(ncol) + " columns");
  }
  const RowFormatter rows(values, nrow, ncol, names);
  OutputFile file;
  errno = 0;
  if (!file.open(path))
    throw std::runtime_error("cannot create " + path + ": " + describe_errno(errno));
  const auto fail = [&path](int code) {
    throw std::runtime_error("cannot write " + path + ": " + describe_errno(code));
  };
  const int error = write_blocks(file.get(), rows, threads, hooks);
  if (error == kStopped) throw Interrupted();  // file discards the temporary text
  if (error != 0) fail(error > 0 ? error : 0);
  errno = 0;
  if (!file.commit()) fail(errno);
}

}  // namespace tavex
