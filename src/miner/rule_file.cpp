// Rule and hyperedge lines, scanable names and the sub-rule gain.
#include "miner/rule_file.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "miner/parallel.h"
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
  return tavex::StopAsked(settings.hooks);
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

namespace {

__extension__ typedef unsigned __int128 Wide;

int bit_length(Wide x) {
  int bits = 0;
  while (x >> 64) {
    x >>= 64;
    bits += 64;
  }
  std::uint64_t low = static_cast<std::uint64_t>(x);
  while (low) {
    low >>= 1;
    ++bits;
  }
  return bits;
}

// x >> shift rounded to nearest, ties to even; sticky says that bits below x
// (already dropped) were not all zero.
Wide round_shift(Wide x, int shift, bool sticky) {
  if (shift <= 0) return x;
  const Wide kept = x >> shift;
  const Wide rest = x - (kept << shift);
  const Wide half = Wide(1) << (shift - 1);
  const bool up = rest > half || (rest == half && (sticky || (kept & 1)));
  return up ? kept + 1 : kept;
}

}  // namespace

// |value| = m 2^e with m below 2^53. For e >= -16 the decimal expansion has
// at most 16 fractional digits, so printf writes it exactly. Otherwise
// N = round(m 5^16 2^(e+16)) is the integer of the 16 printed decimals (m 5^16
// is below 2^91), and strtod gives N / 10^16 rounded to 53 bits: N shifted up
// to 126 bits, divided by 5^16, rounded with the remainder as sticky bit and
// scaled by 2^-16.
double file_value(double value) {
  if (std::isnan(value)) return std::copysign(std::numeric_limits<double>::quiet_NaN(), value);
  if (std::isinf(value) || value == 0) return value;
  int e2 = 0;
  const double fraction = std::frexp(std::fabs(value), &e2);
  const std::uint64_t m = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
  const int e = e2 - 53;
  if (e >= -16) return value;
  const int shift = -e - 16;
  if (shift >= 100) return std::copysign(0.0, value);  // below 2^-100: prints as 0
  constexpr std::uint64_t FIVE16 = 152587890625ull;    // 5^16
  const Wide n = round_shift(Wide(m) * FIVE16, shift, false);
  if (n == 0) return std::copysign(0.0, value);
  const int up = 126 - bit_length(n);
  const Wide scaled = n << up;
  const Wide q = scaled / FIVE16;
  const bool sticky = scaled % FIVE16 != 0;
  const int extra = bit_length(q) - 53;
  const Wide mantissa = round_shift(q, extra, sticky);
  const double magnitude =
      std::ldexp(static_cast<double>(static_cast<std::uint64_t>(mantissa)), extra - up - 16);
  return std::copysign(magnitude, value);
}

std::ostream& operator<<(std::ostream& os, const RuleKey& key) {
  return os.write(key.text(), static_cast<std::streamsize>(key.length()));
}

std::size_t RuleKeyHash::operator()(const RuleKey& key) const {
  std::uint32_t h = 0;
  for (std::size_t i = 0; i < key.length(); ++i)
    h = 5 * h + static_cast<std::uint32_t>(
                    static_cast<std::int32_t>(static_cast<signed char>(key.text()[i])));
  return h;
}

