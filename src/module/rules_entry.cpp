// read_rules: a rule file read back into the columns of the rule data frame;
// rule_list: the same columns from rules kept in memory by the miner.
//
// The names of the file are mapped to the user's names through the tokens
// they were given for the transaction file (position i of tokens stands for
// position i of names); without tokens the decoded names are taken as they are.
// Every distinct name becomes one R string, shared by all the rules that hold
// it.
#include "module/entries.h"  // Rcpp first: it sets R_NO_REMAP for R's headers

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "miner/parallel.h"
#include "miner/rule_indices.h"
#include "miner/rule_reader.h"
#include "module/owned_doubles.h"

namespace {

// Decoded names of a transaction file are bytes; they are marked UTF-8 when
// they are valid UTF-8, as R's own readers do.
bool valid_utf8(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t extra;
    if (c < 0x80)
      extra = 0;
    else if ((c & 0xE0) == 0xC0)
      extra = 1;
    else if ((c & 0xF0) == 0xE0)
      extra = 2;
    else if ((c & 0xF8) == 0xF0)
      extra = 3;
    else
      return false;
    if (i + extra >= s.size() && extra > 0) return false;
    for (std::size_t k = 1; k <= extra; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += extra + 1;
  }
  return true;
}

// Dense ids of the distinct bodies of the rules. Bodies of at most four items below
// 65535 are packed into one 64-bit key (item + 1 in each 16 bits, so no key
// is 0) of an open-addressing table; any other body goes to a hash map of its
// bytes.
class BodyIndex {
 public:
  // The id of this body: the one it was given before, or fresh (stored).
  long long id_of(const int* items, std::size_t count, long long fresh) {
    std::uint64_t packed = 0;
    if (pack(items, count, &packed)) {
      if (2 * (used_ + 1) > keys_.size()) grow();
      std::size_t slot = find(packed);
      if (keys_[slot] == packed) return ids_[slot];
      keys_[slot] = packed;
      ids_[slot] = fresh;
      ++used_;
      return fresh;
    }
    const std::string_view key(reinterpret_cast<const char*>(items), count * sizeof(int));
    return others_.emplace(key, fresh).first->second;
  }

 private:
  static bool pack(const int* items, std::size_t count, std::uint64_t* packed) {
    if (count > 4) return false;
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < count; ++i) {
      if (items[i] < 0 || items[i] >= 65535) return false;
      key = (key << 16) | static_cast<std::uint64_t>(items[i] + 1);
    }
    *packed = key;
    return key != 0;
  }

  std::size_t find(std::uint64_t key) const {
    const std::size_t mask = keys_.size() - 1;
    std::size_t slot = static_cast<std::size_t>((key * 0x9e3779b97f4a7c15ull) >> 20) & mask;
    while (keys_[slot] != 0 && keys_[slot] != key) slot = (slot + 1) & mask;
    return slot;
  }

  void grow() {
    std::vector<std::uint64_t> keys(keys_.empty() ? 4096 : 2 * keys_.size(), 0);
    std::vector<long long> ids(keys.size());
    keys.swap(keys_);
    ids.swap(ids_);
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (keys[i] == 0) continue;
      const std::size_t slot = find(keys[i]);
      keys_[slot] = keys[i];
      ids_[slot] = ids[i];
    }
  }

  std::vector<std::uint64_t> keys_;
  std::vector<long long> ids_;
  std::size_t used_ = 0;
  std::unordered_map<std::string_view, long long> others_;
};

SEXP make_string(const std::string& s) {
  return Rf_mkCharLenCE(s.data(), static_cast<int>(s.size()), valid_utf8(s) ? CE_UTF8 : CE_NATIVE);
}


}  // namespace

