// Distribution values behind the implicative indices, shared by the rule miner
// and the category analysis of the trees. Pure functions, no state.
//
// Binomiale and Poisson are summed term by term with no recurrence between
// terms (each term recomputes its power and, for the binomial, its
// coefficient), so their cost grows with k; callers use them only when the
// expected number of counter-examples is small.
#ifndef TAVEX_COMMON_PROBABILITY_H
#define TAVEX_COMMON_PROBABILITY_H

#include <cstdint>

// P(Z <= x) for a standard normal Z by the polynomial approximation 26.2.17 of
// Abramowitz and Stegun, computed in double and rounded to a 32-bit float.
// A NaN x takes the x >= 0 branch.
float Normal(double x);

// x * log2(x), or 0 for every x up to about 0.00002 (including 0).
double xl2xb(double x);

// Binomial coefficient C(n, p) as a running extended-precision product of
// double quotients (p + j) / j, j = 1..n-p. 1 when p >= n; 0 for a negative p
// as soon as a factor p + j is 0.
long double Cnp(int n, int p);

// P(X <= k) for X binomial(n, p); 0 for k < 0. The caller keeps k <= n. The
// counts are 32-bit signed integers on every platform (long is 64 bits on
// Linux).
double Binomiale(double p, std::int32_t n, std::int32_t k);

// P(X <= k) for X Poisson(lambda); 0 for k < 0.
double Poisson(double lambda, int k);

#endif
