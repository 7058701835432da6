// Rule and hyperedge lines, scanable names and the sub-rule gain.
#include "miner/rule_file.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "miner/rules.h"

namespace tavex_miner {

const char* const RULE_HEADER =
    "hyp -> con,       occurrence(hyp),     occurrence(con),      support(rule),       "
    "confidence,      classical index,         entropic index,   implifiance index,  "
    "classical simi,       entropic simi\n";

namespace {

enum CharClass { PLAIN, QUOTED, ESCAPED, HEX };

CharClass char_class(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
      c == '-' || c == '.' || c == '_')
    return PLAIN;
  if ((c >= 7 && c <= 13) || c == '"' || c == '\\') return ESCAPED;
  if (c < 32 || c >= 127) return HEX;
  return QUOTED;
}

// Name of identifier id in the item map, in scanable form when asked.
void item_name(SYMTAB* map, int id, bool scanable, std::string& out) {
  const char* name = st_keyof(nim_data(map, id));
  if (scanable)
    scanable_name(name, out);
  else
    out.assign(name);
}

bool stop_requested(const RuleFileSettings& settings) {
  return settings.interrupted && settings.interrupted(settings.interrupt_data);
}

void write_value(std::FILE* out, const char* format, double value) {
  std::fputs(", ", out);
  std::fprintf(out, format, value);
}

}  // namespace

// Cost: one pass over the name; the result is at most 4 times as long plus 2.
void scanable_name(const char* name, std::string& out) {
  static const char letters[] = "abtnvfr";  // escapes of the codes 7..13
  static const char digits[] = "0123456789abcdef";
  out.clear();
  bool quote = *name == '\0';
  for (const char* p = name; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    switch (char_class(c)) {
      case PLAIN:
        out += static_cast<char>(c);
        break;
      case QUOTED:
        out += static_cast<char>(c);
        quote = true;
        break;
      case ESCAPED:
        out += '\\';
        out += (c >= 7 && c <= 13) ? letters[c - 7] : static_cast<char>(c);
        quote = true;
        break;
      case HEX:
        out += "\\x";
        out += digits[c >> 4];
        out += digits[c & 15];
        quote = true;
        break;
    }
  }
  if (quote) {
    out.insert(out.begin(), '"');
    out += '"';
  }
}

std::ostream& operator<<(std::ostream& os, const truc& key) {
  return os.write(key.text(), static_cast<std::streamsize>(key.length()));
}

std::size_t hashstr::operator()(const truc& key) const {
  std::uint32_t h = 0;
  for (std::size_t i = 0; i < key.length(); ++i)
    h = 5 * h + static_cast<std::uint32_t>(
                    static_cast<std::int32_t>(static_cast<signed char>(key.text()[i])));
  return h;
}

bool eqstr::operator()(const truc& a, const truc& b) const {
  return a.str() == b.str();
}

std::string rule_text(const std::vector<std::string>& body, const std::string& head) {
  std::string text;
  for (const std::string& name : body) {
    text += name;
    text += ' ';
  }
  text += "-> ";
  text += head;
  return text;
}

