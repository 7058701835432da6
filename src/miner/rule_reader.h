// Reading a rule file back: the lines that the rule writer produced under
// scanable names (-t), parsed into the items and the statistics of every rule.
//
// A rule line is the body names each followed by one space, "-> ", the head
// name, then ", " and nine values (rules of two items) or ten (three or more
// items, the last being the sub-rule gain). Names are plain (letters, digits,
// + - . _) or in double quotes with backslash escapes (\a \b \t \n \v \f \r,
// \" \\ and \xhh), so a quoted name may hold blanks, commas and "->".
//
// Cost: one pass over the bytes; every distinct name is stored once.
#ifndef TAVEX_MINER_RULE_READER_H
#define TAVEX_MINER_RULE_READER_H

#include <cstddef>
#include <istream>
#include <string>
#include <vector>

namespace tavex_miner {

// The values of a rule line, in the order of the file: the occurrences of
// the body and of the head, then in percent the support, the confidence, the
// classical, entropic and implifiance indices, the similarity and the
// entropic similarity, and the sub-rule gain.
enum RuleValue : std::size_t {
  RULE_OCC_BODY,
  RULE_OCC_HEAD,
  RULE_SUPPORT,
  RULE_CONFIDENCE,
  RULE_CLASSICAL,
  RULE_ENTROPIC,
  RULE_IMPLIFIANCE,
  RULE_SIMILARITY,
  RULE_ENTROPIC_SIMILARITY,
  RULE_GAIN,
  RULE_VALUES  // their number
};

struct RuleTable {
  // Distinct item names, decoded, in the order they first appear.
  std::vector<std::string> names;
  // Positions in names of the body items of all rules, one rule after the
  // other; the body of rule r is body_items[body_start[r] .. body_start[r + 1]).
  std::vector<int> body_items;
  std::vector<std::size_t> body_start{0};
  std::vector<int> heads;
  // RULE_VALUES values per rule, rule after rule; the gain of a rule of two
  // items is NaN.
  std::vector<double> values;

  std::size_t size() const { return heads.size(); }
};

// Reads a whole rule file: its header line (exactly the writer's RULE_HEADER)
// and its rule lines. A line that is not a rule line throws
// std::runtime_error "unreadable line N of the rule file: <line>" (N counted
// from 1, the header being line 1); a file without the header throws
// "the rule file does not start with its header line". A last line without its
// newline is read as any other.
RuleTable read_rule_file(std::istream& in);

// Decodes one name in scanable form starting at text[pos]; on success pos is
// just past it and the decoded name is in out. Returns false when no name
// starts at pos (an unterminated quote, a bad escape, a character that is
// neither plain nor a quote).
bool read_scanable_name(const std::string& text, std::size_t& pos, std::string& out);

}  // namespace tavex_miner

#endif
