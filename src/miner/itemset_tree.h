// Item set tree of the rule miner: the level-wise counting structure behind
// the rules and hyperedges.
//
// A node at depth d stands for a d-item set and holds one counter per
// candidate item, so it counts the (d+1)-item sets formed with each of them.
// Transactions are weighted: a set's count is the sum over the transactions of
// the product of its items' values, and beside each count the tree keeps the
// sum of the squared products (a variance term of the implicative indices).
//
// Ownership: the caller owns the tree it creates and releases it with
// ist_delete. Nothing here prints. Memory exhaustion is reported by a null
// tree (ist_create) or -1 (ist_addlvl), never by an exception.
//
// Rule and hyperedge enumeration over a counted tree (ist_rule, ist_hedge)
// live in rules.h; they share the enumeration fields below.
#ifndef TAVEX_MINER_ITEMSET_TREE_H
#define TAVEX_MINER_ITEMSET_TREE_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/host_hooks.h"

namespace tavex_miner {

// Bit 31 of a node's item: the node's set holds an item of appearance 2
// (head only).
constexpr std::int32_t IST_HEAD_ONLY = INT32_MIN;
// The item of a node without its head-only flag.
inline std::int32_t ist_item_id(std::int32_t item) {
  return item & INT32_MAX;
}

// ist_addlvl, ist_rule and ist_hedge: the host's interrupt hook stopped the work.
constexpr int IST_STOPPED = -2;

// One node: the fields, then in the same allocation `size` counts, `size`
// square sums and `child_count` child pointers. Child k is the node for item
// (first child's item) + k, or null.
struct SETNODE {
  SETNODE* parent;           // set without this node's item; null for the root
  SETNODE* next;             // next node of the same level, in creation order
  std::int32_t item;         // last (largest) item of the set, flag in bit 31
  std::int32_t offset;       // item of counter 0
  std::int32_t size;         // number of counters
  std::int32_t child_count;  // length of the child array
  float* counts;             // the `size` counts
  float* squares;            // the `size` sums of squared products
};

// The child array that follows a node's square sums.
inline SETNODE** ist_children(SETNODE* node) {
  return reinterpret_cast<SETNODE**>(node->squares + node->size);
}

struct ISTREE {
  SETNODE** levels;       // first node of each level; level 0 is the root
  int level_capacity;     // slots of levels and path_buf (grows by 32)
  int depth;              // levels in use
  int txn_count;          // transactions counted since the last reset
  double min_support;     // fraction of the transactions
  double min_confidence;  // fraction
  int support_mode;       // 1: support of the body; 3: of body and head
  int measure;            // additional evaluation measure 0..5
  double min_measure;     // minimal value of that measure (a fraction)
  SETNODE* cursor;        // current node of ist_up/ist_down/ist_getcnt
  SETNODE* iter_node;     // enumeration: current node
  int iter_index;         // enumeration: current counter
  SETNODE* path_node;     // enumeration: next node up whose item may be the head
  int head;               // enumeration: current head, -1 when none
  int rule_size;          // size of the sets currently enumerated
  int* path_buf;          // body items collected for a support look-up
  int path_len;
  int head_only;               // the current set holds a head-only item
  int item_count;              // n: items 0..n-1
  unsigned char* appearances;  // code of every item: 0 ignore, 1 body, 2 head, 3 both
  // Every value counted lies in 0..1 (set by the caller; 0 at creation). A
  // superset then never counts more than any of its subsets, so in support
  // mode 3 sets below the rule support threshold are not extended either:
  // none of their supersets can reach it.
  int unit_values;
  // Asked while a level is added and while rules or hyperedges are
  // enumerated whether to stop (null at creation: never), on the thread that
  // owns the tree; set by the caller.
  const tavex::HostHooks* hooks;
  int interrupt_countdown;  // candidates left before the next question
  // Levels whose counters are complete and that a counting pass leaves
  // alone: 0 at creation and after ist_clear (a pass counts every level),
  // the levels there were before ist_addlvl added one (a pass counts only
  // the new level).
  int counted_levels;
  // Whether every value of the sets counted from memory is 1: -1 until the
  // threaded counting first asks (kept by the tree, so that it asks once).
  int all_ones;
};

// New tree over items 0..n-1 with all root counters 0, or null on memory
// exhaustion (nothing leaks). supp and conf are fractions; mode & 3 becomes
// the support mode; app_codes (n codes, may be null for "both" everywhere)
// are masked with 3.
ISTREE* ist_create(int n, double supp, double conf, int mode, const char* app_codes);

// Frees every node, the level array, the path buffer and the tree. Null is a
// no-op.
void ist_delete(ISTREE* tree);

// Sets every count and square sum to 0, txn_count to 0 and the enumeration
// back to its start.
void ist_clear(ISTREE* tree);

// Whether n items are strictly ascending: the order that ist_count takes
// without sorting and that normalised sets have.
inline bool ist_ascending(const int* items, int n) {
  for (int i = 1; i < n; ++i)
    if (items[i - 1] >= items[i]) return false;
  return true;
}

// Adds one transaction of n items with their values to the counters of the
// levels from counted_levels on (after ist_addlvl: the new level only). With
// sort non-zero the items are sorted first (values moving with them);
// otherwise they must be ascending without repeats. Items outside 0..n-1 of
// the tree are ignored. A counter receives the same products in the same
// order whether the levels above it are counted in the same pass or not, so
// counting only the new level gives the bits of counting all levels again.
// Cost: one array access per tree step; no allocation.
void ist_count(ISTREE* tree, int* items, float* values, int n, int sort);

// Counting in threads: ist_count restricted to the root counters of the
// items lo .. hi-1 and everything below them, without txn_count. Threads
// that own disjoint items may count the same transactions at once; every
// counter then receives the same additions in the same order as ist_count
// gives it, so the counts are the same bits. The root's counts and square
// sums of the owned items go to root_counts and root_squares (n each)
// instead of the root itself.
void ist_count_owned(ISTREE* tree, const int* items, const float* values, int n, int lo, int hi,
                     float* root_counts, float* root_squares);

// Adds to cost[i] the number of counters that ist_count would touch below
// and at the root counter of item i for this transaction (a work estimate).
void ist_count_cost(const ISTREE* tree, const int* items, int n, long long* cost);

// Counting in threads by transactions, for unit values only. Every thread
// counts a share of the sets into slots of its own, one per counter of the
// levels a pass counts (counted_levels on), and the slots are then added into
// the tree. Unit values sum to whole numbers, exact in float below 2^24
// whatever the order, so the tree gets the bits of counting every set into
// it.
//
// The threads walk an image of the tree made for the pass (ist_walk_make):
// the nodes that lead to a counted one, each a few integers, kept side by
// side in the order of the walk, so that the walk touches little memory and
// no counter of the levels already counted.
struct IstWalkNode {
  std::int32_t offset;       // item of counter 0
  std::int32_t size;         // number of counters
  std::int32_t first;        // item of child slot 0
  std::int32_t child_count;  // child slots (0: no child leads to a counted node)
  std::int32_t children;     // place of child slot 0 in IstWalk::children
  std::int64_t slot;         // slot of counter 0, or -1 for a level counted before
};
struct IstWalk {
  std::vector<IstWalkNode> nodes;        // nodes[0] is the root
  std::vector<std::int32_t> children;    // node index of each child slot, -1 for none
  std::vector<SETNODE*> counted;         // the counted nodes, in the order of their slots
  std::vector<std::int64_t> first_slot;  // slot of counter 0 of each of them
  std::int64_t slots = 0;                // slots in all
};
// Makes the image of the tree for its next pass (nothing when no node is
// counted). Throws std::bad_alloc on memory exhaustion.
void ist_walk_make(const ISTREE* tree, IstWalk* walk);
// Adds 1 to the slot of every counter that ist_count would add to for a set
// of unit values (ascending items, n of them). Reads the image only, so
// threads may count into slots of their own at once. A 16-bit slot holds the
// counts of 65 535 sets.
void ist_walk_count(const IstWalk& walk, const int* items, int n, std::uint16_t* slots);

// Support threshold of ist_addlvl: min_support * txn_count (at least 1); in
// support mode 3 1, or with unit_values the rule threshold
// ceil(min_support * txn_count) (at least 1).
double ist_extension_threshold(const ISTREE* tree);

// Adds a level of nodes below the deepest one: 0 when a level was added (the
// counts of the levels before it are kept, txn_count is 0, and every
// transaction must be counted again, which adds to the new level only), 1 when
// no node could be created (tree unchanged), -1 on memory exhaustion or
// IST_STOPPED when the interrupt hook said so between two nodes of the
// deepest level (the half-built level is dropped either way).
int ist_addlvl(ISTREE* tree);

// Prepares rule or hyperedge enumeration: sets of min_size items first (at
// least 1), measure eval (0 when outside 0..5) with minimal value min_eval.
void ist_init(ISTREE* tree, int min_size, int eval, double min_eval);

// Cursor navigation: to the root (to_root non-zero) or the parent; to the
// child for item (0, or -1 without such a child, cursor unchanged); the count
// of item in the cursor node (-1 when the node has no counter for it).
void ist_up(ISTREE* tree, int to_root);
int ist_down(ISTREE* tree, int item);
float ist_getcnt(ISTREE* tree, int item);

// Count of path[0] in the node reached from node by following the children
// for path[k-1], path[k-2], ..., path[1]; stores that counter's square sum in
// *square_sum. With k = 1 it reads node's own counter. A missing child or an
// item outside a node's range gives 0 and leaves *square_sum unchanged.
float ist_pathcnt(SETNODE* node, const int* path, int k, double* square_sum);

}  // namespace tavex_miner

#endif
