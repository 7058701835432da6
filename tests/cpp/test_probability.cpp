/*
 * Checks the normal, binomial and Poisson distribution functions, the binomial coefficient and x *
 * log2(x) against values worked out by hand, by closed form or by a plain sum. The tests share no
 * state and can run in any order. Besides ordinary values they pin the results for arguments at or
 * past the edge of the range, which a change to the functions must keep.
 */
#include "common/probability.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(Probability, NormalIsTheRoundedPolynomialApproximation) {
  struct Case {
    double x;
    float expected;
  };
  const Case cases[] = {
      {1, 0.84134471f}, {-1, 0.15865526f}, {1.96, 0.97500217f}, {-3, 0.00134997f}};
  for (const Case& c : cases) EXPECT_NEAR(Normal(c.x), c.expected, 2e-8) << c.x;
  // Exact in single precision.
  EXPECT_EQ(Normal(0), 0.5f);
  EXPECT_EQ(Normal(6), 1.0f);
  EXPECT_EQ(Normal(-40), 0.0f);
  // Symmetric up to the float rounding of each side.
  for (double x : {0.3, 1.2, 2.5}) EXPECT_NEAR(Normal(x) + Normal(-x), 1.0, 1e-7) << x;
  EXPECT_TRUE(std::isnan(Normal(std::numeric_limits<double>::quiet_NaN())));
}

// The cut to 0 includes 0.00002 itself; just above it the true negative value comes back.
TEST(Probability, XLog2XVanishesNearZero) {
  EXPECT_DOUBLE_EQ(xl2xb(0.5), -0.5);
  EXPECT_DOUBLE_EQ(xl2xb(4), 8);
  EXPECT_EQ(xl2xb(1), 0);
  EXPECT_EQ(xl2xb(0), 0);
  EXPECT_EQ(xl2xb(0.00002), 0);
  EXPECT_LT(xl2xb(0.0000201), 0);
}

TEST(Probability, BinomialCoefficient) {
  struct Case {
    int n, p;
    long double expected;
  };
  // More chosen than available gives 1 here, not the usual 0, while a negative choice gives 0.
  const Case cases[] = {{5, 2, 10},
                        {10, 3, 120},
                        {3, 5, 1},
                        {4, 4, 1},
                        {4, -1, 0},
                        {0, 0, 1},
                        {40, 20, 137846528820.0L}};
  // The relative part of the tolerance vanishes when 0 is expected, so 1e-12 is added.
  for (const Case& c : cases)
    EXPECT_NEAR(static_cast<double>(Cnp(c.n, c.p)), static_cast<double>(c.expected),
                1e-9 * static_cast<double>(c.expected) + 1e-12)
        << c.n << " " << c.p;
}

TEST(Probability, BinomialDistribution) {
  // At most 2 of 4: (1 + 4 + 6) / 16 = 0.6875.
  EXPECT_NEAR(Binomiale(0.5, 4, 2), 0.6875, 1e-15);
  EXPECT_NEAR(Binomiale(0.3, 5, 5), 1, 1e-15);
  EXPECT_NEAR(Binomiale(0.2, 3, 0), 0.512, 1e-15);
  EXPECT_EQ(Binomiale(0.5, 4, -1), 0);
  EXPECT_EQ(Binomiale(0.5, 0, 0), 1);
}

TEST(Probability, PoissonDistribution) {
  EXPECT_NEAR(Poisson(2, 0), std::exp(-2.0), 1e-15);
  // The terms 1 + 2 + 2 give the factor 5.
  EXPECT_NEAR(Poisson(2, 2), 5 * std::exp(-2.0), 1e-15);
  EXPECT_NEAR(Poisson(0.5, 40), 1, 1e-15);
  EXPECT_EQ(Poisson(2, -1), 0);
  EXPECT_EQ(Poisson(0, 0), 1);
}

// Past 170 terms i! is infinite, so every further term is 0, or not a number
// once the power overflows as well: the sum ends early with the value of the
// term-by-term sum, and a count of INT_MAX ends at all.
TEST(Probability, PoissonPastTheLastFiniteFactorial) {
  auto literal = [](double lambda, int k) {
    double sum = 0, factorial = 1;
    for (int i = 0; i <= k; ++i) {
      sum += std::pow(lambda, i) / factorial * std::exp(-lambda);
      // Multiplied after use, so term i divides by i!; from i = 171 the divisor is infinite.
      factorial *= i + 1;
    }
    return sum;
  };
  // The powers overflow from 2^1024 and 3^647 on, so the larger counts reach the NaN branch for
  // these.
  for (double lambda : {0.0, 0.5, 1.0, 2.0, 3.0, -1.5})
    for (int k : {170, 171, 172, 500, 1000, 1100, 3000}) {
      const double want = literal(lambda, k), got = Poisson(lambda, k);
      if (std::isnan(want))
        EXPECT_TRUE(std::isnan(got)) << lambda << " " << k;
      else
        EXPECT_EQ(got, want) << lambda << " " << k;
    }
  const int k_max = std::numeric_limits<int>::max();
  EXPECT_EQ(Poisson(0.5, k_max), literal(0.5, 171));
  EXPECT_EQ(Poisson(1, k_max), literal(1, 171));
  EXPECT_TRUE(std::isnan(Poisson(3, k_max)));  // 3^647 overflows: inf / inf
  EXPECT_TRUE(std::isnan(Poisson(-std::numeric_limits<double>::infinity(), k_max)));
}
