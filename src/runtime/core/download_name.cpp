#include "runtime/core/download_name.h"

#include "runtime/core/ascii.h"
#include "runtime/core/text.h"

namespace {

constexpr std::string_view kFallbackName = "download";

// Longest extension kept whole when a name has to be cut.
constexpr size_t kMaxExtensionBytes = 20;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// %xx becomes its byte; a "%" not followed by two hex digits stays as it is.
std::string PercentDecoded(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && HexDigitValue(s[i + 1]) >= 0 && HexDigitValue(s[i + 2]) >= 0) {
      out.push_back(char(HexDigitValue(s[i + 1]) * 16 + HexDigitValue(s[i + 2])));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// Length of the well-formed UTF-8 sequence at s[i], or 0 when there is none.
size_t Utf8SequenceLength(std::string_view s, size_t i, char32_t* codePoint) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = byte(i);
  size_t n;
  char32_t cp;
  if (c < 0x80) {
    *codePoint = c;
    return 1;
  } else if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  const bool overlong = (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000);
  if (overlong || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return 0;
  *codePoint = cp;
  return n;
}

// Raw name bytes from a site: UTF-8 when they are, else the site's GBK.
std::string NameBytesToUtf8(std::string_view bytes) {
  if (IsValidUtf8(bytes)) return std::string(bytes);
  return GbkToUtf8(bytes);
}

std::string Latin1ToUtf8(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      out.push_back(char(c));
    } else {
      out.push_back(char(0xC0 | (c >> 6)));
      out.push_back(char(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// filename*=charset'language'value; empty when the charset is not one we read
// or the bytes are not in it.
std::string ExtendedValueToUtf8(std::string_view value) {
  const size_t first = value.find('\'');
  if (first == std::string_view::npos) return {};
  const size_t second = value.find('\'', first + 1);
  if (second == std::string_view::npos) return {};
  const std::string charset = AsciiLowered(TrimmedHeaderValue(value.substr(0, first)));
  const std::string bytes = PercentDecoded(value.substr(second + 1));
  if (charset == "utf-8") return IsValidUtf8(bytes) ? bytes : std::string();
  if (charset == "iso-8859-1") return Latin1ToUtf8(bytes);
  if (charset == "gbk" || charset == "gb2312" || charset == "gb18030") return GbkToUtf8(bytes);
  return {};
}

// Characters no file name should carry: C0 and C1 controls, DEL, and the
// line and paragraph separators.
bool IsControlCharacter(char32_t cp) {
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029;
}

// Characters that show as nothing: the default-ignorable ones (soft hyphen,
// zero-width characters, every direction mark, embedding and isolate, the
// Hangul fillers, variation selectors, tag characters) and the invisible
// annotation marks. Inside a name they can make it look blank, or make
// "gpj.exe" look like "exe.jpg".
bool IsInvisibleCharacter(char32_t cp) {
  struct Range {
    char32_t first;
    char32_t last;
  };
  static constexpr Range kInvisible[] = {
      {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x061C, 0x061C}, {0x115F, 0x1160}, {0x17B4, 0x17B5},
      {0x180B, 0x180F},   {0x200B, 0x200F},   {0x202A, 0x202E}, {0x2060, 0x206F}, {0x3164, 0x3164},
      {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0}, {0xFFF0, 0xFFFB}, {0x1BCA0, 0x1BCA3},
      {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
  };
  for (const Range& range : kInvisible) {
    if (cp >= range.first && cp <= range.last) return true;
  }
  return false;
}

// Every Unicode space: what a name may hold inside, never at either end.
bool IsBlankCharacter(char32_t cp) {
  return cp == 0x20 || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000;
}

// The first and the last character of well-formed UTF-8, with their lengths.
char32_t FirstCharacter(std::string_view s, size_t* length) {
  char32_t cp = 0;
  *length = Utf8SequenceLength(s, 0, &cp);
  return cp;
}

char32_t LastCharacter(std::string_view s, size_t* length) {
  size_t begin = s.size() - 1;
  while (begin > 0 && (static_cast<unsigned char>(s[begin]) & 0xC0) == 0x80) --begin;
  *length = s.size() - begin;
  char32_t cp = 0;
  Utf8SequenceLength(s, begin, &cp);
  return cp;
}

// Drops the blanks at the end of `s`, and its dots too when `dots`.
void DropTrailing(std::string* s, bool dots) {
  while (!s->empty()) {
    size_t length = 0;
    const char32_t last = LastCharacter(*s, &length);
    if (!IsBlankCharacter(last) && !(dots && last == '.')) return;
    s->resize(s->size() - length);
  }
}

// Cuts `s` to at most `limit` bytes without splitting a UTF-8 sequence.
std::string_view CutAtCharacter(std::string_view s, size_t limit) {
  if (s.size() <= limit) return s;
  size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
  return s.substr(0, end);
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    char32_t cp;
    const size_t n = Utf8SequenceLength(bytes, i, &cp);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

ContentDisposition ParseContentDisposition(std::string_view header) {
  ContentDisposition result;
  header = TrimmedHeaderValue(header);
  if (header.empty()) return result;

  std::string plainName;
  std::string extendedName;
  bool havePlain = false;
  bool haveExtended = false;
  size_t i = 0;
  bool first = true;
  while (i <= header.size()) {
    // One item: "name=value" or, first of all, the disposition type.
    while (i < header.size() && (IsBlank(header[i]) || header[i] == ';')) ++i;
    if (i >= header.size()) break;
    const size_t nameBegin = i;
    while (i < header.size() && header[i] != '=' && header[i] != ';') ++i;
    const std::string name = AsciiLowered(TrimmedHeaderValue(header.substr(nameBegin, i - nameBegin)));
    if (i >= header.size() || header[i] == ';') {
      if (first) result.attachment = name != "inline";
      first = false;
      continue;
    }
    if (first) result.attachment = true;  // no type, parameters only
    first = false;
    ++i;  // '='
    while (i < header.size() && IsBlank(header[i])) ++i;
    std::string value;
    if (i < header.size() && header[i] == '"') {
      for (++i; i < header.size() && header[i] != '"'; ++i) {
        if (header[i] == '\\' && i + 1 < header.size()) ++i;
        value.push_back(header[i]);
      }
      if (i < header.size()) ++i;  // closing quote
      while (i < header.size() && header[i] != ';') ++i;
    } else {
      const size_t valueBegin = i;
      while (i < header.size() && header[i] != ';') ++i;
      value = std::string(TrimmedHeaderValue(header.substr(valueBegin, i - valueBegin)));
    }
    if (name == "filename" && !havePlain) {
      // Sites of this kind often send the name percent-encoded, in UTF-8 or
      // in GBK, and the browsers they were written for decode it.
      plainName = NameBytesToUtf8(PercentDecoded(value));
      havePlain = true;
    } else if (name == "filename*" && !haveExtended) {
      extendedName = ExtendedValueToUtf8(value);
      haveExtended = !extendedName.empty();
    }
  }
  result.fileName = haveExtended ? extendedName : plainName;
  return result;
}

std::string FileNameFromUrl(std::string_view url) {
  url = url.substr(0, url.find('#'));
  url = url.substr(0, url.find('?'));
  const size_t scheme = url.find("://");
  const size_t pathBegin = url.find('/', scheme == std::string_view::npos ? 0 : scheme + 3);
  if (pathBegin == std::string_view::npos) return {};
  const std::string_view path = url.substr(pathBegin);
  return NameBytesToUtf8(PercentDecoded(path.substr(path.rfind('/') + 1)));
}

std::string SafeFileName(std::string_view name) {
  // Only the last path component: the site names a file, not a place.
  const size_t separator = name.find_last_of("/\\");
  if (separator != std::string_view::npos) name.remove_prefix(separator + 1);

  std::string out;
  out.reserve(name.size());
  for (size_t i = 0; i < name.size();) {
    char32_t cp;
    size_t n = Utf8SequenceLength(name, i, &cp);
    if (n == 0) {
      out.push_back('_');  // a stray byte that is no character
      ++i;
      continue;
    }
    if (IsControlCharacter(cp)) {
      if (cp < 0x20 || cp == 0x7F) out.push_back('_');  // visible where the name had a control
    } else if (IsInvisibleCharacter(cp)) {
      // dropped: what cannot be seen must not be in the name
    } else if (cp == '.' && !out.empty() && out.back() == '.') {
      // ".." is never part of a name
    } else {
      out.append(name.substr(i, n));
    }
    i += n;
  }

  // No hidden file and no name that begins or ends in a blank, of any kind.
  size_t begin = 0;
  while (begin < out.size()) {
    size_t length = 0;
    const char32_t first = FirstCharacter(std::string_view(out).substr(begin), &length);
    if (first != '.' && !IsBlankCharacter(first)) break;
    begin += length;
  }
  out.erase(0, begin);
  DropTrailing(&out, false);
  if (out.empty()) return std::string(kFallbackName);

  if (out.size() > kMaxFileNameBytes) {
    const size_t dot = out.rfind('.');
    std::string extension;
    if (dot != std::string::npos && dot > 0 && out.size() - dot <= kMaxExtensionBytes) {
      extension = out.substr(dot);
    }
    const std::string_view stem = std::string_view(out).substr(0, out.size() - extension.size());
    std::string cut(CutAtCharacter(stem, kMaxFileNameBytes - extension.size()));
    // The cut leaves no blank at its end, and no dot against the extension's:
    // ".." is never part of a name.
    DropTrailing(&cut, !extension.empty());
    out = cut + extension;
    if (cut.empty()) out = std::string(kFallbackName) + extension;
  }
  return out;
}

std::string NumberedFileName(std::string_view name, int number) {
  if (number == 0) return std::string(name);
  const size_t dot = name.rfind('.');
  const size_t stemEnd = (dot == std::string_view::npos || dot == 0) ? name.size() : dot;
  return std::string(name.substr(0, stemEnd)) + " (" + std::to_string(number) + ")" +
         std::string(name.substr(stemEnd));
}