bool RuleKeyEqual::operator()(const RuleKey& a, const RuleKey& b) const {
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

namespace {

// Geometric mean of max(0, impl - value of S -> head) over the non-empty
// proper subsets S of a body of k items, by increasing size and then in
// lexicographic order of the positions, the product taken in that order.
// value_of(pick, size) gives the value of the sub-rule made of the body
// positions pick[0..size-1] (0 when it was never stored).
template <typename ValueOf>
double gain_over_subsets(int k, double impl, ValueOf value_of) {
  if (k < 2) return 0;
  double product = 1;
  double scaled = 1;  // the same product as scaled * 2^exponent, immune to underflow
  long exponent = 0;
  bool zero_gain = false;
  double subsets = 0;
  std::vector<int> pick(k);
  for (int size = 1; size < k; ++size) {
    for (int i = 0; i < size; ++i) pick[i] = i;
    for (;;) {
      double gain = impl - value_of(pick.data(), size);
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

}  // namespace

// Cost: 2^k - 2 look-ups for a body of k items, each building one sub-rule
// text.
double subrule_gain(const std::vector<std::string>& body, const std::string& head, double impl,
                    const RuleValues& values) {
  const int k = static_cast<int>(body.size());
  std::vector<std::string> names;
  return gain_over_subsets(k, impl, [&](const int* pick, int size) {
    names.clear();
    for (int i = 0; i < size; ++i) names.push_back(body[pick[i]]);
    std::string text = rule_text(names, head);
    RuleKey key(text.data(), text.size());
    auto found = values.find(key);
    return found == values.end() ? 0.0 : found->second;
  });
}

namespace {

// Sub-rule values keyed by the rule's items (head first, then the body in
// ascending order) instead of its text: open addressing over fixed-width
// keys, padded with -1. Equal texts mean equal item lists whenever no
// written name holds a space (names are distinct, so the text then splits
// back into its names), and only then does the writer use this map.
class ItemRuleValues {
 public:
  explicit ItemRuleValues(int width) : width_(width) { rehash(1024); }

  int width() const { return width_; }

  // The key of head and the body items at positions pick[0..size-1] (all of
  // body when pick is null), written into out (width() slots).
  const int* key_into(int* out, int head, const int* body, const int* pick, int size) const {
    if (size + 1 > width_) throw std::logic_error("rule longer than its key");
    out[0] = head;
    for (int i = 0; i < size; ++i) out[i + 1] = pick ? body[pick[i]] : body[i];
    for (int i = size + 1; i < width_; ++i) out[i] = -1;
    return out;
  }

  const int* key(int head, const int* body, const int* pick, int size) {
    scratch_.resize(width_);
    return key_into(scratch_.data(), head, body, pick, size);
  }

  void store(const int* key, double value) {
    if (2 * (used_ + 1) > capacity_) rehash(2 * capacity_);
    std::size_t slot = find(key);
    if (!filled_[slot]) {
      filled_[slot] = 1;
      std::copy(key, key + width_, &keys_[slot * width_]);
      ++used_;
    }
    values_[slot] = value;
  }

  double value(const int* key) const {
    std::size_t slot = find(key);
    return filled_[slot] ? values_[slot] : 0.0;
  }

 private:
  std::size_t hash(const int* key) const {
    std::uint64_t h = 0x9e3779b97f4a7c15ull;
    for (int i = 0; i < width_; ++i) {
      h ^= static_cast<std::uint32_t>(key[i]);
      h *= 0xff51afd7ed558ccdull;
      h ^= h >> 29;
    }
    return static_cast<std::size_t>(h);
  }

  std::size_t find(const int* key) const {
    std::size_t slot = hash(key) & (capacity_ - 1);
    while (filled_[slot] && !std::equal(key, key + width_, &keys_[slot * width_]))
      slot = (slot + 1) & (capacity_ - 1);
    return slot;
  }

  void rehash(std::size_t capacity) {
    std::vector<int> keys(capacity * width_);
    std::vector<double> values(capacity);
    std::vector<char> filled(capacity, 0);
    keys_.swap(keys);
    values_.swap(values);
    filled_.swap(filled);
    capacity_ = capacity;
    for (std::size_t old = 0; old < filled.size(); ++old) {
      if (!filled[old]) continue;
      std::size_t slot = find(&keys[old * width_]);
      filled_[slot] = 1;
      std::copy(&keys[old * width_], &keys[(old + 1) * width_], &keys_[slot * width_]);
      values_[slot] = values[old];
    }
  }

  int width_;
  std::size_t capacity_ = 0;
  std::size_t used_ = 0;
  std::vector<int> keys_;
  std::vector<double> values_;
  std::vector<char> filled_;
  std::vector<int> scratch_;
};

// Appends ", " and value in format to line. The two formats of the miner
// are written with std::to_chars, which gives printf's digits (and is many
// times faster); any other format, and values that are not finite, go
// through snprintf.
void append_value(std::string& line, const char* format, double value, bool fast) {
  char text[400];
  line += ", ";
  if (fast && std::isfinite(value)) {
    const bool percent = format[1] == 'g';
    auto result =
        percent ? std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6)
                : std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 16);
    if (result.ec == std::errc()) {
      line.append(text, result.ptr);
      if (percent) line += '%';
      return;
    }
  }
  int length = std::snprintf(text, sizeof text, format, value);
  if (length >= 0 && static_cast<std::size_t>(length) < sizeof text) {
    line.append(text, length);
  } else if (length > 0) {
    std::string big(length + 1, '\0');
    std::snprintf(&big[0], big.size(), format, value);
    line.append(big.data(), length);
  }
}

// The figures of one rule as ist_rule delivers them: the occurrences of its
// body and head, and its statistics as fractions.
struct RuleLine {
  double occ_body = 0;
  double occ_head = 0;
  double support = 0;
  double confidence = 0;
  double classical = 0;
  double entropic = 0;
  double implifiance = 0;
  double similarity = 0;
  double entropic_similarity = 0;
};

// The values its line prints before the gain, in file order (RuleValue):
// the occurrences as they are, the statistics in percent.
std::array<double, RULE_GAIN> printed_values(const RuleLine& r) {
  return {r.occ_body,          r.occ_head,       r.support * 100,
          r.confidence * 100,  r.classical * 100, r.entropic * 100,
          r.implifiance * 100, r.similarity * 100, r.entropic_similarity * 100};
}

// The next rule of the tree into items (head first) and r; its size, -1 when
// none is left, or IST_STOPPED. entropic_similarity carries ist_rule's value
// from one rule to the next.
int next_rule(ISTREE* tree, int* items, RuleLine& r, double& entropic_similarity,
              const RuleFileSettings& settings) {
  double measure;
  const int n = ist_rule(tree, items, &r.occ_body, &r.occ_head, &r.support, &r.confidence,
                         &measure, &r.classical, &r.entropic, &r.implifiance, &r.similarity,
                         &entropic_similarity, settings.max_size, settings.use_intensity,
                         settings.binomial_model);
  r.entropic_similarity = entropic_similarity;
  return n;
}

// What a rule hands over: its values, then its indices.
constexpr std::size_t HANDED = RULE_VALUES + RULE_INDICES;

// The values a reader of the rule file gets for a rule of n items: the
// values of its line and its gain (NaN for two items); then the rule's
// indices when the sink computes them.
void sink_values(const RuleSink& sink, const RuleLine& r, int n, double gain, double* values) {
  const std::array<double, RULE_GAIN> printed = printed_values(r);
  for (std::size_t c = 0; c < printed.size(); ++c) values[c] = file_value(printed[c]);
  values[RULE_GAIN] =
      n >= 3 ? file_value(gain * 100) : std::numeric_limits<double>::quiet_NaN();
  if (sink.with_indices()) value_indices(values, sink.subjects, sink.unknown, values + RULE_VALUES);
}

// Stores a rule (head first in items) with what it hands over unless the
// sink's filter refuses it; returns whether it was stored.
bool sink_store(RuleSink& sink, const int* items, int n, const double* values) {
  if (sink.keep && !sink.keep(values, n)) return false;
  RuleTable& table = sink.table;
  table.heads.push_back(items[0]);
  table.body_items.insert(table.body_items.end(), items + 1, items + n);
  table.body_start.push_back(table.body_items.size());
  table.values.insert(table.values.end(), values, values + RULE_VALUES);
  if (sink.with_indices())
    sink.indices.insert(sink.indices.end(), values + RULE_VALUES, values + HANDED);
  return true;
}

// The line of a rule of n items (head first in items), or "" when the
// filters drop it: 2-item rules by their filter index, longer ones by their
// sub-rule gain. Reads the sub-rule values only. With a sink, values
// receives what the rule hands over instead, and the line is "" or "+".
void rule_line(std::string& line, const ISTREE* tree, const RuleFileSettings& settings,
               const std::vector<std::string>& names, const ItemRuleValues& values,
               const int* items, int n, const RuleLine& r, std::vector<int>& key,
               double* sink_out) {
  line.clear();
  const int head = items[0];
  const int* body = items + 1;
  const int k = n - 1;
  double gain = 0;
  if (n == 2) {
    const double filter = settings.use_intensity ? r.classical : r.implifiance;
    if (!(filter > tree->min_confidence - 1e-12)) return;
  } else {
    key.resize(values.width());
    gain = gain_over_subsets(k, r.implifiance, [&](const int* pick, int size) {
      return values.value(values.key_into(key.data(), head, body, pick, size));
    });
    if (!(gain >= settings.min_gain)) return;
  }
  if (settings.sink) {
    sink_values(*settings.sink, r, n, gain, sink_out);
    line = "+";
    return;
  }
  for (int i = 0; i < k; ++i) {
    line += names[body[i]];
    line += ' ';
  }
  line += "-> ";
  line += names[head];
  const bool fast = fast_value_format(settings.format);
  for (double value : printed_values(r)) append_value(line, settings.format, value, fast);
  if (n >= 3) append_value(line, settings.format, gain * 100, fast);
  line += '\n';
}

// Rules come in order of size, and a rule's gain reads only the values of
// shorter rules, so once a batch of rules has been delivered (and its values
// stored), the gains and lines of the batch can be made in threads: no rule
// of the batch reads a value that another rule of the batch stores. The
// lines are written in the order of the rules.
int write_rules_in_batches(std::FILE* out, ISTREE* tree, const RuleFileSettings& settings,
                           const std::vector<std::string>& names, ItemRuleValues& values,
                           int* lines) {
  constexpr int BATCH = 1 << 16;
  const int depth = tree->depth + 1;
  std::vector<int> items(static_cast<std::size_t>(BATCH) * depth);
  std::vector<int> sizes(BATCH);
  std::vector<RuleLine> figures(BATCH);
  std::vector<std::string> text(BATCH);
  std::vector<double> handed(settings.sink ? static_cast<std::size_t>(BATCH) * HANDED : 0);
  double entropic_simi = 0;
  bool more = true;
  while (more) {
    int batch = 0;
    while (batch < BATCH) {
      if (stop_requested(settings)) return 1;
      int* rule = &items[static_cast<std::size_t>(batch) * depth];
      RuleLine& r = figures[batch];
      const int n = next_rule(tree, rule, r, entropic_simi, settings);
      if (n == IST_STOPPED) return 1;  // a stop, not the end of the rules
      if (n <= 0) {
        more = false;
        break;
      }
      if (n < settings.max_size)
        values.store(values.key(rule[0], rule + 1, nullptr, n - 1),
                     static_cast<float>(r.implifiance));
      if (n == 1) continue;
      sizes[batch++] = n;
    }
    const int threads = batch >= 256 ? settings.threads : 1;
    parallel_for(threads, batch, [&](int from, int to) {
      std::vector<int> key;
      for (int r = from; r < to; ++r)
        rule_line(text[r], tree, settings, names, values,
                  &items[static_cast<std::size_t>(r) * depth], sizes[r],
                  figures[r], key,
                  settings.sink ? &handed[static_cast<std::size_t>(r) * HANDED] : nullptr);
    });
    for (int r = 0; r < batch; ++r) {
      if (text[r].empty()) continue;
      if (settings.sink) {
        if (sink_store(*settings.sink, &items[static_cast<std::size_t>(r) * depth], sizes[r],
                       &handed[static_cast<std::size_t>(r) * HANDED]))
          ++*lines;
        continue;
      }
      std::fwrite(text[r].data(), 1, text[r].size(), out);
      ++*lines;
    }
  }
  return 0;
}

}  // namespace

bool fast_value_format(const char* format) {
  return std::strcmp(format, "%.16f") == 0 || std::strcmp(format, "%g%%") == 0;
}

void format_value(std::string& line, const char* format, double value) {
  append_value(line, format, value, fast_value_format(format));
}

// Cost per rule: one line built in memory, one map update for the rules
// that can be sub-rules of later ones, and 2^(n-1) - 2 look-ups for rules of
// n >= 3 items. Names are formatted once per item. Sub-rules are looked up
// by their items, or by their text where names hold spaces.
int write_rules(std::FILE* out, ISTREE* tree, SYMTAB* map, const RuleFileSettings& settings,
                int* lines) {
  const int item_count = nim_size(map);
  if (settings.sink) {
    // A run tried again in fewer threads (out of memory) hands over its
    // rules again: nothing of the earlier attempt may remain.
    RuleTable& table = settings.sink->table;
    table = RuleTable();
    settings.sink->indices.clear();
    table.names.resize(item_count);
    for (int i = 0; i < item_count; ++i) item_name(map, i, false, table.names[i]);
  } else {
    std::fputs(RULE_HEADER, out);
  }
  std::vector<std::string> names(item_count);
  bool spaces = false;
  for (int i = 0; i < item_count; ++i) {
    item_name(map, i, settings.scanable, names[i]);
    spaces = spaces || names[i].find(' ') != std::string::npos;
  }
  // Keys hold the items of the longest stored rule: rules are at most as
  // long as the tree is deep, and only those below the maximal size are
  // stored.
  int width = settings.max_size - 1 < tree->depth ? settings.max_size - 1 : tree->depth;
  if (width < 1) width = 1;
  const bool by_items = settings.keys_by_items && !spaces && width <= 64;
  ItemRuleValues item_values(by_items ? width : 1);
  RuleValues rule_values;
  const bool fast = fast_value_format(settings.format);

  std::vector<int> rule(tree->depth + 1);
  std::vector<std::string> body;
  std::string text, line;
  RuleLine r;
  double entropic_simi = 0;
  if (by_items && settings.threads > 1)
    return write_rules_in_batches(out, tree, settings, names, item_values, lines);
  for (;;) {
    if (stop_requested(settings)) return 1;
    const int n = next_rule(tree, rule.data(), r, entropic_simi, settings);
    if (n == IST_STOPPED) return 1;
    if (n <= 0) break;
    const int head = rule[0];
    const int* body_items = rule.data() + 1;
    const int k = n - 1;
    if (!by_items) {
      body.resize(k);
      for (int i = 0; i < k; ++i) body[i] = names[body_items[i]];
      text = rule_text(body, names[head]);
    }
    if (n < settings.max_size) {
      const double stored = static_cast<float>(r.implifiance);
      if (by_items)
        item_values.store(item_values.key(head, body_items, nullptr, k), stored);
      else
        rule_values[RuleKey(text.data(), text.size())] = stored;
    }
    if (n == 1) continue;
    double gain = 0;
    if (n == 2) {
      const double filter = settings.use_intensity ? r.classical : r.implifiance;
      if (!(filter > tree->min_confidence - 1e-12)) continue;
    } else {
      if (by_items)
        gain = gain_over_subsets(k, r.implifiance, [&](const int* pick, int size) {
          return item_values.value(item_values.key(head, body_items, pick, size));
        });
      else
        gain = subrule_gain(body, names[head], r.implifiance, rule_values);
      if (!(gain >= settings.min_gain)) continue;
    }
    if (settings.sink) {
      double handed[HANDED];
      sink_values(*settings.sink, r, n, gain, handed);
      if (sink_store(*settings.sink, rule.data(), n, handed)) ++*lines;
      continue;
    }
    line.clear();
    if (by_items) {
      for (int i = 0; i < k; ++i) {
        line += names[body_items[i]];
        line += ' ';
      }
      line += "-> ";
      line += names[head];
    } else {
      line = text;
    }
    for (double value : printed_values(r)) append_value(line, settings.format, value, fast);
    if (n >= 3) append_value(line, settings.format, gain * 100, fast);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), out);
    ++*lines;
  }
  return 0;
}

