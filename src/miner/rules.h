// Rule and hyperedge enumeration over a counted item set tree, with the
// implicative indices of every rule.
//
// Both operations are resumable iterators whose position lives in the tree
// (set up by ist_init); they allocate nothing and print nothing. A rule is
// body -> one head item; its indices are computed in double precision from
// the tree's 32-bit counters.
#ifndef TAVEX_MINER_RULES_H
#define TAVEX_MINER_RULES_H

#include "miner/itemset_tree.h"

namespace tavex_miner {

// Next rule that passes the thresholds and filters, in order of increasing
// size; within a set the heads are tried from its largest item down. Returns
// the rule's size (head included), -1 when none is left, or IST_STOPPED when
// the tree's interrupt hook (asked every few thousand candidates) said so. On success rule[0]
// is the head and rule[1..size-1] the body in ascending order (rule holds
// depth ints). occ_body, occ_head, the four indices are also written for
// rejected candidates; support, confidence and measure_value (may be null)
// only for the returned rule; entropic_simi is never written.
// max_size: largest rule size the caller accepts (the confidence filter
// applies at that size); use_intensity: filter by the classical index instead
// of the implifiance index; binomial_model: binomial model for the classical
// index.
int ist_rule(ISTREE* tree, int* rule, double* occ_body, double* occ_head, double* support,
             double* confidence, double* measure_value, double* classical, double* entropic,
             double* implifiance, double* classical_simi, double* entropic_simi, int max_size,
             int use_intensity, int binomial_model);

// Next frequent item set whose average rule confidence reaches the tree's
// min_measure: its size, -1 at the end, or IST_STOPPED as for ist_rule. hedge receives the items in
// ascending order, support count / n. confidence receives the average also
// for sets that are then skipped.
int ist_hedge(ISTREE* tree, int* hedge, double* support, double* confidence);

// The classical implication intensity of a rule with n transactions, body
// count n_a and square sum s_a, head count n_b and square sum s_b and joint
// count n_ab; crisp when body and head counts equal their square sums.
double implication_intensity(double n, double n_a, double s_a, double n_b, double s_b, double n_ab,
                             bool crisp, bool binomial_model);

// The other indices of a rule from the same counts: the entropic index, the
// implifiance index (from the rule's classical intensity) and the classical
// similarity. The rule extraction and the matrices of all pairs
// (miner/pair_indices.h) compute them here, so both give the same bits.
double entropic_index(double n, double n_a, double n_b, double n_ab);
double implifiance_index(double classical, double n, double n_a, double n_b, double n_ab);
double classical_similarity(double n, double n_a, double n_b, double n_ab);

// Value of additional measure 1..5 from the confidence cf and the priors p_a
// of the body and p_b of the head; 0 for any other measure.
double rule_measure(int measure, double cf, double p_a, double p_b);

}  // namespace tavex_miner

#endif
