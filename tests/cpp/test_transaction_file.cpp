// The transaction file writer against a plain stream writer of the same
// layout, for every thread count, and the shortcuts of the weight format
// against the general conversion.
#include "export/table_scan.h"
#include "export/transaction_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

std::string weight_text(double v) {
  char out[tavex::kWeightTextMax];
  return std::string(out, tavex::format_weight(v, out));
}

std::string general_text(double v) {
  char out[tavex::kWeightTextMax];
  return std::string(out, tavex::format_weight_by_chars(v, out));
}

// Fractions by decade, with the values whose sixth significant digit sits on
// a rounding half (0.1234565 and the like), values a hair below a power of
// ten that round up to it, and some beyond the shortcut's range.
TEST(TransactionFile, WeightShortcutsGiveTheGeneralText) {
  std::mt19937_64 draw(test_seed());
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<double> values = {0.1,
                                0.01,
                                0.001,
                                1e-4,
                                0.5,
                                0.9999995,
                                0.99999949,
                                0.999999,
                                0.09999995,
                                0.0999999951,
                                0.0001,
                                0.000099999,
                                0.1234565,
                                0.25,
                                1.0 / 3,
                                -0.5,
                                -0.0001,
                                1e-5,
                                1.5,
                                123456.5,
                                1e6,
                                -0.9999996,
                                0.00012345649999999999};
  for (int i = 0; i < 200000; ++i) {
    const double u = unit(draw);
    switch (i % 4) {
      case 0:
        values.push_back(u);
        break;
      case 1:
        values.push_back(u * std::pow(10.0, -static_cast<int>(draw() % 6)));
        break;
      case 2:  // decimals of 7 to 10 digits, many of them on a half
        values.push_back(static_cast<double>(draw() % 10000000) * 1e-7 + (draw() % 2 ? 5e-8 : 0.0));
        break;
      default:
        values.push_back(-u * std::pow(10.0, -static_cast<int>(draw() % 5)));
        break;
    }
  }
  for (double v : values) {
    ASSERT_EQ(weight_text(v), general_text(v)) << std::hexfloat << v;
  }
  EXPECT_EQ(weight_text(0.5), "0.5");
  EXPECT_EQ(weight_text(0.9999995), "1");
  EXPECT_EQ(weight_text(0.0001234), "0.0001234");
}

// The layout written plainly with a default-configured stream.
std::string stream_text(const std::vector<double>& values, std::size_t nrow, std::size_t ncol,
                        const std::vector<std::string>& names) {
  std::ostringstream out;
  for (std::size_t i = 0; i < nrow; ++i) {
    for (std::size_t j = 0; j < ncol; ++j) {
      const double v = values[i + j * nrow];
      if (v != 0) out << names[j] << ' ' << v << ' ';
    }
    out << '\n';
  }
  return out.str();
}

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Random tables of indicators, fractions and odd values, shaped so that rows
// fall into one block or many (long names make the blocks short), written in
// 1, 2, 3 and 8 threads.
TEST(TransactionFile, EveryThreadCountWritesWhatAStreamWrites) {
  std::mt19937_64 draw(test_seed());
  // The process number keeps two builds tested at once from sharing the file.
  const std::string path =
      ::testing::TempDir() + "tavex_transaction_file_test." + std::to_string(getpid()) + ".tab";
  const double odd[] = {std::numeric_limits<double>::quiet_NaN(),
                        -std::numeric_limits<double>::infinity(),
                        -0.0,
                        2.5,
                        -7,
                        1e-9,
                        1234567};
  for (int trial = 0; trial < 30; ++trial) {
    const bool long_names = trial % 5 == 0;  // a block of one or two rows
    const std::size_t nrow =
        long_names ? 1 + draw() % 20 : (draw() % 3 == 0 ? draw() % 5 : 1 + draw() % 20000);
    const std::size_t ncol = 1 + draw() % 12;
    std::vector<std::string> names;
    for (std::size_t j = 0; j < ncol; ++j) {
      const std::size_t length = 1 + draw() % (long_names ? 300000 : 12);
      names.push_back(std::string(length, static_cast<char>('a' + j)));
    }
    std::vector<double> values(nrow * ncol);
    for (double& v : values) {
      const unsigned kind = draw() % 10;
      v = kind < 5 ? 0.0 : kind < 8 ? 1.0 : kind < 9 ? (draw() % 1000000) * 1e-6 : odd[draw() % 7];
    }
    const std::string want = stream_text(values, nrow, ncol, names);
    for (unsigned threads : {1u, 2u, 3u, 8u}) {
      tavex::write_transaction_file(path, values.data(), nrow, ncol, names, threads);
      ASSERT_EQ(file_text(path), want)
          << "trial " << trial << ", " << nrow << " x " << ncol << ", threads " << threads;
    }
  }
  std::remove(path.c_str());
}

}  // namespace

// The check of a table before export: a NaN or a number outside 0..1 found
// wherever it lies, also in the last of the parts that threads scan.
TEST(ScanTable, FindsMissingAndOutOfRangeValuesInEveryPart) {
  const std::size_t count = (std::size_t{1} << 22) * 3 + 17;
  std::vector<double> v(count, 0.5);
  EXPECT_EQ(tavex::scan_table(v.data(), count, 4), tavex::TableValues::in_range);
  EXPECT_EQ(tavex::scan_table(v.data(), 0, 4), tavex::TableValues::in_range);
  for (std::size_t at : {std::size_t{0}, count / 2, count - 1}) {
    for (double bad : {-0.25, 1.5, std::nan("")}) {
      std::vector<double> w = v;
      w[at] = bad;
      for (unsigned threads : {1u, 4u})
        EXPECT_EQ(tavex::scan_table(w.data(), count, threads),
                  std::isnan(bad) ? tavex::TableValues::missing : tavex::TableValues::out_of_range)
            << "at " << at << ", value " << bad << ", " << threads << " threads";
    }
  }
  // A NaN outweighs a number out of range elsewhere.
  v[3] = 2;
  v[count - 2] = std::nan("");
  EXPECT_EQ(tavex::scan_table(v.data(), count, 4), tavex::TableValues::missing);
}