int write_hedges(std::FILE* out, ISTREE* tree, SYMTAB* map, const RuleFileSettings& settings,
                 int* lines) {
  std::vector<int> hedge(tree->depth + 1);
  std::string name, line;
  const bool fast = fast_value_format(settings.format);
  double support, confidence;
  for (;;) {
    if (stop_requested(settings)) return 1;
    const int n = ist_hedge(tree, hedge.data(), &support, &confidence);
    if (n == IST_STOPPED) return 1;
    if (n <= 0) break;
    line.clear();
    for (int i = 0; i < n; ++i) {
      item_name(map, hedge[i], settings.scanable, name);
      line += name;
      line += ' ';
    }
    // The support has no ", " before it: append it as a value and drop that.
    const std::size_t mark = line.size();
    append_value(line, settings.format, support * 100, fast);
    line.replace(mark, 2, " ");
    if (settings.absolute) {
      char count[400];
      int length = std::snprintf(count, sizeof count, "/%.0f", settings.set_count * support);
      if (length > 0)
        line.append(count,
                    static_cast<std::size_t>(length) < sizeof count ? length : sizeof count - 1);
    }
    append_value(line, settings.format, confidence * 100, fast);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), out);
    ++*lines;
  }
  return 0;
}

}  // namespace tavex_miner
