// The two tree builders as R sees them: read and check the seven arguments,
// run the agglomeration, the significant levels and the category step, and
// build the unnamed result list (7 elements for the similarity tree, 8 for the
// cohesive hierarchy) with the figures of the reports as its attributes.
//
// Every argument is checked before anything is printed, so that a malformed
// call ends with an R error and no partial report: a flag of length 0, an
// index matrix that is not square or lacks one row name per variable, weights
// shorter than the variables, a data matrix with another number of columns or
// without one row name per subject, and, when there are categories, a
// supplementary matrix with fewer rows than subjects or without column names.
// The reports and the "Level" and "Nb col" trace lines go to R's output
// console (flushed at every line end); the attributes of `verbose` can make
// the call quiet and show progress (module/console.h).
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "module/console.h"
#include "module/entries.h"
#include "module/host.h"
#include "trees/cohesive_hierarchy.h"
#include "trees/finish_tree.h"
#include "trees/similarity_tree.h"
#include "trees/tree_structures.h"

using namespace Rcpp;
using tavex_trees::CategoryMode;
using tavex_trees::SupplementaryMatrix;
using tavex_trees::TreeConsole;
using tavex_trees::TreeFindings;
using tavex_trees::TreeFinish;
using tavex_trees::TreeKind;
using tavex_trees::TreeState;

