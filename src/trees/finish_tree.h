// The steps that follow an agglomeration, in their order: the significant
// levels, then the contributive and typical categories. Both builders' callers
// end a tree through FinishTree; the steps themselves live in
// significant_levels.h and categories.h, which build on tree_structures.h.
#ifndef TAVEX_TREES_FINISH_TREE_H
#define TAVEX_TREES_FINISH_TREE_H

#include <ostream>
#include <string>
#include <vector>

#include "common/host_hooks.h"
#include "trees/tree_structures.h"

namespace tavex_trees {

// Flags and category input of the steps after the agglomeration.
struct TreeFinish {
  bool verbose = false;
  bool contribution = false;
  bool typicality = false;
  TreeKind tree_kind = TreeKind::similarity;
  const SupplementaryMatrix* supplementary = nullptr;  // category step only if it has columns
  const std::vector<std::string>* subject_names = nullptr;
  const tavex::HostHooks* hooks = nullptr;  // told the levels done, asked whether to stop
  // Score the subjects in both modes into TreeFindings, with or without
  // categories; a mode that is not reported is scored without printing.
  bool subjects = false;
};

// Marks the significant levels (always, also with no level), then, when the
// supplementary matrix has at least one column, reports the contributive
// categories if asked and then the typical ones if asked. When findings is
// given, it receives what the two steps computed (the same doubles they print).
// With finish.subjects, both modes score the subjects into findings even when
// there are no categories or the mode was not asked for (nothing is printed
// for such a mode).
// finish.hooks is asked after every level of each step whether to stop.
void FinishTree(TreeState& tree, const TreeFinish& finish, std::ostream& out,
                TreeFindings* findings = nullptr);

}  // namespace tavex_trees

#endif
