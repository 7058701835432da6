// Item set tree: creation, counting, level addition and cursor navigation.
#include "miner/itemset_tree.h"

#include <cassert>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "miner/sorting.h"

namespace tavex_miner {

namespace {

constexpr int LEVEL_STEP = 32;

// Bytes of a node with `size` counters and `child_count` child slots. The
// fields take 48 bytes and the float arrays come in pairs, so the child
// pointers that follow them stay aligned.
std::size_t node_bytes(int size, int child_count) {
  return sizeof(SETNODE) + 2 * static_cast<std::size_t>(size) * sizeof(float) +
         static_cast<std::size_t>(child_count) * sizeof(SETNODE*);
}

// Points counts and squares at the arrays behind the fields; needed after
// every allocation or move of a node.
void bind_arrays(SETNODE* node) {
  node->counts = reinterpret_cast<float*>(node + 1);
  node->squares = node->counts + node->size;
}

// A new node without children whose counters are all 0, or null.
SETNODE* new_node(SETNODE* parent, std::int32_t item, int offset, int size) {
  SETNODE* node = static_cast<SETNODE*>(std::malloc(node_bytes(size, 0)));
  if (!node) return nullptr;
  node->parent = parent;
  node->next = nullptr;
  node->item = item;
  node->offset = offset;
  node->size = size;
  node->child_count = 0;
  bind_arrays(node);
  std::memset(node->counts, 0, 2 * static_cast<std::size_t>(size) * sizeof(float));
  return node;
}

// Item of the first child of a node that has children.
inline int first_child_item(SETNODE* node) {
  return ist_item_id(ist_children(node)[0]->item);
}

// Adds a transaction's remaining items below `node`, every count weighted by
// the product of the values on the way down. Items are ascending, so the scan
// stops at the first item past the node's counters. One array access per
// step: the counter by item - offset, the child by item - first child's item.
void count_node(SETNODE* node, const int* items, const float* values, int n, float weight) {
  SETNODE** children = nullptr;
  int first = 0;
  if (node->child_count > 0) {
    children = ist_children(node);
    first = first_child_item(node);
  }
  for (int i = 0; i < n; ++i) {
    int k = items[i] - node->offset;
    if (k < 0) continue;
    if (k >= node->size) return;
    float w = values[i] * weight;
    node->counts[k] += w;
    node->squares[k] += w * w;
    if (children) {
      int c = items[i] - first;
      if (c >= 0 && c < node->child_count && children[c])
        count_node(children[c], items + i + 1, values + i + 1, n - i - 1, w);
    }
  }
}

// count_node for the levels `skip` and more below node only: the levels
// above are walked through with the same carried weights, without adding.
void count_below(SETNODE* node, const int* items, const float* values, int n, float weight,
                 int skip) {
  if (skip <= 0) {
    count_node(node, items, values, n, weight);
    return;
  }
  if (node->child_count <= 0) return;
  SETNODE** children = ist_children(node);
  const int first = first_child_item(node);
  for (int i = 0; i < n; ++i) {
    int k = items[i] - node->offset;
    if (k < 0) continue;
    if (k >= node->size) return;
    int c = items[i] - first;
    if (c >= 0 && c < node->child_count && children[c])
      count_below(children[c], items + i + 1, values + i + 1, n - i - 1, values[i] * weight,
                  skip - 1);
  }
}

// Counters that count_node would touch below node for these items.
long long cost_node(const SETNODE* node, const int* items, int n) {
  SETNODE* const* children = nullptr;
  int first = 0;
  if (node->child_count > 0) {
    children = reinterpret_cast<SETNODE* const*>(node->squares + node->size);
    first = ist_item_id(children[0]->item);
  }
  long long cost = 0;
  for (int i = 0; i < n; ++i) {
    int k = items[i] - node->offset;
    if (k < 0) continue;
    if (k >= node->size) break;
    ++cost;
    if (children) {
      int c = items[i] - first;
      if (c >= 0 && c < node->child_count && children[c])
        cost += cost_node(children[c], items + i + 1, n - i - 1);
    }
  }
  return cost;
}

// Whether every subset of p's set + {a, b} that leaves out one item of p's
// set is counted at least smin. Walks up from p's parent, appending to the
// look-up path the item of the node just left, so each ancestor is asked for
// the set without its own child's item. path holds depth + 1 slots.
bool subsets_frequent(SETNODE* p, int a, int b, double smin, int* path) {
  path[0] = b;
  path[1] = a;
  int k = 2;
  SETNODE* below = p;
  for (SETNODE* anc = p->parent; anc; anc = anc->parent) {
    double square_sum;
    if (ist_pathcnt(anc, path, k, &square_sum) < smin) return false;
    path[k++] = ist_item_id(below->item);
    below = anc;
  }
  return true;
}

void free_level(SETNODE* node) {
  while (node) {
    SETNODE* next = node->next;
    std::free(node);
    node = next;
  }
}

}  // namespace

// Cost: three small allocations and one root of n counters.
ISTREE* ist_create(int n, double supp, double conf, int mode, const char* app_codes) {
  if (n < 0) return nullptr;
  ISTREE* tree = static_cast<ISTREE*>(std::calloc(1, sizeof(ISTREE)));
  if (!tree) return nullptr;
  tree->levels = static_cast<SETNODE**>(std::calloc(LEVEL_STEP, sizeof(SETNODE*)));
  tree->path_buf = static_cast<int*>(std::malloc(LEVEL_STEP * sizeof(int)));
  tree->appearances = static_cast<unsigned char*>(std::malloc(n > 0 ? n : 1));
  SETNODE* root = new_node(nullptr, 0, 0, n);
  if (!tree->levels || !tree->path_buf || !tree->appearances || !root) {
    std::free(root);
    std::free(tree->levels);
    std::free(tree->path_buf);
    std::free(tree->appearances);
    std::free(tree);
    return nullptr;
  }
  tree->levels[0] = root;
  tree->level_capacity = LEVEL_STEP;
  tree->depth = 1;
  tree->txn_count = 0;
  tree->min_support = supp;
  tree->min_confidence = conf;
  tree->support_mode = mode & 3;
  tree->measure = 0;
  tree->min_measure = 1.0;
  tree->cursor = root;
  tree->iter_node = nullptr;
  tree->iter_index = -1;
  tree->path_node = nullptr;
  tree->head = -1;
  tree->rule_size = 1;
  tree->path_len = 0;
  tree->head_only = 0;
  tree->item_count = n;
  tree->unit_values = 0;
  tree->hooks = nullptr;
  tree->interrupt_countdown = 0;
  tree->counted_levels = 0;
  tree->all_ones = -1;
  for (int i = 0; i < n; ++i)
    tree->appearances[i] = static_cast<unsigned char>(app_codes ? (app_codes[i] & 3) : 3);
  return tree;
}

// Deepest level first, so children go before their parents.
void ist_delete(ISTREE* tree) {
  if (!tree) return;
  for (int d = tree->depth - 1; d >= 0; --d) free_level(tree->levels[d]);
  std::free(tree->levels);
  std::free(tree->path_buf);
  std::free(tree->appearances);
  std::free(tree);
}

// Cost: one pass over every counter of the tree.
void ist_clear(ISTREE* tree) {
  for (int d = 0; d < tree->depth; ++d)
    for (SETNODE* node = tree->levels[d]; node; node = node->next)
      std::memset(node->counts, 0, 2 * static_cast<std::size_t>(node->size) * sizeof(float));
  tree->txn_count = 0;
  tree->iter_node = nullptr;
  tree->counted_levels = 0;
}

void ist_count(ISTREE* tree, int* items, float* values, int n, int sort) {
  if (sort) ist_sort(items, values, n);
  assert(sort || ist_ascending(items, n));
  count_below(tree->levels[0], items, values, n, 1.0f, tree->counted_levels);
  tree->txn_count++;
}

namespace {

// Appends the image of node (at depth level) and of the nodes below it that
// lead to a counted one; returns its place, or -1 (nothing appended) when
// neither it nor anything below it is counted.
int walk_node(const SETNODE* node, int level, int skip, IstWalk* walk) {
  const int self = static_cast<int>(walk->nodes.size());
  const std::size_t children_before = walk->children.size();
  walk->nodes.push_back({node->offset, node->size, 0, 0, 0, -1});
  if (level >= skip) {
    walk->nodes[self].slot = walk->slots;
    walk->counted.push_back(const_cast<SETNODE*>(node));
    walk->first_slot.push_back(walk->slots);
    walk->slots += node->size;
  }
  if (node->child_count > 0) {
    SETNODE* const* from = reinterpret_cast<SETNODE* const*>(node->squares + node->size);
    const int first = ist_item_id(from[0]->item);
    // The child slots from the first to the last child that leads anywhere.
    std::vector<int> made(node->child_count, -1);
    int lo = -1, hi = -1;
    for (int c = 0; c < node->child_count; ++c) {
      if (!from[c]) continue;
      made[c] = walk_node(from[c], level + 1, skip, walk);
      if (made[c] < 0) continue;
      if (lo < 0) lo = c;
      hi = c;
    }
    if (lo >= 0) {
      IstWalkNode& image = walk->nodes[self];
      image.first = first + lo;
      image.child_count = hi - lo + 1;
      image.children = static_cast<std::int32_t>(walk->children.size());
      walk->children.insert(walk->children.end(), made.begin() + lo, made.begin() + hi + 1);
    }
  }
  if (walk->nodes[self].slot < 0 && walk->nodes[self].child_count == 0) {
    walk->nodes.resize(self);
    walk->children.resize(children_before);
    return -1;
  }
  return self;
}

// ist_walk_count below the image of one node: the walk of count_below,
// adding 1 to a slot instead of a product to a counter.
void walk_count(const IstWalk& walk, const IstWalkNode& node, const int* items, int n,
                std::uint16_t* slots) {
  std::uint16_t* own = node.slot >= 0 ? slots + node.slot : nullptr;
  const std::int32_t* children =
      node.child_count > 0 ? walk.children.data() + node.children : nullptr;
  for (int i = 0; i < n; ++i) {
    const int k = items[i] - node.offset;
    if (k < 0) continue;
    if (k >= node.size) return;
    if (own) ++own[k];
    if (children) {
      const unsigned c = static_cast<unsigned>(items[i] - node.first);
      if (c < static_cast<unsigned>(node.child_count) && children[c] >= 0)
        walk_count(walk, walk.nodes[children[c]], items + i + 1, n - i - 1, slots);
    }
  }
}

}  // namespace

void ist_walk_make(const ISTREE* tree, IstWalk* walk) {
  *walk = IstWalk();
  walk_node(tree->levels[0], 0, tree->counted_levels, walk);
}

void ist_walk_count(const IstWalk& walk, const int* items, int n, std::uint16_t* slots) {
  if (!walk.nodes.empty()) walk_count(walk, walk.nodes[0], items, n, slots);
}

double ist_extension_threshold(const ISTREE* tree) {
  double smin;
  if (tree->support_mode != 3) {
    smin = tree->min_support * tree->txn_count;
  } else if (tree->unit_values) {
    // The smallest count a rule's set must reach when rules are extracted.
    smin = std::ceil(tree->min_support * tree->txn_count);
  } else {
    // Every set that occurs at all is extended; support is then filtered
    // only when rules are extracted.
    smin = tree->min_support;
  }
  return smin < 1 ? 1 : smin;
}

void ist_count_owned(ISTREE* tree, const int* items, const float* values, int n, int lo, int hi,
                     float* root_counts, float* root_squares) {
  SETNODE* root = tree->levels[0];
  SETNODE** children = nullptr;
  int first = 0;
  if (root->child_count > 0) {
    children = ist_children(root);
    first = first_child_item(root);
  }
  const int skip = tree->counted_levels;
  for (int i = 0; i < n; ++i) {
    int k = items[i] - root->offset;
    if (k < lo) continue;
    if (k >= hi) return;
    float w = values[i] * 1.0f;  // the root's carried weight, as in ist_count
    if (skip <= 0) {
      root_counts[k] += w;
      root_squares[k] += w * w;
    }
    if (children) {
      int c = items[i] - first;
      if (c >= 0 && c < root->child_count && children[c])
        count_below(children[c], items + i + 1, values + i + 1, n - i - 1, w, skip - 1);
    }
  }
}

void ist_count_cost(const ISTREE* tree, const int* items, int n, long long* cost) {
  const SETNODE* root = tree->levels[0];
  SETNODE* const* children = nullptr;
  int first = 0;
  if (root->child_count > 0) {
    children = reinterpret_cast<SETNODE* const*>(root->squares + root->size);
    first = ist_item_id(children[0]->item);
  }
  for (int i = 0; i < n; ++i) {
    int k = items[i] - root->offset;
    if (k < 0) continue;
    if (k >= root->size) return;
    long long c = 1;
    if (children) {
      int slot = items[i] - first;
      if (slot >= 0 && slot < root->child_count && children[slot])
        c += cost_node(children[slot], items + i + 1, n - i - 1);
    }
    cost[k] += c;
  }
}

// Cost: for every deepest node, every pair of its frequent counters, each
// checked against the d subsets one level up through ist_pathcnt.
int ist_addlvl(ISTREE* tree) {
  if (tree->depth >= tree->level_capacity) {
    int capacity = tree->level_capacity + LEVEL_STEP;
    SETNODE** levels =
        static_cast<SETNODE**>(std::realloc(tree->levels, capacity * sizeof(SETNODE*)));
    if (!levels) return -1;
    tree->levels = levels;
    int* path = static_cast<int*>(std::realloc(tree->path_buf, capacity * sizeof(int)));
    if (!path) return -1;
    tree->path_buf = path;
    tree->level_capacity = capacity;
  }
  // The subset look-ups need a path of depth + 1 items.
  assert(tree->depth + 1 <= tree->level_capacity);
  const double smin = ist_extension_threshold(tree);

  const unsigned char* app = tree->appearances;
  SETNODE* new_first = nullptr;
  SETNODE* new_last = nullptr;
  bool failed = false;
  bool stopped = false;
  SETNODE** link = &tree->levels[tree->depth - 1];  // what points at p in the level list
  for (SETNODE* p = *link; p && !failed; p = *link) {
    if (tavex::StopAsked(tree->hooks)) {
      failed = stopped = true;
      break;
    }
    const bool p_head_only = (p->item & IST_HEAD_ONLY) != 0;
    SETNODE* p_first = nullptr;  // first child made for p
    SETNODE* p_last = nullptr;
    for (int i = 0; i < p->size; ++i) {
      const int a = p->offset + i;
      if (app[a] == 0 || (app[a] == 2 && p_head_only)) continue;
      const bool flagged = app[a] == 2 || p_head_only;
      if (p->counts[i] < smin) continue;
      int lo = -1, hi = -1;
      for (int j = i + 1; j < p->size; ++j) {
        const int b = p->offset + j;
        if (app[b] == 0 || (app[b] == 2 && flagged) || p->counts[j] < smin) continue;
        if (!subsets_frequent(p, a, b, smin, tree->path_buf)) continue;
        if (lo < 0) lo = b;
        hi = b;
      }
      if (lo < 0) continue;
      SETNODE* child = new_node(p, a | (flagged ? IST_HEAD_ONLY : 0), lo, hi - lo + 1);
      if (!child) {
        failed = true;
        break;
      }
      if (new_last)
        new_last->next = child;
      else
        new_first = child;
      new_last = child;
      if (!p_first) p_first = child;
      p_last = child;
    }
    if (failed || !p_first) {
      link = &p->next;
      continue;
    }
    // Append the child array to p itself; p may move, so everything that
    // points at it is re-linked: its children, its parent's slot, the level
    // list and the cursor.
    const int first_item = ist_item_id(p_first->item);
    const int slots = ist_item_id(p_last->item) - first_item + 1;
    int parent_slot = p->parent ? ist_item_id(p->item) - first_child_item(p->parent) : -1;
    assert(!p->parent || (parent_slot >= 0 && parent_slot < p->parent->child_count &&
                          ist_children(p->parent)[parent_slot] == p));
    const bool was_cursor = tree->cursor == p;
    SETNODE* moved = static_cast<SETNODE*>(std::realloc(p, node_bytes(p->size, slots)));
    if (!moved) {
      failed = true;
      break;
    }
    bind_arrays(moved);
    moved->child_count = slots;
    SETNODE** children = ist_children(moved);
    for (int k = 0; k < slots; ++k) children[k] = nullptr;
    for (SETNODE* c = p_first;; c = c->next) {
      assert(ist_item_id(c->item) - first_item < slots);
      children[ist_item_id(c->item) - first_item] = c;
      c->parent = moved;
      if (c == p_last) break;
    }
    if (moved->parent) ist_children(moved->parent)[parent_slot] = moved;
    *link = moved;
    if (was_cursor) tree->cursor = moved;
    link = &moved->next;
  }

  if (failed) {
    free_level(new_first);
    for (SETNODE* p = tree->levels[tree->depth - 1]; p; p = p->next) p->child_count = 0;
    return stopped ? IST_STOPPED : -1;
  }
  if (!new_first) return 1;
  // The levels there were keep their counts; the next pass counts the new one.
  tree->levels[tree->depth] = new_first;
  tree->counted_levels = tree->depth;
  tree->depth++;
  tree->txn_count = 0;
  tree->iter_node = nullptr;
  return 0;
}

void ist_init(ISTREE* tree, int min_size, int eval, double min_eval) {
  tree->head = -1;
  tree->iter_index = -1;
  tree->path_node = nullptr;
  tree->iter_node = nullptr;
  tree->rule_size = min_size > 1 ? min_size : 1;
  tree->measure = (eval >= 0 && eval <= 5) ? eval : 0;
  tree->min_measure = min_eval;
}

void ist_up(ISTREE* tree, int to_root) {
  if (to_root)
    tree->cursor = tree->levels[0];
  else if (tree->cursor->parent)
    tree->cursor = tree->cursor->parent;
}

int ist_down(ISTREE* tree, int item) {
  SETNODE* node = tree->cursor;
  if (node->child_count <= 0) return -1;
  int k = item - first_child_item(node);
  if (k < 0 || k >= node->child_count || !ist_children(node)[k]) return -1;
  tree->cursor = ist_children(node)[k];
  return 0;
}

float ist_getcnt(ISTREE* tree, int item) {
  SETNODE* node = tree->cursor;
  int k = item - node->offset;
  if (k < 0 || k >= node->size) return -1;
  return node->counts[k];
}

// Cost: k - 1 child steps and one counter read.
float ist_pathcnt(SETNODE* node, const int* path, int k, double* square_sum) {
  for (int i = k - 1; i >= 1; --i) {
    if (node->child_count <= 0) return 0;
    int c = path[i] - first_child_item(node);
    if (c < 0 || c >= node->child_count) return 0;
    node = ist_children(node)[c];
    if (!node) return 0;
  }
  int idx = path[0] - node->offset;
  if (idx < 0 || idx >= node->size) return 0;
  *square_sum = node->squares[idx];
  return node->counts[idx];
}

}  // namespace tavex_miner
