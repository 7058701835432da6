#include "export/transaction_file.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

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

std::string describe_errno(int code) {
  return code != 0 ? std::strerror(code) : "unknown error";
}

}  // namespace

// The stream's general notation with precision 6 prints an integer below 10^6
// as its plain digits, so those (the 0/1 entries of indicator tables) skip the
// conversion; to_chars with the same format and precision gives the stream's
// text for everything else, without depending on the C or C++ locale.
std::size_t format_weight(double v, char* out) {
  if (v > -1e6 && v < 1e6 && v == std::trunc(v) && v != 0) {
    std::size_t n = 0;
    if (v < 0) out[n++] = '-';
    return n + write_small_integer(static_cast<unsigned>(std::fabs(v)), out + n);
  }
  std::to_chars_result r =
      std::to_chars(out, out + kWeightTextMax, v, std::chars_format::general, 6);
  return static_cast<std::size_t>(r.ptr - out);
}

// Cost: one pass over the cells in row order (a stride of nrow through the
// column-major array) and one fwrite per 1 MiB of text.
void write_transaction_file(const std::string& path, const double* values, std::size_t nrow,
                            std::size_t ncol, const std::vector<std::string>& names) {
  if (names.size() != ncol) {
    throw std::invalid_argument(path + " not written: " + std::to_string(names.size()) +
                                " column names for " + std::to_string(ncol) + " columns");
  }
  OutputFile file;
  errno = 0;
  if (!file.open(path))
    throw std::runtime_error("cannot create " + path + ": " + describe_errno(errno));
  const auto fail = [&path](int code) {
    throw std::runtime_error("cannot write " + path + ": " + describe_errno(code));
  };

  constexpr std::size_t kFlushAt = 1 << 20;
  std::string buffer;
  buffer.reserve(kFlushAt + 4096);
  const auto flush = [&] {
    errno = 0;
    if (!buffer.empty() &&
        std::fwrite(buffer.data(), 1, buffer.size(), file.get()) != buffer.size())
      fail(errno);
    buffer.clear();
  };

  char number[kWeightTextMax];
  for (std::size_t i = 0; i < nrow; ++i) {
    for (std::size_t j = 0; j < ncol; ++j) {
      const double v = values[i + j * nrow];
      if (v == 0) continue;
      buffer.append(names[j]);
      buffer.push_back(' ');
      buffer.append(number, format_weight(v, number));
      buffer.push_back(' ');
    }
    buffer.push_back('\n');
    if (buffer.size() >= kFlushAt) flush();
  }
  flush();
  errno = 0;
  if (!file.commit()) fail(errno);
}

}  // namespace tavex