namespace {

// Element 0 of a logical argument; NA counts as set.
bool FlagOf(const LogicalVector& flag, const char* name) {
  if (flag.size() == 0) stop("'%s' must be a logical value, not a vector of length 0", name);
  return flag[0] != 0;
}

// The first `count` row names (which = 0) or column names (which = 1) of m, each
// a single string. An R error names the argument when there are fewer.
std::vector<std::string> NamesOf(const MatrixArgument& m, int which, R_xlen_t count,
                                 const char* argument, const char* kind) {
  std::vector<std::string> names;
  if (count == 0) return names;
  SEXP dimnames = Rf_getAttrib(m.sexp(), R_DimNamesSymbol);
  SEXP part = Rf_isNull(dimnames) || Rf_xlength(dimnames) <= which ? R_NilValue
                                                                   : VECTOR_ELT(dimnames, which);
  if (Rf_isNull(part) || Rf_xlength(part) < count) {
    stop("'%s' needs %d %s names, one per %s; it has %d", argument, static_cast<int>(count),
         which == 0 ? "row" : "column", kind,
         Rf_isNull(part) ? 0 : static_cast<int>(Rf_xlength(part)));
  }
  names.reserve(count);
  if (TYPEOF(part) == STRSXP) {
    for (R_xlen_t i = 0; i < count; ++i) names.emplace_back(CHAR(STRING_ELT(part, i)));
  } else {
    // Names held in a list: each must be a single string.
    List list(part);
    for (R_xlen_t i = 0; i < count; ++i) names.push_back(as<std::string>(list[i]));
  }
  return names;
}

// Options that ride on the verbose argument as attributes: "subjects"
// (logical: score the subjects of every class in both modes) and, for the
// hierarchy, "min_cohesion" (a number: stop below that cohesion).
bool SubjectsAsked(SEXP verbose) {
  SEXP a = Rf_getAttrib(verbose, Rf_install("subjects"));
  return TYPEOF(a) == LGLSXP && Rf_xlength(a) == 1 && LOGICAL(a)[0] == TRUE;
}

double MinCohesionOf(SEXP verbose) {
  SEXP a = Rf_getAttrib(verbose, Rf_install("min_cohesion"));
  if (TYPEOF(a) != REALSXP || Rf_xlength(a) != 1) return 0.0;
  const double m = REAL(a)[0];
  if (!(m >= 0.0 && m <= 1.0)) stop("'min_cohesion' must be a number in 0..1");
  return m;
}

// What both builders read from their arguments, checked.
struct TreeCall {
  TreeState tree;
  std::vector<std::string> subject_names;
  SupplementaryMatrix supplementary;
  TreeFinish finish;
};

// out[r][c] = values[r + c * rows] for a column-major rows x cols block,
// tile by tile so that both sides stay in cache.
void CopyByRows(const double* values, int rows, int cols, std::vector<std::vector<double>>& out) {
  constexpr int kTile = 64;
  for (int r0 = 0; r0 < rows; r0 += kTile) {
    const int r1 = std::min(rows, r0 + kTile);
    for (int c0 = 0; c0 < cols; c0 += kTile) {
      const int c1 = std::min(cols, c0 + kTile);
      for (int r = r0; r < r1; ++r) {
        double* row = out[r].data();
        for (int c = c0; c < c1; ++c) row[c] = values[r + static_cast<R_xlen_t>(c) * rows];
      }
    }
  }
}

void ReadArguments(TreeCall& call, const MatrixArgument& index_matrix,
                   const NumericVector& variable_weights,
                   const MatrixArgument& supplementary_matrix, const MatrixArgument& data_matrix,
                   const LogicalVector& contribution, const LogicalVector& typicality,
                   const LogicalVector& verbose) {
  call.finish.verbose = FlagOf(verbose, "verbose");
  call.finish.contribution = FlagOf(contribution, "contribution");
  call.finish.typicality = FlagOf(typicality, "typicality");

  const int n = index_matrix.ncol();
  if (index_matrix.nrow() != n) {
    stop("'index_matrix' must be square: it has %d rows and %d columns", index_matrix.nrow(), n);
  }
  const std::vector<std::string> variable_names =
      NamesOf(index_matrix, 0, n, "index_matrix", "variable");
  if (variable_weights.size() < n) {
    stop("'variable_weights' needs one weight per variable (%d); it has %d", n,
         static_cast<int>(variable_weights.size()));
  }
  if (data_matrix.ncol() != n) {
    stop("'data_matrix' needs one column per variable (%d); it has %d", n, data_matrix.ncol());
  }
  const int subjects = data_matrix.nrow();
  call.subject_names = NamesOf(data_matrix, 0, subjects, "data_matrix", "subject");
  const int categories = supplementary_matrix.ncol();
  if (categories > 0) {
    if (supplementary_matrix.nrow() < subjects) {
      stop("'supplementary_matrix' needs a row per subject (%d); it has %d", subjects,
           supplementary_matrix.nrow());
    }
    call.supplementary.column_names =
        NamesOf(supplementary_matrix, 1, categories, "supplementary_matrix", "category");
    call.supplementary.rows = supplementary_matrix.nrow();
    call.supplementary.cols = categories;
    const double* values = supplementary_matrix.values();
    call.supplementary.values.assign(
        values, values + static_cast<R_xlen_t>(supplementary_matrix.nrow()) * categories);
  }

  TreeState& tree = call.tree;
  tree.index.assign(n, std::vector<double>(n));
  CopyByRows(index_matrix.values(), n, n, tree.index);
  // R's matrix is the index table column by column; it outlives the call.
  tree.index_by_column = index_matrix.values();
  tree.weights.assign(variable_weights.begin(), variable_weights.end());
  tree.data_rows.assign(subjects, std::vector<double>(n));
  CopyByRows(data_matrix.values(), subjects, n, tree.data_rows);
  tavex_trees::InitialiseTree(tree, variable_names);

  call.finish.subjects = SubjectsAsked(verbose);
  call.finish.supplementary = &call.supplementary;
  call.finish.subject_names = &call.subject_names;
}

TreeConsole Console(std::ostream& out, const tavex::HostHooks* hooks) {
  return TreeConsole{out, [&out](const std::string& line) { out << line << std::flush; }, hooks};
}

NumericVector LevelValues(const TreeState& tree) {
  NumericVector values(tree.levels);
  for (int l = 0; l < tree.levels; ++l) values[l] = tree.level_value[l];
  return values;
}

CharacterVector LevelClassNames(const TreeState& tree) {
  CharacterVector names(tree.n);
  for (int l = 0; l < tree.n; ++l) names[l] = tree.level_class_name[l];
  return names;
}

// The result list of a tree, element by element by name (R/trees.R reads
// them by these names): "trees", the tree written with numbers and with
// names; "left" and "right", per level the first and last member of the
// class formed (1-based); "levels", the number of levels formed;
// "significance", per level its marks (n entries); for the hierarchy
// "class_sizes", the size of every class at the end; "values", per level its
// value; "classes", per level the class formed, with names.
List TreeResult(const TreeState& tree, const IntegerVector* class_sizes) {
  const int L = tree.levels;
  List trees(2);
  trees[0] = CharacterVector::create(tree.tree_numbers);
  trees[1] = CharacterVector::create(tree.tree_names);
  IntegerVector left(L), right(L), significance(tree.n);
  for (int l = 0; l < L; ++l) {
    left[l] = tree.variable_left[l] + 1;
    right[l] = tree.variable_right[l] + 1;
  }
  for (int i = 0; i < tree.n; ++i) significance[i] = tree.level_significance[i];
  List result = List::create(_["trees"] = trees, _["left"] = left, _["right"] = right,
                             _["levels"] = IntegerVector::create(L),
                             _["significance"] = significance);
  if (class_sizes != nullptr) result.push_back(*class_sizes, "class_sizes");
  result.push_back(LevelValues(tree), "values");
  result.push_back(LevelClassNames(tree), "classes");
  return result;
}

// The figures behind the significant-level and category reports, as two
// attributes of the result list (its elements stay as they are):
// "significance", per level its pair count N, joined pairs r, G, S, V and
// whether it is a local maximum of V or the most significant level; and
// "categories", one entry per category line: level, mode, category (column of
// the supplementary matrix), risk, size of the optimal group, and whether it
// is the level's best category, its count t in the group, its count N among
// all subjects, the expected count N p and the group's share p. Levels and categories count from 1.
// With subjects, "subjects" holds the scores of every subject at every level
// in both modes and the members of the optimal groups.
void AttachFindings(List& result, const TreeState& tree, const TreeFindings& findings,
                    bool subjects) {
  const int L = tree.levels;
  const tavex_trees::LevelStatistics& stats = findings.statistics;
  IntegerVector level(L);
  NumericVector pairs(L), joined(L), G(L), S(L), V(L);
  LogicalVector local_maximum(L), most_significant(L);
  for (int l = 0; l < L; ++l) {
    level[l] = l + 1;
    pairs[l] = static_cast<double>(stats.pair_count);
    joined[l] = static_cast<double>(stats.r[l]);
    G[l] = static_cast<double>(stats.G[l]);
    S[l] = stats.S[l];
    V[l] = stats.V[l];
    local_maximum[l] = false;
    most_significant[l] = l == findings.most_significant_level;
  }
  for (int l : findings.significant_levels) local_maximum[l] = true;
  result.attr("significance") = List::create(
      _["level"] = level, _["pairs"] = pairs, _["joined"] = joined, _["G"] = G, _["S"] = S,
      _["V"] = V, _["local_maximum"] = local_maximum, _["most_significant"] = most_significant);

  const R_xlen_t rows = static_cast<R_xlen_t>(findings.categories.size());
  IntegerVector category_level(rows), category(rows), group_size(rows);
  CharacterVector mode(rows);
  NumericVector risk(rows), t(rows), N(rows), expected(rows), p(rows);
  LogicalVector best(rows);
  for (R_xlen_t i = 0; i < rows; ++i) {
    const tavex_trees::CategoryRecord& record = findings.categories[i];
    category_level[i] = record.level + 1;
    mode[i] = record.mode == CategoryMode::contribution ? "contribution" : "typicality";
    category[i] = record.category + 1;
    risk[i] = record.risk;
    group_size[i] = record.group_size;
    best[i] = record.best;
    t[i] = record.t;
    N[i] = record.N;
    expected[i] = record.expected;
    p[i] = record.p;
  }
  result.attr("categories") = List::create(
      _["level"] = category_level, _["mode"] = mode, _["category"] = category, _["risk"] = risk,
      _["group_size"] = group_size, _["best"] = best, _["t"] = t, _["N"] = N,
      _["expected"] = expected, _["p"] = p);

  if (subjects) {
    auto scores = [](const tavex_trees::SubjectScores& s) {
      return NumericVector(s.score.begin(), s.score.end());
    };
    auto groups = [](const tavex_trees::SubjectScores& s) {
      LogicalVector in(static_cast<R_xlen_t>(s.in_group.size()));
      for (std::size_t i = 0; i < s.in_group.size(); ++i) in[i] = s.in_group[i] != 0;
      return in;
    };
    // Level by level, the subjects of each level in row order.
    result.attr("subjects") = List::create(
        _["contribution"] = scores(findings.contribution_scores),
        _["contribution_group"] = groups(findings.contribution_scores),
        _["typicality"] = scores(findings.typicality_scores),
        _["typicality_group"] = groups(findings.typicality_scores));
  }
}


// Runs one builder and the steps that finish every tree (significant levels,
// categories) inside the call's host session, which gives them R's console,
// the progress bars and the interrupt checks.
template <typename Builder>
void BuildHosted(TreeCall& call, TreeFindings& findings, const LogicalVector& verbose,
                 TreeKind tree_kind, Builder build) {
  const tavex_module::CallSettings settings = tavex_module::SettingsOf(verbose);
  tavex_module::HostSession session(settings.progress);
  tavex_module::RunHosted(session, [&](const tavex::HostHooks& hooks) {
    tavex_module::ConsoleStream out(tavex_module::Console::output, settings.quiet);
    TreeConsole console = Console(out, &hooks);
    call.finish.hooks = &hooks;
    build(console);
    call.finish.tree_kind = tree_kind;
    tavex_trees::FinishTree(call.tree, call.finish, out, &findings);
  });
}

}  // namespace

