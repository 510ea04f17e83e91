// The download's file name on any bytes a site can send: whatever comes in,
// what goes out is one plain name inside the download folder.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "runtime/core/download_name.h"

namespace {

void CheckPlain(const std::string& name) {
  if (name.empty() || name.size() > kMaxFileNameBytes + 16) std::abort();
  if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos) std::abort();
  if (name == "." || name == ".." || name.find("..") != std::string::npos || name[0] == '.') std::abort();
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F) std::abort();
  }
  if (!IsValidUtf8(name)) std::abort();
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
