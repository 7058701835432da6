// One index of every rule of two items, a -> b, computed straight from the
// data table: the counts of a, of b and of a and b together are cross
// products of the table's columns, and the index comes from them by the same
// functions as in the rule extraction (miner/rules.h).
//
// The values are those of the rules of two items that the miner writes with
// support and threshold 0 (filtered by the classical index) and that the
// package reads back from its rule file: the miner's conditions apply (both
// variables weigh at least 1 in all, and some subject has two variables or
// more), every index is rounded as its text in the rule file rounds it
// (16 decimals of the percentage), and a pair without a rule, a diagonal
// entry or an index that is not a number gives 0.
//
// On a table of 0s and 1s the counts are exact integers, as in the miner (up
// to 2^24 subjects, where its single-precision counters stop being exact), so
// every value has the same bits as the rule file's. Other values in 0..1 are
// taken as they are and summed in double precision, where the miner reads them
// rounded to six significant digits and sums them in single precision: those
// indices differ from the rule file's in the last digits of the counts.
//
// Contract with the module: the table is a column-major array of rows * cols
// doubles in 0..1 without NaN, owned by the caller for the call; out holds
// cols * cols doubles, column-major (out[a + b * cols] is a -> b). Nothing is
// printed. Work is shared by up to `threads` threads, in blocks of columns;
// the calling thread reports progress ("indices of the pairs", blocks done)
// and asks its host whether to stop before every block it takes and, while
// the other threads finish theirs, every few milliseconds, and ends by
// throwing tavex::Interrupted when told to (once the other threads stopped).
// Cost: O(cols^2 * rows / 64) word operations for 0/1 tables
// (O(cols^2 * rows) for others) plus one index per pair, divided among the
// threads; memory: the bits of the table besides out.
#ifndef TAVEX_MINER_PAIR_INDICES_H
#define TAVEX_MINER_PAIR_INDICES_H

#include <cstddef>

#include "common/host_hooks.h"

namespace tavex_miner {

// The indices, and the confidence n_ab / n_a of the rule.
enum class PairIndex { classical, entropic, implifiance, similarity, confidence };

void pair_index_matrix(const double* table, std::size_t rows, std::size_t cols, PairIndex index,
                       bool binomial_model, unsigned threads, const tavex::HostHooks* hooks,
                       double* out);

// The value of a fraction x as the package reads it back from the rule file:
// x * 100 written with 16 decimals, read as the nearest double and divided by
// 100. Exact for every finite x; NaN and infinities pass through.
double rule_file_fraction(double x);

}  // namespace tavex_miner

#endif
