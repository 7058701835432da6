// call_apriori: one run of the rule miner from R, with the first n elements
// of argv as its argument vector.
//
// The miner's usage text and measure list go to R's output console, its
// progress and error messages to R's error console; under Rscript these are
// the process's standard output and standard error, as on the command line.
// The attributes of argv can make the run quiet and show progress
// (module/console.h). A rule file named "-" reaches R's output console once
// it is complete. A failed run does not end R: its message becomes an
// ordinary R error. Ctrl-C is noticed between transactions, while a level is
// added, between candidate rules and between written rules, and is raised
// once the run has released everything.
//
// A run keeps its whole state to itself, so a second run may start while one
// is on its way (R code run during an interrupt check or a progress update
// can start one): it runs with a host session of its own, and the first run
// goes on undisturbed.
// Named input files must be regular files.
#include "module/entries.h"  // Rcpp first: it sets R_NO_REMAP for R's headers

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "miner/driver.h"
#include "miner/rule_file.h"
#include "miner/rule_indices.h"
#include "module/console.h"
#include "module/host.h"

namespace {

struct MinerHost {
  tavex_module::HostSession* session;
  bool quiet;
};

int host_interrupted(void* data) {
  return tavex_module::HostSession::Interrupted(static_cast<MinerHost*>(data)->session);
}

void host_progress(void* data, const char* step, double done, double total) {
  tavex_module::HostSession::Progress(static_cast<MinerHost*>(data)->session, step, done, total);
}

void host_write(void* data, int channel, const char* text, std::size_t length) {
  if (static_cast<MinerHost*>(data)->quiet) return;
  tavex_module::WriteConsole(channel == tavex_miner::MINER_OUTPUT ? tavex_module::Console::output
                                                                  : tavex_module::Console::error,
                             text, length);
}

// The run behind call_apriori and mine_rules: rules go to sink when it is set.
void run_miner(int n, Rcpp::CharacterVector argv, tavex_module::HostSession& session,
               tavex_miner::RuleSink* sink) {
  if (n == NA_INTEGER) Rcpp::stop("call_apriori: the argument count is NA");
  if (n < 1) Rcpp::stop("call_apriori: the argument count must be at least 1, not %d", n);
  if (n > argv.size())
    Rcpp::stop("call_apriori: the argument count %d exceeds the %d arguments given", n,
               static_cast<int>(argv.size()));
  std::vector<std::string> copies(n);
  for (int i = 0; i < n; ++i) {
    // An NA would reach the miner as the text "NA", a file name nobody meant.
    if (argv[i] == NA_STRING) Rcpp::stop("call_apriori: argument %d is NA", i + 1);
    copies[i] = std::string(argv[i]);
  }
  std::vector<char*> pointers(n + 1, nullptr);
  for (int i = 0; i < n; ++i) pointers[i] = &copies[i][0];

  const tavex_module::CallSettings settings = tavex_module::SettingsOf(argv);
  MinerHost host{&session, settings.quiet};
  tavex_miner::MinerHooks hooks;
  hooks.interrupted = host_interrupted;
  if (settings.progress) hooks.progress = host_progress;
  hooks.write = host_write;
  hooks.data = &host;
  // A pipe or a device given by name is refused: the package reads files.
  hooks.regular_inputs = true;
  hooks.rules = sink;
  std::string message;
  const int code = tavex_miner::asirules_run(n, pointers.data(), hooks, &message);
  session.RaiseCaught();
  if (code == tavex_miner::E_INTERRUPTED) throw Rcpp::internal::InterruptedException();
  if (code != 0) Rcpp::stop(message);
}

// A bound of keep: NA (or absent) for none.
double bound_of(Rcpp::List keep, const char* name) {
  if (!keep.containsElementNamed(name)) return NA_REAL;
  SEXP value = keep[name];
  if (TYPEOF(value) != REALSXP || XLENGTH(value) != 1)
    Rcpp::stop("mine_rules: '%s' must be one number", name);
  return REAL(value)[0];
}

}  // namespace

void call_apriori(int n, Rcpp::CharacterVector argv) {
  tavex_module::HostSession session(tavex_module::SettingsOf(argv).progress);
  run_miner(n, argv, session, nullptr);
}

