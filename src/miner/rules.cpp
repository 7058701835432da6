// Rule and hyperedge enumeration with the implicative indices.
#include "miner/rules.h"

#include <climits>
#include <cmath>
#include <limits>

#include "common/probability.h"

namespace tavex_miner {

namespace {

// A count truncated toward 0 for the Poisson and binomial sums (so -0.5
// gives 0); -1 for anything at or below -1 and saturated at INT_MAX, so a
// huge weight cannot overflow the conversion.
int truncated_count(double x) {
  if (!(x > -1)) return -1;
  if (x >= static_cast<double>(INT_MAX)) return INT_MAX;
  return static_cast<int>(x);
}

// One half of the entropic index for the counter-example frequency f and the
// bound q: rises from 0 (no counter-example) through 0.5 (f = q / 2) to 1.
double entropy_term(double f, double q) {
  double u = f / q;
  if (f <= 0.5 * q) return 0.5 * (1 + xl2xb(0.5 - u) + xl2xb(0.5 + u));
  if (f <= q) return 0.5 * (1 - xl2xb(u - 0.5) - xl2xb(1.5 - u));
  return 1;
}

// Step 2 of the enumeration: moves to the next counter, node, or level and
// reports whether there is a next candidate set. With appearance tests, sets
// whose counter item is ignored or is a second head-only item are passed.
bool next_set(ISTREE* tree, bool appearance_tests) {
  for (;;) {
    tree->iter_index++;
    SETNODE* node = tree->iter_node;
    while (tree->iter_index >= node->size) {
      node = node->next;
      if (!node) {
        if (++tree->rule_size > tree->depth) return false;
        node = tree->levels[tree->rule_size - 1];
      }
      tree->iter_node = node;
      tree->iter_index = 0;
    }
    const int item = node->offset + tree->iter_index;
    const int app = tree->appearances[item];
    const bool node_head_only = (node->item & IST_HEAD_ONLY) != 0;
    if (appearance_tests && (app == 0 || (app == 2 && node_head_only))) continue;
    tree->head = item;
    tree->head_only = (app == 2 || node_head_only) ? 1 : 0;
    tree->path_node = node;
    tree->path_len = 0;
    return true;
  }
}

// Starts the enumeration at the first node of the current size when needed;
// false when every size is done.
bool start_enumeration(ISTREE* tree) {
  if (tree->rule_size > tree->depth) return false;
  if (!tree->iter_node) {
    tree->iter_node = tree->levels[tree->rule_size - 1];
    tree->iter_index = -1;
    tree->head = -1;
  }
  return true;
}

// Count (and square sum) of a node's own set: its item's counter in its
// parent. The root's empty set weighs n, which a float rounds past 2^24, so
// it is given in double.
double own_count(SETNODE* node, double n, double* square_sum) {
  if (!node->parent) {
    *square_sum = n;
    return n;
  }
  SETNODE* parent = node->parent;
  int k = ist_item_id(node->item) - parent->offset;
  *square_sum = parent->squares[k];
  return parent->counts[k];
}

// The items of the current set in ascending order: the node's path from the
// first level down, then the counter item. Returns their number.
int current_set(const ISTREE* tree, int* items) {
  int d = 0;
  for (SETNODE* node = tree->iter_node; node->parent; node = node->parent) d++;
  int k = d;
  for (SETNODE* node = tree->iter_node; node->parent; node = node->parent)
    items[--k] = ist_item_id(node->item);
  items[d] = tree->iter_node->offset + tree->iter_index;
  return d + 1;
}

// Smallest integral count not below n * fraction, at least 1.
int ceil_count(double value) {
  double c = std::ceil(value);
  if (c >= static_cast<double>(INT_MAX)) return INT_MAX;
  return c < 1 ? 1 : static_cast<int>(c);
}

// Counts a candidate; every 4096 candidates asks the tree's interrupt hook.
bool stop_asked(ISTREE* tree) {
  if (tree->hooks == nullptr || --tree->interrupt_countdown > 0) return false;
  tree->interrupt_countdown = 4096;
  return tavex::StopAsked(tree->hooks);
}

}  // namespace

// Poisson sum for few counter-examples, otherwise the normal approximation;
// with binomial_model the binomial sum or the normal approximation with the
// binomial variance. Weighted (not crisp) data always use a normal model.
// A zero variance gives z = 0, so the intensity is 0.5.
double implication_intensity(double n, double n_a, double s_a, double n_b, double s_b, double n_ab,
                             bool crisp, bool binomial_model) {
  const double nab_ = n_a - n_ab;
  const double nb_ = n - n_b;
  const double E = nb_ * n_a / n;
  const double V = (n - 2 * n_b + s_b) * s_a;
  if (crisp && !binomial_model) {
    if (E <= 5 || nab_ < 48) {
      if (std::isnan(nab_)) return nab_;
      int k = truncated_count(nab_);
      if (k < 0) return 1;
      return 1 - Poisson(nb_ * (n_a / n), k);
    }
    double z = V == 0 ? 0 : (nab_ - E) / std::sqrt(V / n);
    return 1 - static_cast<double>(Normal(z));
  }
  if (crisp && binomial_model) {
    const double p = nb_ * n_a / (n * n);
    if ((1 - p) * E < 50) {
      if (std::isnan(nab_)) return nab_;
      int trials = truncated_count(n);
      // P(X <= k) is 1 for every k >= n; the sum itself needs k <= n.
      int k = truncated_count(nab_);
      if (k > trials) k = trials;
      return 1 - Binomiale(p, trials, k);
    }
    double z = V == 0 ? 0 : (nab_ - E) / std::sqrt((V / n) * (1 - V / (n * n)));
    return 1 - static_cast<double>(Normal(z));
  }
  const double variance = binomial_model ? (V / n) * (1 - V / (n * n)) : V / n;
  double z = V == 0 ? 0 : (nab_ - E) / std::sqrt(variance);
  return 1 - static_cast<double>(Normal(z));
}

// The rule's counter-examples weigh f = (n_a - n_ab) / n, against the bounds
// p_a (the body) and 1 - p_b (the head's absence).
double entropic_index(double n, double n_a, double n_b, double n_ab) {
  const double f = (n_a - n_ab) / n;
  const double h1 = entropy_term(f, n_a / n);
  const double h2 = entropy_term(f, 1 - n_b / n);
  return (1 - 1 / (2 * std::sqrt(n))) * std::sqrt((1 - h1) * (1 - h2));
}

double implifiance_index(double classical, double n, double n_a, double n_b, double n_ab) {
  const double nab_ = n_a - n_ab;
  const double cf = n_ab / n_a;
  return classical * std::pow(((n - nab_ - n_b) / (n - n_b)) * cf, 0.25);
}

double classical_similarity(double n, double n_a, double n_b, double n_ab) {
  const double expected = n_a * n_b / n;
  return Normal((n_ab - expected) / std::sqrt(expected));
}

double rule_measure(int measure, double cf, double p_a, double p_b) {
  const double p_b_ = 1 - p_b;
  const double p_ab = cf * p_a;
  const bool degenerate = p_b < 1e-12 || p_b_ < 1e-12 || p_a < 1e-12 || 1 - p_a < 1e-12;
  switch (measure) {
    case 1:
      return std::fabs(cf - p_b);
    case 2:
      if (cf > p_b) return 1 - p_b / cf;
      if (p_b <= 0) return 0;
      return 1 - cf / p_b;
    case 3:
      if (p_b <= 0) return 0;
      return std::fabs(1 - cf / p_b);
    case 4: {
      if (degenerate) return 0;
      const double cells[4][2] = {{p_ab, p_a * p_b},
                                  {p_a - p_ab, p_a * p_b_},
                                  {p_b - p_ab, (1 - p_a) * p_b},
                                  {1 - p_a - p_b + p_ab, (1 - p_a) * p_b_}};
      double sum = 0;
      for (const auto& cell : cells)
        if (cell[0] > 0) sum += cell[0] * std::log(cell[0] / cell[1]);
      return sum / 0.6931471805599453;
    }
    case 5: {
      if (degenerate) return 0;
      const double d = p_a * p_b - p_ab;
      return d * d / (p_b * p_b_ * p_a * (1 - p_a));
    }
    default:
      return 0;
  }
}

// Cost per call: the candidates passed over since the last rule, each with
// at most depth child steps for its body count.
int ist_rule(ISTREE* tree, int* rule, double* occ_body, double* occ_head, double* support,
             double* confidence, double* measure_value, double* classical, double* entropic,
             double* implifiance, double* classical_simi, double* /*entropic_simi*/, int max_size,
             int use_intensity, int binomial_model) {
  if (!start_enumeration(tree)) return -1;
  const double n = tree->txn_count;
  const int smin_body = ceil_count(n * tree->min_support);
  int smin_set = smin_body;
  if (tree->support_mode != 3) {
    double c = std::ceil(n * tree->min_support * tree->min_confidence);
    smin_set = c >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(c);
  }
  SETNODE* root = tree->levels[0];

  for (;;) {
    if (stop_asked(tree)) return IST_STOPPED;
    if (tree->head < 0) {
      if (!next_set(tree, true)) return -1;
    } else {
      // Next head: the item of the next node up; the root has none.
      SETNODE* up = tree->path_node;
      if (!up->parent) {
        tree->head = -1;
        continue;
      }
      tree->path_buf[tree->path_len++] = tree->head;
      tree->head = ist_item_id(up->item);
      tree->path_node = up->parent;
    }
    const int head = tree->head;
    const int app = tree->appearances[head];
    if (!(app & 2) || (tree->head_only && app != 2)) continue;

    SETNODE* node = tree->iter_node;
    const float joint = node->counts[tree->iter_index];
    if (joint < static_cast<float>(smin_set)) {
      tree->head = -1;
      continue;
    }
    double s_a = 0;
    double body;
    if (tree->path_len > 0)
      body = ist_pathcnt(tree->path_node, tree->path_buf, tree->path_len, &s_a);
    else
      body = own_count(node, n, &s_a);
    if (static_cast<float>(body) < static_cast<float>(smin_body)) continue;

    const double n_ab = joint;
    const double n_a = body;
    const double n_b = root->counts[head];
    const double s_b = root->squares[head];
    const bool crisp = n_a == s_a && root->counts[head] == root->squares[head];
    const double cf = n_ab / n_a;
    const double p_a = n_a / n;
    const double p_b = n_b / n;

    const double phi = implication_intensity(n, n_a, s_a, n_b, s_b, n_ab, crisp, binomial_model);
    const double entropy = entropic_index(n, n_a, n_b, n_ab);
    const double impl = implifiance_index(phi, n, n_a, n_b, n_ab);
    const double simi = classical_similarity(n, n_a, n_b, n_ab);
    *occ_body = n_a;
    *occ_head = n_b;
    *classical = phi;
    *entropic = entropy;
    *implifiance = impl;
    *classical_simi = simi;

    const int size = tree->rule_size;
    if (size == max_size) {
      if (tree->min_confidence - 1e-12 > (use_intensity ? phi : impl)) continue;
    } else if (size < max_size) {
      if (tree->min_confidence == 0) continue;
    }
    double t = 0;
    if (tree->measure >= 1 && tree->measure <= 5 && size >= 2) {
      t = rule_measure(tree->measure, cf, p_a, p_b);
      if (!(t >= tree->min_measure)) continue;
    }

    // The body is the set without the head, ascending: the counter item is
    // the largest, then the node items going up, so fill from the top end.
    int pos = size - 1;
    const int counter_item = node->offset + tree->iter_index;
    if (counter_item != head) rule[pos--] = counter_item;
    for (SETNODE* p = node; p->parent; p = p->parent) {
      const int item = ist_item_id(p->item);
      if (item != head) rule[pos--] = item;
    }
    rule[0] = head;
    *support = (tree->support_mode == 1 ? n_a : n_ab) / n;
    *confidence = cf;
    if (measure_value) *measure_value = t;
    return size;
  }
}

int ist_hedge(ISTREE* tree, int* hedge, double* support, double* confidence) {
  if (!start_enumeration(tree)) return -1;
  const double n = tree->txn_count;
  const int smin = ceil_count(n * tree->min_support);
  for (;;) {
    if (stop_asked(tree)) return IST_STOPPED;
    if (!next_set(tree, false)) return -1;
    SETNODE* node = tree->iter_node;
    const int item = node->offset + tree->iter_index;
    const float count = node->counts[tree->iter_index];
    if (count < static_cast<float>(smin)) continue;
    const double n_s = count;
    double average;
    if (!node->parent) {
      average = n_s / n;
    } else {
      // Mean confidence of the rules of S with one-item heads: leave out the
      // counter item, then each node's item going up. A missing subset
      // counts 0 and makes the average infinite.
      double square_sum;
      double sum = n_s / own_count(node, n, &square_sum);
      int* path = tree->path_buf;
      path[0] = item;
      int k = 1;
      for (SETNODE* p = node; p->parent; p = p->parent) {
        sum += n_s / ist_pathcnt(p->parent, path, k, &square_sum);
        path[k++] = ist_item_id(p->item);
      }
      average = sum / tree->rule_size;
    }
    *confidence = average;
    if (average < tree->min_measure) continue;
    *support = n_s / n;
    return current_set(tree, hedge);
  }
}

}  // namespace tavex_miner
