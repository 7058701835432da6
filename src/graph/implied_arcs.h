// Which arcs of an implicative graph a path of other arcs, all at least as
// strong, already implies, so that a drawing can leave them out.
//
// The arcs are taken by rank (the threshold an arc reaches, strongest
// first); within a rank the weakest arcs go first (ties by tail, then head),
// and an arc is hidden only when a path of arcs still shown leads from its
// tail to its head. On a graph without cycles this hides exactly the arcs
// that some path bypasses; with cycles it never hides both of two arcs that
// only bypass each other, so what is shown reaches everything the arcs reach,
// at every rank.
//
// Contract: nodes are 0 .. n-1; arc k runs from from[k] to to[k] (distinct
// nodes, no arc given twice) with value[k] and rank[k] (smaller ranks first).
// Nothing is printed. The host is asked whether to stop between rows of the
// reachability table and every few hundred arcs (tavex::Interrupted).
// Cost: per rank, a reachability table by bit rows, O(n^3 / 64) word
// operations, then O(n / 64) per arc, and a breadth-first search over bit rows
// for the arcs whose tail lies on a cycle; memory: four n x n tables of bits.
#ifndef TAVEX_GRAPH_IMPLIED_ARCS_H
#define TAVEX_GRAPH_IMPLIED_ARCS_H

#include <vector>

#include "common/host_hooks.h"

namespace tavex_graph {

std::vector<char> implied_arcs(int n, const std::vector<int>& from, const std::vector<int>& to,
                               const std::vector<double>& value, const std::vector<int>& rank,
                               const tavex::HostHooks* hooks = nullptr);

}  // namespace tavex_graph

#endif
