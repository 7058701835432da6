#include "miner/rule_reader.h"

#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <unordered_map>

#include "miner/rule_file.h"

namespace tavex_miner {

namespace {

bool is_plain(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '-' || c == '.' || c == '_';
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

char escaped_letter(char c) {
  switch (c) {
    case 'a':
      return '\a';
    case 'b':
      return '\b';
    case 't':
      return '\t';
    case 'n':
      return '\n';
    case 'v':
      return '\v';
    case 'f':
      return '\f';
    case 'r':
      return '\r';
    default:
      return c;  // \" and \\ stand for themselves
  }
}

// Numbers as the writer prints them ("%.16f", so also nan, -nan and inf);
// strtod reads all of them. The number must end at a ", " or at the line end.
bool read_value(const std::string& line, std::size_t& pos, double& out) {
  const char* start = line.c_str() + pos;
  char* end = nullptr;
  out = std::strtod(start, &end);
  if (end == start) return false;
  pos += static_cast<std::size_t>(end - start);
  return true;
}

class NameIndex {
 public:
  explicit NameIndex(std::vector<std::string>& names) : names_(names) {}
  int operator()(const std::string& name) {
    auto found = index_.find(name);
    if (found != index_.end()) return found->second;
    int at = static_cast<int>(names_.size());
    names_.push_back(name);
    index_.emplace(name, at);
    return at;
  }

 private:
  std::vector<std::string>& names_;
  std::unordered_map<std::string, int> index_;
};

// Parses one rule line into the table; false leaves the table's rule count as
// it was (what was appended for the line is removed by the caller).
bool parse_rule_line(const std::string& line, NameIndex& index, RuleTable& table,
                     std::string& name) {
  std::size_t pos = 0;
  std::size_t body_count = 0;
  // Body names, each followed by one blank, until the arrow.
  while (line.compare(pos, 3, "-> ") != 0) {
    if (!read_scanable_name(line, pos, name) || pos >= line.size() || line[pos] != ' ')
      return false;
    ++pos;
    table.body_items.push_back(index(name));
    ++body_count;
  }
  pos += 3;
  if (!read_scanable_name(line, pos, name)) return false;
  int head = index(name);
  std::size_t count = 0;
  double values[RULE_VALUES];
  while (pos < line.size()) {
    if (count == RULE_VALUES || line.compare(pos, 2, ", ") != 0) return false;
    pos += 2;
    if (!read_value(line, pos, values[count])) return false;
    ++count;
  }
  // Nine values on lines of two items, ten (with the gain) on longer ones.
  if (body_count == 0 || count != (body_count == 1 ? RULE_VALUES - 1 : RULE_VALUES)) return false;
  if (count < RULE_VALUES) values[RULE_VALUES - 1] = std::numeric_limits<double>::quiet_NaN();
  table.heads.push_back(head);
  table.values.insert(table.values.end(), values, values + RULE_VALUES);
  table.body_start.push_back(table.body_items.size());
  return true;
}

}  // namespace

bool read_scanable_name(const std::string& text, std::size_t& pos, std::string& out) {
  out.clear();
  std::size_t at = pos;
  if (at < text.size() && text[at] != '"') {
    while (at < text.size() && is_plain(static_cast<unsigned char>(text[at]))) ++at;
    if (at == pos) return false;
    out.assign(text, pos, at - pos);
    pos = at;
    return true;
  }
  if (at >= text.size()) return false;
  ++at;  // the opening quote
  while (at < text.size() && text[at] != '"') {
    char c = text[at];
    if (c != '\\') {
      out.push_back(c);
      ++at;
      continue;
    }
    if (at + 1 >= text.size()) return false;
    char next = text[at + 1];
    if (next == 'x') {
      int high = at + 2 < text.size() ? hex_digit(text[at + 2]) : -1;
      int low = at + 3 < text.size() ? hex_digit(text[at + 3]) : -1;
      if (high < 0 || low < 0) return false;
      out.push_back(static_cast<char>(high * 16 + low));
      at += 4;
    } else {
      out.push_back(escaped_letter(next));
      at += 2;
    }
  }
  if (at >= text.size()) return false;  // no closing quote
  pos = at + 1;
  return true;
}

RuleTable read_rule_file(std::istream& in) {
  RuleTable table;
  std::string line;
  std::string header(RULE_HEADER);
  if (!header.empty() && header.back() == '\n') header.pop_back();
  if (!std::getline(in, line) || line != header)
    throw std::runtime_error("the rule file does not start with its header line");
  NameIndex index(table.names);
  std::string name;
  std::size_t number = 1;
  while (std::getline(in, line)) {
    ++number;
    std::size_t items_before = table.body_items.size();
    if (!parse_rule_line(line, index, table, name)) {
      table.body_items.resize(items_before);
      throw std::runtime_error("unreadable line " + std::to_string(number) +
                               " of the rule file: " + line);
    }
  }
  return table;
}

}  // namespace tavex_miner
