// Cohesive hierarchy: an ascending classification of the variables into
// ordered classes, in which every level joins the ordered pair of classes
// (A, B) whose union, A's members followed by B's, is the most cohesive.
//
// index[a][b] is the implication of variable a on variable b. The cohesion of a
// class c1..cs is 1 for s = 1, index[c1][c2] for s = 2, and for s >= 3 the
// product P of index[cp][cq] over the pairs p < q raised to 2 / (s (s - 1))
// (0 when P is 0). The value of an ordered pair of two single variables is
// their index; of any other ordered pair, the cohesion of its union, computed
// as (PAB (PA PB))^(2 / (s (s - 1))) from the products within A, within B and
// across, and 0 when one of the three is 0.
//
// Choice of the pair, scanning (l, m) with l != m in row-major order from a
// best of -1: a higher value is taken; so is an equal value while the best is
// not positive; an equal positive value is a tie, won by the larger class
// implication sqrt(cR cL) M^(nA nB) (M the largest link from the left class to
// the right one, at least 0), then by the more cohesive left class, while the
// current pair's own reverse with equal implication and cohesion leaves the
// current pair and marks the level 10 in level_significance. The agglomeration
// stops when the best is 0, or when nothing could be taken at all (every value
// NaN or below -1). The left class survives; the level's value is the
// cohesion of the class formed, recomputed from its members.
#ifndef TAVEX_TREES_COHESIVE_HIERARCHY_H
#define TAVEX_TREES_COHESIVE_HIERARCHY_H

#include "trees/tree_structures.h"

namespace tavex_trees {

// Agglomerates tree (as InitialiseTree left it, index filled) into the cohesive
// hierarchy, writes the marks 0 or 10 of every level formed into
// level_significance and builds the final tree strings from every class that
// is not empty (variables never merged included). When verbose, prints first
// the line "1" and the line n on console.out and "Nb col n" on console.trace,
// then per level the "Classification" line on console.out.
// Cost: n^2 doubles for the pair values, and as many for the columns of index
// unless tree.index_by_column holds them. A merge recomputes the values of
// the ordered pairs that hold the new class, O(size n) multiplications
// through rows and columns of index and 2n
// powers, and the within product of the new class, O(size^2). A row whose
// maximum sat on a merged class keeps it as a bound and is rescanned, O(n),
// only when the search reaches it. Ties compute the largest link of the two
// pairs from their members.
// With min_cohesion above 0 the agglomeration also stops as soon as the most
// cohesive union left falls below it; refused (may be null) then receives
// that union's value, and NaN when the tree stopped for any other reason.
void CohesiveHierarchy(TreeState& tree, bool verbose, TreeConsole& console,
                       double min_cohesion = 0.0, double* refused = nullptr);

}  // namespace tavex_trees

#endif
