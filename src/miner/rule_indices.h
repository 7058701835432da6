// Indices of a rule beside those the miner writes, computed from the same
// sums: the number of subjects n, the occurrences n_a of the body and n_b of
// the head, and n_ab of body and head together (n_a times the confidence;
// weighted sums for 0..1 values). Unlike the classical intensity, which is a
// probability and reaches 1 on large samples, they keep telling strong rules
// apart however large n is:
//   inclusion             [(1 - h1^2) (1 - h2^2)]^(1/4), h1 the entropy of
//                         the counter-examples among the body's subjects, h2
//                         among those without the head;
//   implication_inclusion sqrt(inclusion * classical);
//   implication_index     (n_ab' - n_a n_b' / n) / sqrt(n_a n_b' / n), the
//                         counter-examples against those that independence
//                         gives (NaN when none can be expected).
//
// The package's R code computes the same values on the columns of a rule
// data frame; this is its compiled form, which the rules handed over in
// memory get before any R object exists. Every value has the same bits:
// each step is the same double operation, in the same order, with the same
// special cases (a share of counter-examples clamped to 0..1, a base of no
// subject giving h = 0, the power of R's `^`), and a value R would make NA
// is the `unknown` the caller gives (R's NA from the module).
//
// Cost: a few divisions, two logarithms, one power and two square roots per
// rule; no allocation.
#ifndef TAVEX_MINER_RULE_INDICES_H
#define TAVEX_MINER_RULE_INDICES_H

#include <cstddef>
#include <vector>

#include "common/host_hooks.h"
#include "miner/rule_reader.h"

namespace tavex_miner {

// The three indices, in the order of the rule data frame's columns.
enum RuleIndex : std::size_t {
  INDEX_INCLUSION,
  INDEX_IMPLICATION_INCLUSION,
  INDEX_IMPLICATION_INDEX,
  RULE_INDICES  // their number
};

// The entropy of the share of counter-examples among base subjects, capped
// at 1 from half of them on: h(u) = -(1 - u) log2(1 - u) - u log2(u) for
// u < 1/2, else 1, u = counter / base clamped to 0..1. A base that is not
// positive holds no counter-example (h = 0). unknown when base is NaN or the
// share is not a number.
double counter_example_entropy(double counter, double base, double unknown);

// x^y as R's `^` takes it: x * x for y = 2, 1 for x = 1 or y = 0, the
// limits at x = 0, pow() for finite x and y, and x + y when either is NaN.
double r_power(double x, double y);

// The three indices of one rule into out[0..RULE_INDICES). n NaN (the
// number of subjects is not known): every index is unknown.
void literature_indices(double n, double n_a, double n_b, double n_ab, double classical,
                        double unknown, double* out);

// The sums of rule r of table, as the rule data frame holds them: the
// occurrences, and the support, confidence and classical intensity in the
// file's percent divided by 100.
struct RuleSums {
  double occurrence_body, occurrence_head, support, confidence, classical;
};
RuleSums rule_sums(const double* values);
RuleSums rule_sums(const RuleTable& table, std::size_t r);

// The number of subjects behind the rules of a transaction file: the rounded
// median over the rules of the occurrence their support counts (of the body,
// or with rule_support of body and head) divided by the support, over the
// rules whose support is positive and whose quotient is finite. The median
// of an even number of values is the mean of the middle two taken as R's
// mean() takes it; halves round to even. NaN when no rule gives a quotient.
double rule_subjects(const RuleTable& table, bool rule_support);

// The indices of a rule from its RULE_VALUES values (as rule_sums reads
// them) into out[0..RULE_INDICES).
void value_indices(const double* values, double n, double unknown, double* out);

// The indices of rules [from, to) of table into out (RULE_INDICES values per
// rule, rule from first).
void table_indices(const RuleTable& table, double n, double unknown, std::size_t from,
                   std::size_t to, double* out);

// The indices of every rule of table (RULE_INDICES values per rule), a slice
// of rules at a time in up to `threads` threads. Before every slice and at
// the end the host is told how many rules are done (step "computing rule
// indices") and asked whether to stop, which throws tavex::Interrupted.
std::vector<double> all_table_indices(const RuleTable& table, double n, double unknown,
                                      int threads, const tavex::HostHooks* hooks);

// Keeps the rules for which keep[r] is non-zero, in their order, and their
// indices (RULE_INDICES per rule in indices, which may be empty). Returns
// the number kept.
std::size_t keep_table_rules(RuleTable& table, std::vector<double>& indices,
                             const std::vector<char>& keep);

}  // namespace tavex_miner

#endif
