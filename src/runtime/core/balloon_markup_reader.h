#pragma once
// The balloon's markup: a small HTML-like language of line breaks, coloured
// rules and fonts, links and pictures. The reader turns the GBK bytes of a
// markup into the pieces the balloon lays out, left to right and top to
// bottom. What it does not know it drops, so a tag never shows as text.
//
// How a tag is read: it runs from "<" to the first ">" after it ("<<" is a
// literal "<"); a "<" that no ">" follows ends the markup. Inside a tag,
// blanks (0x20) part the name and the attributes; a value after "=" that does
// not begin with a double quote runs to the first blank or the end of the tag,
// one that does runs to the next double quote. Names are read without regard
// to case. The reader looks at every byte once: its time grows with the
// length of the markup and nothing else.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "runtime/core/text.h"

// How a picture is drawn: in its own colours, or lightened (style=l).
enum class PictureLook { kNormal, kLight };

struct BalloonPiece final {
  enum class Kind { kText, kBreak, kRule, kPicture };

  Kind kind = Kind::kText;
  // kText: a run of GBK bytes, never empty; control bytes read as blanks.
  Text text;
  // kText: the colour of the font element around it (0xRRGGBB), absent for
  // the style's own colour. kRule: the rule's colour, absent for black.
  std::optional<std::uint32_t> color;
  // kText, kPicture: the index of the enclosing link in BalloonMarkup::links,
  // -1 outside any link.
  int link = -1;
  // kPicture: its index in the balloon's picture list, and how it is drawn
  // normally and while the pointer rests on its link.
  int picture = -1;
  PictureLook look = PictureLook::kNormal;
  PictureLook hotLook = PictureLook::kNormal;
};

struct BalloonMarkup final {
  std::vector<BalloonPiece> pieces;
  // The event text of each link, the GBK bytes as they stand in the markup
  // (nothing decoded); an empty one raises no link event.
  std::vector<Text> links;
};

BalloonMarkup ReadBalloonMarkup(std::string_view markup);

// A colour attribute: one of the sixteen basic colour names or #rrggbb;
// absent for anything else.
std::optional<std::uint32_t> ReadBalloonColor(std::string_view value);
