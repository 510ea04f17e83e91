/*
 * Converts between GBK, UTF-16 and UTF-8 and trims or cuts GBK text. GBK and UTF-16 are converted
 * by iconv through handles kept per thread; UTF-8 and UTF-16 by hand-written bit arithmetic. Gbk
 * and GbkToUtf8 chain the two, with UTF-16 as the step between. Bad input does not stop an iconv
 * conversion: a mark replaces it, the converter is reset and the loop goes on after it.
 */
#include "runtime/core/text.h"

#include <iconv.h>

#include <cerrno>

namespace {

// One converter per thread and direction: iconv handles are not thread-safe,
// and opening one per call costs more than the conversion of a title.
class Converter final {
 public:
  Converter(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
  ~Converter() {
    if (handle_ != reinterpret_cast<iconv_t>(-1)) iconv_close(handle_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Call only after ok() has returned true: the handle is passed to iconv unchecked. The reset
  // keeps state left by an earlier conversion on this thread out of the next one.
  iconv_t get() {
    iconv(handle_, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
    return handle_;
  }
  bool ok() const { return handle_ != reinterpret_cast<iconv_t>(-1); }

 private:
  iconv_t handle_;
};

Converter& GbkToUtf16Converter() {
  thread_local Converter converter("UTF-16LE", "CP936");
  return converter;
}

Converter& Utf16ToGbkConverter() {
  thread_local Converter converter("CP936", "UTF-16LE");
  return converter;
}

}  // namespace

std::u16string GbkToUtf16(std::string_view gbk) {
  std::u16string out;
  if (gbk.empty()) return out;
  Converter& converter = GbkToUtf16Converter();
  if (!converter.ok()) {  // no CP936 table: keep ASCII, mark the rest
    for (unsigned char c : gbk) out.push_back(c < 0x80 ? char16_t(c) : u'\uFFFD');
    return out;
  }
  iconv_t cd = converter.get();
  out.reserve(gbk.size());
  char* in = const_cast<char*>(gbk.data());
  size_t inLeft = gbk.size();
  char16_t buffer[1024];
  while (inLeft > 0) {
    char* outPtr = reinterpret_cast<char*>(buffer);
    size_t outLeft = sizeof buffer;
    size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    // Appended before the result is looked at, because iconv may have converted many characters
    // before it stopped on an error.
    out.append(buffer, (sizeof buffer - outLeft) / sizeof(char16_t));
    if (rc == static_cast<size_t>(-1)) {
      // Only the buffer is full: its contents are already in the output, so the next round starts
      // with an empty one where this one stopped.
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL: one bad byte becomes U+FFFD; go on after it.
      out.push_back(u'\uFFFD');
      ++in;
      --inLeft;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  return out;
}

Text Utf16ToGbk(std::u16string_view utf16) {
  Text out;
  if (utf16.empty()) return out;
  Converter& converter = Utf16ToGbkConverter();
  if (!converter.ok()) {
    for (char16_t c : utf16) out.push_back(c < 0x80 ? char(c) : '?');
    return out;
  }
  iconv_t cd = converter.get();
  // A GBK character takes at most two bytes, so this is enough for one character per UTF-16 unit.
  out.reserve(utf16.size() * 2);
  char* in = reinterpret_cast<char*>(const_cast<char16_t*>(utf16.data()));
  size_t inLeft = utf16.size() * sizeof(char16_t);
  char buffer[2048];
  while (inLeft > 0) {
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    out.append(buffer, sizeof buffer - outLeft);
    if (rc == static_cast<size_t>(-1)) {
      if (errno == E2BIG) continue;
      // A character GBK lacks, or a lone surrogate: one "?" for it.
      out.push_back('?');
      // iconv leaves the input pointer at the start of the character it could not convert, so this
      // reads a whole UTF-16 unit.
      const char16_t first = *reinterpret_cast<const char16_t*>(in);
      // A surrogate pair is skipped as one character: D83D DE00 moves on four bytes and gives one
      // "?", while a lone D83D moves on two.
      const bool pair = first >= 0xD800 && first < 0xDC00 && inLeft >= 4 &&
                        (reinterpret_cast<const char16_t*>(in)[1] & 0xFC00) == 0xDC00;
      const size_t skip = (pair ? 2 : 1) * sizeof(char16_t);
      in += skip > inLeft ? inLeft : skip;
      inLeft -= skip > inLeft ? inLeft : skip;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  return out;
}

namespace {

// Meant for well-formed UTF-8: the lead byte alone sets the length, and continuation bytes are
// masked without a check. A byte that can't lead, or a sequence cut off by the end of the text,
// gives U+FFFD and moves on one byte.
std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    const unsigned char c = utf8[i];
    char32_t cp = u'\uFFFD';
    size_t n = 1;
    if (c < 0x80) {
      cp = c;
    } else if ((c >> 5) == 0x6 && i + 1 < utf8.size()) {
      cp = ((c & 0x1F) << 6) | (utf8[i + 1] & 0x3F);
      n = 2;
    } else if ((c >> 4) == 0xE && i + 2 < utf8.size()) {
      // E4 BD A0 gives 0x4000, 0xF40 and 0x20, together U+4F60.
      cp = ((c & 0x0F) << 12) | ((utf8[i + 1] & 0x3F) << 6) | (utf8[i + 2] & 0x3F);
      n = 3;
    } else if ((c >> 3) == 0x1E && i + 3 < utf8.size()) {
      cp = ((c & 0x07) << 18) | ((utf8[i + 1] & 0x3F) << 12) | ((utf8[i + 2] & 0x3F) << 6) |
           (utf8[i + 3] & 0x3F);
      n = 4;
    }
    i += n;
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600 here; its upper ten bits, 0x3D, give D83D and its lower ten, 0x200,
      // give DE00.
      cp -= 0x10000;
      out.push_back(char16_t(0xD800 + (cp >> 10)));
      out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(char16_t(cp));
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  // Three bytes per unit is the worst case: a surrogate pair needs four bytes for its two units.
  out.reserve(utf16.size() * 3);
  for (size_t i = 0; i < utf16.size(); ++i) {
    char32_t cp = utf16[i];
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < utf16.size() && (utf16[i + 1] & 0xFC00) == 0xDC00) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    }
    if (cp < 0x80) {
      out.push_back(char(cp));
    } else if (cp < 0x800) {
      out.push_back(char(0xC0 | (cp >> 6)));
      out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(char(0xE0 | (cp >> 12)));
      out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(char(0xF0 | (cp >> 18)));
      out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(char(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

}  // namespace

Text Gbk(std::string_view utf8) { return Utf16ToGbk(Utf8ToUtf16(utf8)); }

std::string GbkToUtf8(std::string_view gbk) { return Utf16ToUtf8(GbkToUtf16(gbk)); }

Text TrimBlanks(std::string_view text) {
  // Walk the text character by character from its start: a byte of 0x80 or
  // above begins a two-byte character, so A1 A1 is a blank only there.
  size_t i = 0;
  size_t begin = text.size();  // first byte kept
  size_t end = 0;              // one past the last byte kept
  bool leading = true;
  while (i < text.size()) {
    const unsigned char c = text[i];
    // A high byte that ends the text has no second byte, so it counts as one byte wide and is kept
    // as a non-blank.
    size_t width = (c >= 0x80 && i + 1 < text.size()) ? 2 : 1;
    const bool blank = c == 0x20 || (width == 2 && c == 0xA1 && (unsigned char)text[i + 1] == 0xA1);
    if (!blank) {
      if (leading) {
        begin = i;
        leading = false;
      }
      // Moved on at each non-blank, so blanks between characters stay and only the last run is
      // dropped: B0 A1 A1 A1 keeps bytes 0 to 1, with end at 2.
      end = i + width;
    }
    i += width;
  }
  // Empty or all-blank text: begin still lies at the text's size and end at 0, which would make
  // the subtraction below wrap.
  if (leading) return Text();
  return Text(text.substr(begin, end - begin));
}

Text BytesToText(std::string_view bytes) {
  const size_t nul = bytes.find('\0');
  return Text(nul == std::string_view::npos ? bytes : bytes.substr(0, nul));
}
