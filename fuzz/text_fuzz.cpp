// GBK conversions and trim blanks on any bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "runtime/core/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::u16string wide = GbkToUtf16(bytes);
  if (wide.size() > bytes.size()) std::abort();  // at most one character per byte
  (void)Utf16ToGbk(wide);
  std::u16string fromUtf16(reinterpret_cast<const char16_t*>(data), size / 2);
  (void)Utf16ToGbk(fromUtf16);
  (void)Gbk(bytes);
  const Text trimmed = TrimBlanks(bytes);
  if (trimmed.size() > bytes.size()) std::abort();
  if (bytes.find(trimmed) == std::string::npos) std::abort();
  if (TrimBlanks(trimmed) != trimmed) std::abort();  // trimming twice changes nothing
  return 0;
}
