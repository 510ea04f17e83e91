#pragma once
// Pattern matching over GBK texts, byte by byte, on Boost.Regex: Perl syntax,
// "." matching every byte including line breaks.

#include <cstddef>
#include <memory>
#include <vector>

#include "runtime/core/text.h"

// One pattern object; it holds at most one compiled pattern, and each compile
// replaces the pattern that it held.
class regex final {
 public:
  regex();
  ~regex();
  regex(const regex&) = delete;
  regex& operator=(const regex&) = delete;

  // Compiles the pattern with Perl syntax; false when it does not compile
  // (the object then holds no pattern).
  bool compile(const Text& pattern, bool caseSensitive = true);

  struct Compiled;
  const Compiled* compiled() const { return compiled_.get(); }

 private:
  std::unique_ptr<Compiled> compiled_;
};

// One match: offset, length and whether it took part, for group 0 (the whole
// match) and then for each capture group in the pattern's order. It does not
// keep the text; group text is given the searched text again.
struct SearchResult final {
  struct Group {
    size_t offset = 0;
    size_t length = 0;
    bool tookPart = false;
  };
  std::vector<Group> groups;
};

// The ordered, non-overlapping matches of a search, left to right. The program
// numbers them from 1; in C++ match k is element k - 1.
using MatchList = std::vector<SearchResult>;

// Every non-overlapping match of the compiled pattern over the text, left to
// right, each next search starting at the byte after the previous match. An
// empty text, or an object with no pattern, gives the empty list. Where the
// matching engine gives up, the matches found until then are returned.
//
// For patterns made of literal text and lazy "(.*?)" groups (both of the
// tool's patterns), the places where a match can begin and end are found with
// a plain byte search first and Boost decides each match inside the window
// they bound, so the work stays linear in the text's length however the page
// is made.
MatchList SearchAll(const regex& pattern, const Text& text);

// The same search done by Boost alone over the whole text: the reference that
// SearchAll must agree with. Used by tests and benchmarks.
MatchList SearchAllPlain(const regex& pattern, const Text& text);

// The text of one group of a match, copied from the very text that was
// searched. A group that did not take part, or that matched no bytes, gives
// the absent Text.
Text GroupText(const SearchResult& match, const Text& text, int group);

// Releases every match of the list and the list itself.
void ReleaseMatchList(MatchList& list);
