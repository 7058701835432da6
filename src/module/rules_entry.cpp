// read_rules: a rule file read back into the columns of the rule data frame.
//
// The names of the file are mapped to the user's names through the tokens
// they were given for the transaction file (position i of tokens stands for
// position i of names); without tokens the decoded names are taken as they are.
// Every distinct name becomes one R string, shared by all the rules that hold
// it.
#include "module/entries.h"  // Rcpp first: it sets R_NO_REMAP for R's headers

#include <fstream>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "miner/rule_reader.h"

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

SEXP make_string(const std::string& s) {
  return Rf_mkCharLenCE(s.data(), static_cast<int>(s.size()), valid_utf8(s) ? CE_UTF8 : CE_NATIVE);
}

}  // namespace

Rcpp::List read_rules(std::string path, Rcpp::CharacterVector tokens, Rcpp::CharacterVector names) {
  if (tokens.size() != names.size())
    Rcpp::stop("read_rules: %d tokens for %d names", static_cast<int>(tokens.size()),
               static_cast<int>(names.size()));
  std::ifstream in(path, std::ios::binary);
  if (!in) Rcpp::stop("cannot open the rule file %s", path);
  tavex_miner::RuleTable table = tavex_miner::read_rule_file(in);

  // The R string of every distinct name of the file, and its text for the
  // joined bodies.
  const std::size_t distinct = table.names.size();
  Rcpp::CharacterVector labels(distinct);
  std::vector<std::string> texts(distinct);
  if (tokens.size()) {
    std::unordered_map<std::string, R_xlen_t> position;
    for (R_xlen_t i = 0; i < tokens.size(); ++i) {
      if (tokens[i] == NA_STRING) Rcpp::stop("read_rules: token %d is NA", static_cast<int>(i + 1));
      position.emplace(std::string(tokens[i]), i);
    }
    for (std::size_t k = 0; k < distinct; ++k) {
      auto found = position.find(table.names[k]);
      if (found == position.end())
        Rcpp::stop("the rule file names an unknown item: %s", table.names[k]);
      SEXP name = STRING_ELT(names, found->second);
      SET_STRING_ELT(labels, k, name);
      texts[k] = Rf_translateCharUTF8(name);
    }
  } else {
    for (std::size_t k = 0; k < distinct; ++k) {
      SET_STRING_ELT(labels, k, make_string(table.names[k]));
      texts[k] = Rf_translateCharUTF8(STRING_ELT(labels, k));
    }
  }

  const std::size_t n = table.size();
  Rcpp::CharacterVector body(n), head(n);
  Rcpp::IntegerVector size(n);
  Rcpp::List body_items(n);
  Rcpp::NumericMatrix values(static_cast<int>(n), static_cast<int>(tavex_miner::RULE_VALUES));
  std::string joined;
  for (std::size_t r = 0; r < n; ++r) {
    const std::size_t from = table.body_start[r], to = table.body_start[r + 1];
    Rcpp::CharacterVector items(to - from);
    joined.clear();
    for (std::size_t p = from; p < to; ++p) {
      const int k = table.body_items[p];
      SET_STRING_ELT(items, p - from, STRING_ELT(labels, k));
      if (p > from) joined += " & ";
      joined += texts[k];
    }
    body_items[r] = items;
    SET_STRING_ELT(body, r,
                   Rf_mkCharLenCE(joined.data(), static_cast<int>(joined.size()), CE_UTF8));
    SET_STRING_ELT(head, r, STRING_ELT(labels, table.heads[r]));
    size[r] = static_cast<int>(to - from) + 1;
    for (std::size_t v = 0; v < tavex_miner::RULE_VALUES; ++v)
      values(static_cast<int>(r), static_cast<int>(v)) =
          table.values[r * tavex_miner::RULE_VALUES + v];
    // A rule of two items has no sub-rule, hence no gain: R's NA, not the
    // NaN that a computed gain can be.
    if (to - from == 1)
      values(static_cast<int>(r), static_cast<int>(tavex_miner::RULE_VALUES - 1)) = NA_REAL;
  }
  return Rcpp::List::create(Rcpp::Named("body") = body, Rcpp::Named("head") = head,
                            Rcpp::Named("size") = size, Rcpp::Named("values") = values,
                            Rcpp::Named("body_items") = body_items);
}
