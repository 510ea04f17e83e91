// The byte helpers of protocol text, one table each.
#include "runtime/core/ascii.h"

#include <gtest/gtest.h>

#include "runtime/core/text.h"

namespace {

TEST(Ascii, CaseInsensitiveComparisonTouchesOnlyAsciiLetters) {
  struct Case {
    std::string_view a;
    std::string_view b;
    bool equal;
    // The second string is the prefix: "HTTP/1.1 200" starts with "http/" though the two are not
    // equal, and "ab" cannot start with the longer "abc".
    bool aStartsWithB;
  };
  const Case cases[] = {
      {"Content-Type", "content-type", true, true},
      {"HTTP/1.1 200", "http/", false, true},
      {"text/html", "TEXT/HTML", true, true},
      {"abc", "abd", false, false},
      {"ab", "abc", false, false},
      {"", "", true, true},
      {"[", "{", false, false},  // 0x5B and 0x7B differ by 0x20 but are no letters
      {"@", "`", false, false},
      {"\xC4", "\xE4", false, false},  // bytes above 0x7F are never folded
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EqualsIgnoringAsciiCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(StartsWithIgnoringAsciiCase(c.a, c.b), c.aStartsWithB) << c.a << " / " << c.b;
  }
  EXPECT_EQ(AsciiLowered("UTF-8 \xB5\xE7 GBK"), "utf-8 \xB5\xE7 gbk");
}

TEST(Ascii, HexDigitsAndPercentEncoding) {
  // A byte that is no hex digit gives -1, because 0 is already the value of '0'. '/' is the byte
  // just before '0' and 'g' the one just after 'f', so they catch a range that is one too wide.
  const std::pair<char, int> digits[] = {{'0', 0},  {'9', 9},  {'a', 10}, {'F', 15}, {'f', 15},
                                         {'g', -1}, {'G', -1}, {' ', -1}, {'/', -1}, {'\xB5', -1}};
  for (const auto& [c, value] : digits) EXPECT_EQ(HexDigitValue(c), value) << c;

  const auto blanks = [](unsigned char c) { return c <= 0x20 || c >= 0x7F; };
  // The predicate alone picks what is encoded. '%' is 0x25, which blanks does not pick, so it
  // stays bare; a caller that wants it escaped must pick it too.
  EXPECT_EQ(PercentEncoded("a b\r\n\xB5\xE7%", blanks), "a%20b%0D%0A%B5%E7%");
  EXPECT_EQ(PercentEncoded("", blanks), "");
  std::string out = "x";
  AppendPercentEncoded(out, 0x0A);
  AppendPercentEncoded(out, 0xFF);
  EXPECT_EQ(out, "x%0A%FF");
}

TEST(Ascii, UrlSchemes) {
  // An empty result means no scheme. A leading digit, or a slash, a question mark, a blank or a
  // GBK byte before the colon, rules one out. The scheme comes back as written, "HTTPS" in
  // capitals, so callers have to compare it without regard to case.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"http://site/", "http"},
      {"HTTPS://site/", "HTTPS"},
      {"svn+ssh://x", "svn+ssh"},
      {"a.b-c:rest", "a.b-c"},
      {"javascript:alert(1)", "javascript"},
      {"/path:with/colon", ""},
      {"1http://site/", ""},
      {"://site", ""},
      {"no-colon", ""},
      {"ht tp://site", ""},
      {"?q=a:b", ""},
      {"\xB5\xE7:x", ""},
  };
  for (const auto& [reference, scheme] : cases) EXPECT_EQ(UrlScheme(reference), scheme) << reference;
}

}  // namespace

TEST(Ascii, HeaderValuesLoseTheBlanksAroundThemOnly) {
  // Quotes and the blank between them belong to the value and stay.
  EXPECT_EQ(TrimmedHeaderValue(" \tattachment; filename=\"a b.rar\"\r\n"),
            "attachment; filename=\"a b.rar\"");
  EXPECT_EQ(TrimmedHeaderValue("\r\n"), "");
  EXPECT_EQ(TrimmedHeaderValue(Gbk("　电路")), Gbk("　电路"));  // a full-width space is no header blank
}
