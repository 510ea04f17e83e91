// The download's file name on any bytes a site can send: whatever comes in,
// what goes out is one plain name inside the download folder, one that shows
// what it is: no blank at either end, nothing invisible in it.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "runtime/core/download_name.h"

namespace {

// The fuzzer's own reading of UTF-8 that IsValidUtf8 has passed.
char32_t CodePointAt(const std::string& s, size_t i, size_t* length) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  *length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  char32_t cp = *length == 1 ? c : *length == 2 ? c & 0x1F : *length == 3 ? c & 0x0F : c & 0x07;
  for (size_t k = 1; k < *length; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return cp;
}

// White_Space characters that are not controls.
bool IsSpace(char32_t cp) {
  return cp == 0x20 || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 ||
         cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

// Default-ignorable code points and the invisible annotation marks: the
// soft hyphen, direction marks and isolates, zero widths, the Hangul fillers,
// variation selectors, tag characters.
bool IsInvisible(char32_t cp) {
  return cp == 0xAD || cp == 0x34F || cp == 0x61C || cp == 0x115F || cp == 0x1160 ||
         (cp >= 0x17B4 && cp <= 0x17B5) || (cp >= 0x180B && cp <= 0x180F) || (cp >= 0x200B && cp <= 0x200F) ||
         (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x206F) || cp == 0x3164 ||
         (cp >= 0xFE00 && cp <= 0xFE0F) || cp == 0xFEFF || cp == 0xFFA0 || (cp >= 0xFFF0 && cp <= 0xFFFB) ||
         (cp >= 0x1BCA0 && cp <= 0x1BCA3) || (cp >= 0x1D173 && cp <= 0x1D17A) ||
         (cp >= 0xE0000 && cp <= 0xE0FFF);
}

void CheckPlain(const std::string& name) {
  if (name.empty() || name.size() > kMaxFileNameBytes + 16) std::abort();
  if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos) std::abort();
  if (name == "." || name == ".." || name.find("..") != std::string::npos || name[0] == '.') std::abort();
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F) std::abort();
  }
  if (!IsValidUtf8(name)) std::abort();
  char32_t last = 0;
  for (size_t i = 0, length = 0; i < name.size(); i += length) {
    last = CodePointAt(name, i, &length);
    if ((i == 0 && IsSpace(last)) || IsInvisible(last) || (last >= 0x80 && last <= 0x9F)) std::abort();
  }
  if (IsSpace(last)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string direct = SafeFileName(bytes);
  CheckPlain(direct);
  CheckPlain(NumberedFileName(direct, 1 + static_cast<int>(size % 1000)));
  CheckPlain(SafeFileName(ParseContentDisposition(bytes).fileName));
  CheckPlain(SafeFileName(FileNameFromUrl(bytes)));
  return 0;
}
