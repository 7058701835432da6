// The rule miner's output file: in rule mode a header line and one line per
// rule with its statistics, in hyperedge mode one line per item set.
//
// Rules of three or more items also get a sub-rule gain: the geometric mean,
// over the non-empty proper subsets of the body, of how much the rule's
// implifiance exceeds that of the sub-rule (subset -> same head). The
// sub-rules' values are remembered by rule text in rule_values as the rules
// come (shorter rules first).
//
// Lines go to the stream given, through C stdio, unbuffered by us; nothing
// checks write errors line by line (the caller flushes and checks at the
// end). Texts have no length limit: names, rule texts and the gains of a
// rule grow as needed.
#ifndef TAVEX_MINER_RULE_FILE_H
#define TAVEX_MINER_RULE_FILE_H

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

#include "miner/itemset_tree.h"
#include "miner/rule_indices.h"
#include "miner/rule_reader.h"
#include "miner/symtab.h"

namespace tavex_miner {

// Header of rule mode, written once before the first rule (newline included).
extern const char* const RULE_HEADER;

// Writes name in scanable form into out: plain names (letters, digits, + - .
// _) unchanged; otherwise in double quotes, with the control characters 7..13,
// the double quote and the backslash escaped by a backslash and a letter, and
// the other control and high bytes as \xhh. An empty name gives "".
void scanable_name(const char* name, std::string& out);

// A rule text, the key of rule_values. A default-constructed RuleKey holds the
// empty text.
class RuleKey {
 public:
  RuleKey() = default;
  RuleKey(const char* text, std::size_t length) : text_(text, length) {}
  const char* text() const { return text_.c_str(); }
  std::size_t length() const { return text_.size(); }
  const std::string& str() const { return text_; }

 private:
  std::string text_;
};

std::ostream& operator<<(std::ostream& os, const RuleKey& key);

// h = 5 h + b over the bytes b of the text taken as signed chars, from h = 0,
// in 32-bit unsigned arithmetic.
struct RuleKeyHash {
  std::size_t operator()(const RuleKey& key) const;
};
struct RuleKeyEqual {
  bool operator()(const RuleKey& a, const RuleKey& b) const;
};

typedef std::unordered_map<RuleKey, double, RuleKeyHash, RuleKeyEqual> RuleValues;

// Text of a rule: every body name followed by a space, then "-> " and the
// head; "-> head" for an empty body.
std::string rule_text(const std::vector<std::string>& body, const std::string& head);

// Sub-rule gain of body -> head with implifiance impl: for every non-empty
// proper subset S of the body, by increasing size and then in lexicographic
// order of the positions, max(0, impl - value of "S -> head") (0 for a text
// not in values); their geometric mean, the product taken in that order.
// Where the plain product would underflow (many small gains of a long rule),
// the same mean is taken from a scaled product. NaN when impl is NaN; 0 for
// a body of fewer than two items (there is no such subset).
double subrule_gain(const std::vector<std::string>& body, const std::string& head, double impl,
                    const RuleValues& values);

// The value that a rule line written in the default format ("%.16f") gives
// back when it is read: value rounded to 16 decimals, and that decimal
// number rounded to the nearest double, exactly as printf and strtod do it
// (sign, zeros, infinities and NaNs included). Values of 2^-16 and more whose
// binary fraction ends within 16 places come back unchanged.
// Cost: a few integer operations; no text.
double file_value(double value);

// Rules kept in memory instead of written: the rules that the file would
// hold, in its order, with the values a reader of the file would get
// (file_value of every column, the gain NaN for rules of two items). names
// holds the item names by identifier (unformatted: the names of the item
// map), body_items and heads identifiers. With a number of subjects (not
// NaN), every rule also gets its indices (rule_indices.h) as it is handed
// over, in the threads that make the values: RULE_INDICES per stored rule in
// indices, unknown standing for what R gives as NA. keep, when set, sees the
// RULE_VALUES values (followed by the RULE_INDICES indices when the sink
// computes them) and the number of items of every rule and drops the rules
// it refuses before they are stored.
struct RuleSink {
  RuleTable table;
  std::function<bool(const double* values, int items)> keep;
  double subjects = std::numeric_limits<double>::quiet_NaN();
  double unknown = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> indices;

  bool with_indices() const { return !std::isnan(subjects); }
};

struct RuleFileSettings {
  const char* format = "%.16f";  // or "%g%%"
  bool scanable = false;         // names in scanable form
  bool absolute = false;         // hyperedge lines carry the number of sets
  int max_size = 5;              // effective maximal rule size
  int use_intensity = 0;         // 2-item rules filtered by the classical index
  int binomial_model = 0;
  float min_gain = 0;  // minimal sub-rule gain (fraction)
  int set_count = 0;   // sets read, for the absolute support
  // Told of every rule or hyperedge and asked whether to stop, between them.
  const tavex::HostHooks* hooks = nullptr;
  // Sub-rule values looked up by the rules' items where that gives the same
  // map as their texts; false keeps the texts (the reference for tests).
  bool keys_by_items = true;
  // Threads that compute the sub-rule gains and format the lines of a batch
  // of rules (with the item keys only); the lines are written in order.
  int threads = 1;
  // When set, write_rules hands its rules here and writes nothing (no header,
  // no line; *lines still counts the rules handed over and kept).
  RuleSink* sink = nullptr;
};

// Whether format is one of the two value formats written without printf.
bool fast_value_format(const char* format);

// Appends ", " and value written in format (a printf format of one double)
// to line; the same bytes as printf gives.
void format_value(std::string& line, const char* format, double value);

// Writes the header and every rule that ist_rule delivers and the filters
// keep; ist_init must have been called. Names are those of the item map,
// by identifier. *lines grows by one per written line. Returns 0, or 1 when
// an interrupt hook stopped it: the settings' one between two rules, or the
// tree's while ist_rule looked for the next.
int write_rules(std::FILE* out, ISTREE* tree, SYMTAB* map, const RuleFileSettings& settings,
                int* lines);

// Writes one line per hyperedge that ist_hedge delivers: the names, a second
// space, the support, "/count" with absolute, and the confidence. Same
// results as write_rules.
int write_hedges(std::FILE* out, ISTREE* tree, SYMTAB* map, const RuleFileSettings& settings,
                 int* lines);

}  // namespace tavex_miner

#endif
