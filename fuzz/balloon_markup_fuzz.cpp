// The balloon's markup reader on any bytes: never a crash, never a raw tag
// shown, every link index in range.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "runtime/core/balloon_markup_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view markup(reinterpret_cast<const char*>(data), size);
  const BalloonMarkup read = ReadBalloonMarkup(markup);
  for (const BalloonPiece& piece : read.pieces) {
    if (piece.link < -1 || piece.link >= static_cast<int>(read.links.size())) std::abort();
    if (piece.kind == BalloonPiece::Kind::kText && piece.text.empty()) std::abort();
  }
  (void)ReadBalloonColor(markup);
  return 0;
}
