#include "state/pattern.h"

#include <boost/regex.hpp>
#include <optional>
#include <stdexcept>
#include <string_view>

struct regex::Compiled {
  boost::regex engine;
  // When the pattern is literal text with lazy "(.*?)" groups between the
  // pieces, the pieces in order (the first and the last never empty);
  // otherwise empty.
  std::vector<std::string> literals;
};

namespace {

constexpr std::string_view kLazyGroup = "(.*?)";

bool IsPlainLiteral(std::string_view piece) {
  return piece.find_first_of("\\^$.|?*+()[]{}") == std::string_view::npos;
}

// Splits "lit (.*?) lit (.*?) ... lit" into its literal pieces; empty when the
// pattern has any other form.
std::vector<std::string> LiteralChain(std::string_view pattern) {
  std::vector<std::string> pieces;
  size_t pos = 0;
  for (;;) {
    const size_t group = pattern.find(kLazyGroup, pos);
    const std::string_view piece =
        pattern.substr(pos, group == std::string_view::npos ? std::string_view::npos : group - pos);
    if (!IsPlainLiteral(piece)) return {};
    pieces.emplace_back(piece);
    if (group == std::string_view::npos) break;
    pos = group + kLazyGroup.size();
  }
  if (pieces.size() < 2 || pieces.front().empty() || pieces.back().empty()) return {};
  return pieces;
}

SearchResult Record(const boost::match_results<std::string::const_iterator>& m,
                    std::string::const_iterator base) {
  SearchResult result;
  result.groups.resize(m.size());
  for (size_t i = 0; i < m.size(); ++i) {
    if (m[i].matched) {
      result.groups[i].offset = static_cast<size_t>(m[i].first - base);
      result.groups[i].length = static_cast<size_t>(m[i].second - m[i].first);
      result.groups[i].tookPart = true;
    }
  }
  return result;
}

// One Boost search from byte `from` to byte `to` of the text; continuous asks
// for a match that begins exactly at `from`.
std::optional<SearchResult> BoostSearch(const boost::regex& engine, const Text& text, size_t from, size_t to,
                                        bool continuous) {
  boost::match_results<std::string::const_iterator> m;
  auto flags = boost::match_default;
  if (from > 0) flags |= boost::match_prev_avail;
  if (continuous) flags |= boost::match_continuous;
  if (!boost::regex_search(text.cbegin() + static_cast<std::ptrdiff_t>(from),
                           text.cbegin() + static_cast<std::ptrdiff_t>(to), m, engine, flags)) {
    return std::nullopt;
  }
  return Record(m, text.cbegin());
}

// The window of the leftmost match at or after `from`: for a literal chain
// l0 (.*?) l1 ... (.*?) ln, the match begins at the first l0; each lazy group
// ends at the first following occurrence of the next piece, and such a match
// exists exactly when every piece is found in turn. If it is not, no later
// beginning can match either, since every later search would start further on.
// Returns false when there is no further match.
bool NextWindow(const std::vector<std::string>& pieces, std::string_view text, size_t from, size_t& begin,
                size_t& end) {
  begin = text.find(pieces.front(), from);
  if (begin == std::string_view::npos) return false;
  size_t pos = begin + pieces.front().size();
  for (size_t i = 1; i < pieces.size(); ++i) {
    const size_t found = text.find(pieces[i], pos);
    if (found == std::string_view::npos) return false;
    pos = found + pieces[i].size();
  }
  end = pos;
  return true;
}

}  // namespace

regex::regex() = default;
regex::~regex() = default;

bool regex::compile(const Text& pattern, bool caseSensitive) {
  compiled_.reset();
  auto flags = boost::regex::perl | boost::regex::mod_s;
  if (!caseSensitive) flags |= boost::regex::icase;
  try {
    auto compiled = std::make_unique<Compiled>();
    compiled->engine.assign(pattern, flags);
    if (caseSensitive) compiled->literals = LiteralChain(pattern);
    compiled_ = std::move(compiled);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

MatchList SearchAllPlain(const regex& pattern, const Text& text) {
  MatchList list;
  const regex::Compiled* compiled = pattern.compiled();
  if (text.empty() || !compiled) return list;
  size_t pos = 0;
  try {
    while (pos <= text.size()) {
      auto match = BoostSearch(compiled->engine, text, pos, text.size(), false);
      if (!match) break;
      const auto& whole = match->groups[0];
      pos = whole.offset + (whole.length ? whole.length : 1);
      list.push_back(std::move(*match));
    }
  } catch (const std::exception&) {
    // The engine gave up (its bounds on matching effort or memory): keep what was found.
  }
  return list;
}

MatchList SearchAll(const regex& pattern, const Text& text) {
  const regex::Compiled* compiled = pattern.compiled();
  if (text.empty() || !compiled) return {};
  if (compiled->literals.empty()) return SearchAllPlain(pattern, text);

  MatchList list;
  size_t pos = 0;
  size_t begin = 0;
  size_t end = 0;
  try {
    while (NextWindow(compiled->literals, text, pos, begin, end)) {
      auto match = BoostSearch(compiled->engine, text, begin, end, true);
      if (!match) {  // cannot happen for a literal chain; never loop on it
        pos = begin + 1;
        continue;
      }
      pos = match->groups[0].offset + match->groups[0].length;
      list.push_back(std::move(*match));
    }
  } catch (const std::exception&) {
  }
  return list;
}

Text GroupText(const SearchResult& match, const Text& text, int group) {
  if (group < 0 || static_cast<size_t>(group) >= match.groups.size()) return Text();
  const SearchResult::Group& g = match.groups[static_cast<size_t>(group)];
  if (!g.tookPart || g.length == 0 || g.offset >= text.size()) return Text();
  return text.substr(g.offset, g.length);
}

void ReleaseMatchList(MatchList& list) { MatchList().swap(list); }