Rcpp::List rule_list(const tavex_miner::RuleTable& table, Rcpp::CharacterVector tokens,
                     Rcpp::CharacterVector names,
                     const std::function<void(double, double)>& between_chunks,
                     bool frame_columns, const std::vector<double>* indices) {
  if (tokens.size() != names.size())
    Rcpp::stop("read_rules: %d tokens for %d names", static_cast<int>(tokens.size()),
               static_cast<int>(names.size()));
  // The R string of every distinct name of the rules, and its text for the
  // joined bodies. Only the names that rules hold are looked up: a name that
  // the tokens do not know is an error only when a rule holds it.
  const std::size_t distinct = table.names.size();
  std::vector<char> used(distinct, 0);
  for (int k : table.body_items) used[k] = 1;
  for (int k : table.heads) used[k] = 1;
  Rcpp::CharacterVector labels(distinct);
  std::vector<std::string> texts(distinct);
  if (tokens.size()) {
    std::unordered_map<std::string, R_xlen_t> position;
    for (R_xlen_t i = 0; i < tokens.size(); ++i) {
      if (tokens[i] == NA_STRING) Rcpp::stop("read_rules: token %d is NA", static_cast<int>(i + 1));
      position.emplace(std::string(tokens[i]), i);
    }
    for (std::size_t k = 0; k < distinct; ++k) {
      if (!used[k]) continue;
      auto found = position.find(table.names[k]);
      if (found == position.end())
        Rcpp::stop("the rule file names an unknown item: %s", table.names[k]);
      SEXP name = STRING_ELT(names, found->second);
      SET_STRING_ELT(labels, k, name);
      texts[k] = Rf_translateCharUTF8(name);
    }
  } else {
    for (std::size_t k = 0; k < distinct; ++k) {
      if (!used[k]) continue;
      SET_STRING_ELT(labels, k, make_string(table.names[k]));
      texts[k] = Rf_translateCharUTF8(STRING_ELT(labels, k));
    }
  }

  const std::size_t n = table.size();
  // Rules that share a body (the same set with other heads, or a longer
  // rule's sub-rules) share its joined text and its item vector: far fewer
  // R objects to make. They are all made before the long vectors of the
  // rules exist, so that the collections their allocations cause have little
  // to walk; filling the long vectors then allocates nothing.
  std::vector<int> body_of(n);
  std::vector<std::size_t> first_rule;  // of every distinct body
  {
    BodyIndex seen;
    for (std::size_t r = 0; r < n; ++r) {
      if (between_chunks && (r & 65535) == 65535) between_chunks(r, 3.0 * n);
      const std::size_t from = table.body_start[r], to = table.body_start[r + 1];
      const long long id = seen.id_of(table.body_items.data() + from, to - from,
                                      static_cast<long long>(first_rule.size()));
      if (id == static_cast<long long>(first_rule.size())) first_rule.push_back(r);
      body_of[r] = static_cast<int>(id);
    }
  }
  const std::size_t bodies = first_rule.size();
  Rcpp::List body_vectors(bodies);
  Rcpp::CharacterVector body_texts(bodies);
  std::string joined;
  for (std::size_t b = 0; b < bodies; ++b) {
    if (between_chunks && (b & 8191) == 8191) between_chunks(n, 3.0 * n);
    const std::size_t from = table.body_start[first_rule[b]], to = table.body_start[first_rule[b] + 1];
    SEXP items = Rf_allocVector(STRSXP, static_cast<R_xlen_t>(to - from));
    SET_VECTOR_ELT(body_vectors, b, items);  // protected from here on
    joined.clear();
    for (std::size_t p = from; p < to; ++p) {
      const int k = table.body_items[p];
      SET_STRING_ELT(items, p - from, STRING_ELT(labels, k));
      if (p > from) joined += " & ";
      joined += texts[k];
    }
    SET_STRING_ELT(body_texts, b,
                   Rf_mkCharLenCE(joined.data(), static_cast<int>(joined.size()), CE_UTF8));
  }

  // The statistics: a matrix of the file's values, or the data frame's
  // columns (the occurrences as they are, the statistics in the file's
  // percent divided by 100, R's own division; no entropic similarity, always
  // 0), then the indices computed beside them. Column v of the file goes to
  // target[v] (null: dropped), divided by 100 from column 2 on when divide.
  static const char* const frame_names[] = {"occurrence_body", "occurrence_head", "support",
                                            "confidence",      "classical",       "entropic",
                                            "implifiance",     "similarity",      nullptr,
                                            "gain"};
  static const char* const index_names[] = {"inclusion", "implication_inclusion",
                                            "implication_index"};
  constexpr std::size_t V = tavex_miner::RULE_VALUES;
  constexpr std::size_t I = tavex_miner::RULE_INDICES;
  if (indices && indices->size() != n * I)
    Rcpp::stop("rule_list: %d index values for %d rules", static_cast<int>(indices->size()),
               static_cast<int>(n));
  const bool with_indices = frame_columns && indices;
  Rcpp::NumericMatrix values;
  Rcpp::List columns;
  double* target[V];
  double* index_target[I] = {};
  if (frame_columns) {
    columns = Rcpp::List(V - 1 + (with_indices ? I : 0));
    Rcpp::CharacterVector column_names(columns.size());
    int at = 0;
    for (std::size_t v = 0; v < V; ++v) {
      target[v] = nullptr;
      if (!frame_names[v]) continue;
      columns[at] = tavex_module::NewOwnedDoubles(static_cast<R_xlen_t>(n), &target[v]);
      column_names[at++] = frame_names[v];
    }
    for (std::size_t i = 0; with_indices && i < I; ++i) {
      columns[at] = tavex_module::NewOwnedDoubles(static_cast<R_xlen_t>(n), &index_target[i]);
      column_names[at++] = index_names[i];
    }
    columns.attr("names") = column_names;
  } else {
    values = Rcpp::NumericMatrix(static_cast<int>(n), static_cast<int>(V));
    for (std::size_t v = 0; v < V; ++v) target[v] = values.begin() + v * n;
  }
  Rcpp::CharacterVector body(n), head(n);
  Rcpp::IntegerVector size(n);
  Rcpp::List body_items(n);
  // The numbers first, in threads (plain memory: every vector exists and
  // nothing is allocated), a slice of rules at a time with a question about
  // interrupts between slices; then the R objects of every rule, here.
  const double na = NA_REAL;
  int* sizes = size.begin();
  const unsigned threads = n >= 16384 ? thread_count() : 1;
  constexpr std::size_t SLICE = 1 << 18;
  for (std::size_t start = 0; start < n; start += SLICE) {
    if (between_chunks) between_chunks(static_cast<double>(n + start), 3.0 * n);
    const std::size_t stop = std::min(n, start + SLICE);
    tavex_miner::parallel_for(static_cast<int>(threads), static_cast<int>(stop - start),
                              [&](int a, int b) {
      for (std::size_t r = start + a; r < start + b; ++r) {
        const std::size_t from = table.body_start[r], to = table.body_start[r + 1];
        sizes[r] = static_cast<int>(to - from) + 1;
        const double* row = &table.values[r * V];
        for (std::size_t v = 0; v < V; ++v) {
          if (!target[v]) continue;
          // A rule of two items has no sub-rule, hence no gain: R's NA, not
          // the NaN that a computed gain can be.
          const double x = v == V - 1 && to - from == 1 ? na : row[v];
          target[v][r] = frame_columns && v >= 2 ? x / 100 : x;
        }
        if (with_indices) {
          const double* got = &(*indices)[r * I];
          for (std::size_t i = 0; i < I; ++i) index_target[i][r] = got[i];
        }
      }
    });
  }
  for (std::size_t r = 0; r < n; ++r) {
    if (between_chunks && (r & 65535) == 65535) between_chunks(2.0 * n + r, 3.0 * n);
    SET_VECTOR_ELT(body_items, r, VECTOR_ELT(body_vectors, body_of[r]));
    SET_STRING_ELT(body, r, STRING_ELT(body_texts, body_of[r]));
    SET_STRING_ELT(head, r, STRING_ELT(labels, table.heads[r]));
  }
  if (!frame_columns)
    return Rcpp::List::create(Rcpp::Named("body") = body, Rcpp::Named("head") = head,
                              Rcpp::Named("size") = size, Rcpp::Named("values") = values,
                              Rcpp::Named("body_items") = body_items);
  return Rcpp::List::create(Rcpp::Named("body") = body, Rcpp::Named("head") = head,
                            Rcpp::Named("size") = size, Rcpp::Named("columns") = columns,
                            Rcpp::Named("body_items") = body_items);
}

Rcpp::List read_rules(std::string path, Rcpp::CharacterVector tokens, Rcpp::CharacterVector names) {
  if (tokens.size() != names.size())
    Rcpp::stop("read_rules: %d tokens for %d names", static_cast<int>(tokens.size()),
               static_cast<int>(names.size()));
  std::ifstream in(path, std::ios::binary);
  if (!in) Rcpp::stop("cannot open the rule file %s", path);
  return rule_list(tavex_miner::read_rule_file(in), tokens, names,
                   std::function<void(double, double)>(), false);
}