// keep: column, the 0-based column of the filter index; above, the bound
// that column / 100 must exceed; at_least, the bound that the confidence /
// 100 must reach; gain_at_least, the bound that the gain / 100 of rules of
// three or more items must reach. A bound of NA is no bound (and keeps rules
// whose index is not a number). The comparisons are those of R on the data
// frame's columns, which hold the file's percentages divided by 100.
//
// The rules that pass also get the inclusion, implication-inclusion and
// implication indices (rule_indices.h), from subjects, the table's number of
// rows (NA for a transaction file: the supports tell it, counted as
// rule_support, TRUE for body and head together, says), and are filtered by
// index, 1 to 3 for one of them (0 none): its value, minus it for the
// implication index, must exceed index_above (NA: no bound).
Rcpp::List mine_rules(int n, Rcpp::CharacterVector argv, Rcpp::CharacterVector tokens,
                      Rcpp::CharacterVector names, Rcpp::List keep) {
  if (tokens.size() != names.size())
    Rcpp::stop("mine_rules: %d tokens for %d names", static_cast<int>(tokens.size()),
               static_cast<int>(names.size()));
  int column = 0;
  if (keep.containsElementNamed("column")) column = Rcpp::as<int>(keep["column"]);
  if (column == NA_INTEGER || column < 0 || column >= static_cast<int>(tavex_miner::RULE_VALUES))
    Rcpp::stop("mine_rules: the filter column must lie in 0..%d",
               static_cast<int>(tavex_miner::RULE_VALUES) - 1);
  const double above = bound_of(keep, "above");
  const double at_least = bound_of(keep, "at_least");
  const double gain_at_least = bound_of(keep, "gain_at_least");
  const double subjects = bound_of(keep, "subjects");
  const double index_above = bound_of(keep, "index_above");
  int index = 0;
  if (keep.containsElementNamed("index")) index = Rcpp::as<int>(keep["index"]);
  if (index == NA_INTEGER || index < 0 || index > static_cast<int>(tavex_miner::RULE_INDICES))
    Rcpp::stop("mine_rules: the index filter must lie in 0..%d",
               static_cast<int>(tavex_miner::RULE_INDICES));
  bool rule_support = false;
  if (keep.containsElementNamed("rule_support")) {
    SEXP value = keep["rule_support"];
    if (TYPEOF(value) != LGLSXP || XLENGTH(value) != 1 || LOGICAL(value)[0] == NA_LOGICAL)
      Rcpp::stop("mine_rules: 'rule_support' must be TRUE or FALSE");
    rule_support = LOGICAL(value)[0] != 0;
  }
  // A table's rules get their indices as they are handed over, and are
  // filtered by them there; a transaction file's once all are known, since
  // their supports tell the number of subjects.
  constexpr std::size_t I = tavex_miner::RULE_INDICES;
  constexpr std::size_t V = tavex_miner::RULE_VALUES;
  const std::size_t filtered = index > 0 && !std::isnan(index_above)
                                   ? static_cast<std::size_t>(index - 1)
                                   : I;
  // The implication index is the stronger the more negative.
  const auto passes = [filtered, index_above](const double* indices) {
    if (filtered == I) return true;
    const double value = indices[filtered];
    return (filtered == tavex_miner::INDEX_IMPLICATION_INDEX ? -value : value) > index_above;
  };
  tavex_miner::RuleSink sink;
  sink.subjects = subjects;
  sink.unknown = NA_REAL;
  sink.keep = [column, above, at_least, gain_at_least, &sink, &passes](const double* values,
                                                                      int items) {
    if (!std::isnan(above) && !(values[column] / 100 > above)) return false;
    if (!std::isnan(at_least) && !(values[tavex_miner::RULE_CONFIDENCE] / 100 >= at_least))
      return false;
    if (!std::isnan(gain_at_least) && items >= 3 &&
        !(values[tavex_miner::RULE_GAIN] / 100 >= gain_at_least))
      return false;
    return !sink.with_indices() || passes(values + V);
  };
  tavex_module::HostSession session(tavex_module::SettingsOf(argv).progress);
  run_miner(n, argv, session, &sink);
  tavex_miner::RuleTable& table = sink.table;
  std::vector<double>& indices = sink.indices;
  if (!sink.with_indices()) {
    const double count = tavex_miner::rule_subjects(table, rule_support);
    tavex_module::RunHosted(session, [&](const tavex::HostHooks& hooks) {
      indices = tavex_miner::all_table_indices(table, count, NA_REAL,
                                               static_cast<int>(thread_count()), &hooks);
    });
  }
  const auto check = [&session] {
    if (tavex_module::HostSession::Interrupted(&session)) {
      session.RaiseCaught();
      throw Rcpp::internal::InterruptedException();
    }
  };
  if (!sink.with_indices() && filtered < I) {
    std::vector<char> pass(table.size());
    bool all = true;
    for (std::size_t r = 0; r < table.size(); ++r) {
      if ((r & 65535) == 65535) check();
      pass[r] = passes(&indices[r * I]);
      all = all && pass[r];
    }
    if (!all) tavex_miner::keep_table_rules(table, indices, pass);
  }
  // The rules become R vectors, asking about interrupts every few thousand.
  return rule_list(table, tokens, names, [&session, &check](double done, double total) {
    tavex_module::HostSession::Progress(&session, "making the rule data frame", done, total);
    check();
  }, true, &indices);
}
