#include "trees/finish_tree.h"

#include "trees/categories.h"
#include "trees/significant_levels.h"

namespace tavex_trees {

void FinishTree(TreeState& tree, const TreeFinish& finish, std::ostream& out,
                TreeFindings* findings) {
  SignificantLevel(tree, finish.verbose, out, findings, finish.hooks);
  if (finish.supplementary == nullptr || finish.supplementary->cols <= 0) return;
  static const std::vector<std::string> no_names;
  const std::vector<std::string>& names =
      finish.subject_names != nullptr ? *finish.subject_names : no_names;
  for (int mode = 0; mode <= 1; ++mode) {
    if (!(mode == 0 ? finish.contribution : finish.typicality)) continue;
    contributiveCategories(*finish.supplementary, tree, mode, names, finish.tree_kind,
                           finish.verbose, out,
                           findings != nullptr ? &findings->categories : nullptr, finish.hooks);
  }
}

}  // namespace tavex_trees
