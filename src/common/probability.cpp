#include "common/probability.h"

#include <cmath>

float Normal(double x) {
  const double a = std::fabs(x);
  const double t = 1.0 / (1.0 + 0.2316419 * a);
  const double d = 0.3989422804014327 * std::exp(-0.5 * a * a);
  const double t2 = t * t, t3 = t2 * t, t4 = t3 * t, t5 = t4 * t;
  const double p = 1.0 - d * (0.31938153 * t - 0.356563782 * t2 + 1.781477937 * t3 -
                              1.821255978 * t4 + 1.330274429 * t5);
  return static_cast<float>(x < 0 ? 1.0 - p : p);
}

double xl2xb(double x) {
  if ((x - 0.00001) > 0.00001) return x * std::log(x) / 0.6931471805599453;
  return 0;
}

// The coefficient as both Cnp and Binomiale form it: each quotient in double,
// the running product in extended precision.
static long double coefficient(int n, int p) {
  if (p >= n) return 1;
  long double product = 1;
  for (int j = 1; j <= n - p; ++j) product *= static_cast<double>(p + j) / static_cast<double>(j);
  return product;
}

long double Cnp(int n, int p) {
  return coefficient(n, p);
}

double Binomiale(double p, std::int32_t n, std::int32_t k) {
  if (k < 0) return 0;
  double sum = 0;
  for (std::int32_t i = 0; i <= k; ++i) {
    const long double b = coefficient(n, i);
    sum += static_cast<double>(b * std::pow(p, i) * std::pow(1 - p, n - i));
  }
  return sum;
}

// Once i! overflows (past i = 170) every later term is 0, or not a number
// when lambda^i (or exp(-lambda)) is infinite too. |lambda|^i only grows for
// |lambda| >= 1, so the term for k alone tells which: the sum ends there with
// the value the remaining terms would give, and a huge k (a saturated count)
// costs no more than 171 terms instead of looping past INT_MAX.
double Poisson(double lambda, int k) {
  if (k < 0) return 0;
  double sum = 0;
  double factorial = 1;
  for (int i = 0; i <= k; ++i) {
    sum += std::pow(lambda, i) / factorial * std::exp(-lambda);
    factorial *= i + 1;
    if (std::isinf(factorial) && i < k)
      return sum + std::pow(lambda, k) / factorial * std::exp(-lambda);
  }
  return sum;
}
