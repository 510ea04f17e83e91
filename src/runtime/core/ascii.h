#pragma once
// The small byte helpers that protocol text needs: header names, schemes,
// charsets and colour names compare without regard to ASCII case, escapes are
// "%" and two hex digits. Bytes above 0x7F (GBK, UTF-8) are never letters here.

#include <string>
#include <string_view>

char AsciiLower(char c);
std::string AsciiLowered(std::string_view s);
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);
bool StartsWithIgnoringAsciiCase(std::string_view s, std::string_view prefix);

// A header value or one of its items without the blanks around it: spaces and
// tabs at both ends, and the line break a header line ends with.
std::string_view TrimmedHeaderValue(std::string_view s);

// 0..15 for a hex digit of either case, -1 for any other byte.
int HexDigitValue(char c);

// Appends "%XX", upper-case hex, the form every URL escape is written in here.
void AppendPercentEncoded(std::string& out, unsigned char byte);

// `s` with every byte for which `escape` says so written as "%XX".
template <typename Predicate>
std::string PercentEncoded(std::string_view s, Predicate escape) {
  std::string out;
  out.reserve(s.size());
  for (const char c : s) {
    const auto byte = static_cast<unsigned char>(c);
    if (escape(byte)) {
      AppendPercentEncoded(out, byte);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// The scheme a URL reference begins with (the letters, digits, "+", "-" and
// "." before its first ":", beginning with a letter), or "" when it has none
// and is relative.
std::string_view UrlScheme(std::string_view reference);
