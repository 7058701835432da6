// Similarity tree: an ascending classification of the variables in which every
// level merges the two classes with the highest class similarity.
//
// The similarity of classes i < j is, for two single variables, index[i][j];
// otherwise M^(size(i) size(j)), M the largest index[x][y] with x in class i
// and y in class j (NaN when index[i][j], the link of their two founders, is
// NaN, since a running maximum seeded with NaN stays NaN). Empty classes have
// similarity 0. The pair taken is the first one in row-major order (i, then j)
// among those of the highest similarity, and only a similarity strictly above
// 1e-12 is ever taken: the agglomeration stops at the first level where none
// is. The class of smaller index survives; the level's value is the chosen
// similarity.
#ifndef TAVEX_TREES_SIMILARITY_TREE_H
#define TAVEX_TREES_SIMILARITY_TREE_H

#include <string>
#include <vector>

#include "trees/tree_structures.h"

namespace tavex_trees {

// Agglomerates tree (as InitialiseTree left it, index filled) into the
// similarity tree and builds the final tree strings from the classes that are
// not empty and have been merged at least once. When verbose, prints first the
// variable names and then the subject names one per line on console.out, and
// per level the "Level" line on console.trace and the "Classification" line
// on console.out.
// Cost: n^2 doubles for the largest directed links (n(n - 1)/2 when index is
// symmetric, NaN entries matching -inf) and n(n - 1)/2 for the class
// similarities (the upper triangle, row by row); O(live classes) per
// merge to update them, plus as much for every row whose best partner was one
// of the two classes merged. Similarities that surely lie below the threshold
// are not raised to their powers. index_by_column, when given, is read where
// the columns of index are walked. Values outside 0..1, infinite
// or NaN are compared as they are; at most n - 1 levels are formed.
void SimilarityTree(TreeState& tree, const std::vector<std::string>& subject_names, bool verbose,
                    TreeConsole& console);

}  // namespace tavex_trees

#endif