// Cost: 2^k - 2 look-ups for a body of k items, each building one sub-rule
// text. The combinations of each size are walked in lexicographic order.
double subrule_gain(const std::vector<std::string>& body, const std::string& head, double impl,
                    const RULEVALUES& values) {
  const int k = static_cast<int>(body.size());
  if (k < 2) return 0;
  double product = 1;
  double scaled = 1;  // the same product as scaled * 2^exponent, immune to underflow
  long exponent = 0;
  bool zero_gain = false;
  double subsets = 0;
  std::vector<int> pick;
  std::vector<std::string> names;
  for (int size = 1; size < k; ++size) {
    pick.resize(size);
    for (int i = 0; i < size; ++i) pick[i] = i;
    for (;;) {
      names.clear();
      for (int i : pick) names.push_back(body[i]);
      std::string text = rule_text(names, head);
      truc key(text.data(), text.size());
      auto found = values.find(key);
      double gain = impl - (found == values.end() ? 0.0 : found->second);
      if (gain < 0) gain = 0;
      zero_gain = zero_gain || gain == 0;
      product *= gain;
      int e = 0;
      scaled = std::frexp(scaled * gain, &e);
      exponent += e;
      subsets += 1;
      // next combination of `size` positions out of k
      int i = size - 1;
      while (i >= 0 && pick[i] == k - size + i) --i;
      if (i < 0) break;
      ++pick[i];
      for (int j = i + 1; j < size; ++j) pick[j] = pick[j - 1] + 1;
    }
  }
  const double root = 1 / subsets;
  const bool lost = !zero_gain && std::isfinite(scaled) &&
                    (product == 0 || std::isinf(product) || std::fabs(product) < DBL_MIN);
  if (!lost) return std::pow(product, root);
  return std::pow(scaled, root) * std::exp2(static_cast<double>(exponent) * root);
}

// Cost per rule: its names and text, one map update for the rules that can be
// sub-rules of later ones, and 2^(n-1) - 2 look-ups for rules of n >= 3 items.
int write_rules(std::FILE* out, ISTREE* tree, SYMTAB* map, const RuleFileSettings& settings,
                int* lines) {
  std::fputs(RULE_HEADER, out);
  RULEVALUES rule_values;
  std::vector<int> rule(tree->depth + 1);
  std::vector<std::string> body;
  std::string head, text;
  double occ_body, occ_head, support, confidence, measure, classical, entropic, implifiance, simi,
      entropic_simi = 0;
  for (;;) {
    if (stop_requested(settings)) return 1;
    const int n = ist_rule(tree, rule.data(), &occ_body, &occ_head, &support, &confidence, &measure,
                           &classical, &entropic, &implifiance, &simi, &entropic_simi,
                           settings.max_size, settings.use_intensity, settings.binomial_model);
    if (n <= 0) break;
    body.resize(n - 1);
    for (int i = 1; i < n; ++i) item_name(map, rule[i], settings.scanable, body[i - 1]);
    item_name(map, rule[0], settings.scanable, head);
    text = rule_text(body, head);
    if (n < settings.max_size)
      rule_values[truc(text.data(), text.size())] = static_cast<float>(implifiance);
    if (n == 1) continue;
    double gain = 0;
    if (n == 2) {
      const double filter = settings.use_intensity ? classical : implifiance;
      if (!(filter > tree->min_confidence - 1e-12)) continue;
    } else {
      gain = subrule_gain(body, head, implifiance, rule_values);
      if (!(gain >= settings.min_gain)) continue;
    }
    std::fputs(text.c_str(), out);
    const double columns[] = {occ_body,          occ_head,        support * 100,
                              confidence * 100,  classical * 100, entropic * 100,
                              implifiance * 100, simi * 100,      entropic_simi * 100};
    for (double value : columns) write_value(out, settings.format, value);
    if (n >= 3) write_value(out, settings.format, gain * 100);
    std::fputc('\n', out);
    ++*lines;
  }
  return 0;
}

int write_hedges(std::FILE* out, ISTREE* tree, SYMTAB* map, const RuleFileSettings& settings,
                 int* lines) {
  std::vector<int> hedge(tree->depth + 1);
  std::string name;
  double support, confidence;
  for (;;) {
    if (stop_requested(settings)) return 1;
    const int n = ist_hedge(tree, hedge.data(), &support, &confidence);
    if (n <= 0) break;
    for (int i = 0; i < n; ++i) {
      item_name(map, hedge[i], settings.scanable, name);
      std::fputs(name.c_str(), out);
      std::fputc(' ', out);
    }
    std::fputc(' ', out);
    std::fprintf(out, settings.format, support * 100);
    if (settings.absolute) std::fprintf(out, "/%.0f", settings.set_count * support);
    write_value(out, settings.format, confidence * 100);
    std::fputc('\n', out);
    ++*lines;
  }
  return 0;
}

}  // namespace tavex_miner