List similarity(const MatrixArgument& index_matrix, NumericVector variable_weights,
                const MatrixArgument& supplementary_matrix, const MatrixArgument& data_matrix,
                LogicalVector contribution, LogicalVector typicality, LogicalVector verbose) {
  TreeCall call;
  ReadArguments(call, index_matrix, variable_weights, supplementary_matrix, data_matrix,
                contribution, typicality, verbose);
  TreeFindings findings;
  BuildHosted(call, findings, verbose, TreeKind::similarity, [&](TreeConsole& console) {
    tavex_trees::SimilarityTree(call.tree, call.subject_names, call.finish.verbose, console);
  });

  List result = TreeResult(call.tree, nullptr);
  AttachFindings(result, call.tree, findings, call.finish.subjects);
  return result;
}

List hierarchy(const MatrixArgument& index_matrix, NumericVector variable_weights,
               const MatrixArgument& supplementary_matrix, const MatrixArgument& data_matrix,
               LogicalVector contribution, LogicalVector typicality, LogicalVector verbose) {
  TreeCall call;
  ReadArguments(call, index_matrix, variable_weights, supplementary_matrix, data_matrix,
                contribution, typicality, verbose);
  const double min_cohesion = MinCohesionOf(verbose);
  double refused = NA_REAL;
  TreeFindings findings;
  BuildHosted(call, findings, verbose, TreeKind::cohesive, [&](TreeConsole& console) {
    tavex_trees::CohesiveHierarchy(call.tree, call.finish.verbose, console, min_cohesion,
                                   &refused);
  });

  IntegerVector sizes(call.tree.n);
  for (int i = 0; i < call.tree.n; ++i) sizes[i] = call.tree.class_size[i];
  List result = TreeResult(call.tree, &sizes);
  AttachFindings(result, call.tree, findings, call.finish.subjects);
  // The cohesion of the union the stop refused; NA when the tree stopped
  // for another reason.
  if (min_cohesion > 0.0) result.attr("refused_cohesion") = std::isnan(refused) ? NA_REAL : refused;
  return result;
}
