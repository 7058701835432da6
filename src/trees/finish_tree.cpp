/*
 * Runs the significance step on every call, then one pass per mode that ends in a printed report,
 * silent scoring or a skip, with results gathered in the caller's findings if given.
 */
#include "trees/finish_tree.h"

#include "trees/categories.h"
#include "trees/significant_levels.h"

namespace tavex_trees {

void FinishTree(TreeState& tree, const TreeFinish& finish, std::ostream& out,
                TreeFindings* findings) {
  SignificantLevel(tree, finish.verbose, out, findings, finish.hooks);
  const bool categories = finish.supplementary != nullptr && finish.supplementary->cols > 0;
  // Scores need a destination, so a request for them with null findings counts as no request.
  const bool scores = finish.subjects && findings != nullptr;
  if (!categories && !scores) return;
  static const std::vector<std::string> no_names;
  const std::vector<std::string>& names =
      finish.subject_names != nullptr ? *finish.subject_names : no_names;
  for (const CategoryMode mode : {CategoryMode::contribution, CategoryMode::typicality}) {
    const bool contribution = mode == CategoryMode::contribution;
    const bool report = categories && (contribution ? finish.contribution : finish.typicality);
    // With only typicality requested and no scores, the contribution pass ends here.
    if (!report && !scores) continue;
    SubjectScores* into = !scores ? nullptr
                          : contribution ? &findings->contribution_scores
                                      : &findings->typicality_scores;
    if (report) {
      contributiveCategories(*finish.supplementary, tree, mode, names, finish.tree_kind,
                             finish.verbose, out,
                             findings != nullptr ? &findings->categories : nullptr, finish.hooks,
                             into);
    } else {
      // The skip above leaves only scores == true for this branch, so into is non-null and can be
      // dereferenced.
      ScoreSubjectsOnly(tree, mode, finish.tree_kind, *into, finish.hooks);
    }
  }
}

}  // namespace tavex_trees
