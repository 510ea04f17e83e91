/*
 * Reads balloon markup in one forward pass. ReadBalloonMarkup splits the bytes into text runs and
 * tags, Tag splits a tag into its name and attributes, and PieceWriter turns both into pieces and
 * links. The writer carries the open fonts and the current link from one call to the next, so its
 * calls must follow the order of the markup.
 */
#include "runtime/core/balloon_markup_reader.h"

#include <array>
#include <cstddef>

#include "runtime/core/ascii.h"

namespace {

constexpr char kBlank = ' ';

// Both views point into the markup being read, so an attribute must not outlive it.
struct Attribute final {
  std::string_view name;
  std::string_view value;
  bool hasValue = false;
};

// One tag, the bytes between "<" and ">": its name and its attributes.
class Tag final {
 public:
  // Reads `body` into the name and `attributes`, which is reused from tag to
  // tag so a long markup does not allocate for each one.
  Tag(std::string_view body, std::vector<Attribute>& attributes) : attributes_(attributes) {
    // The vector is shared between tags, so a Tag can be asked for attributes only until the next
    // one is built on the same vector.
    attributes_.clear();
    std::size_t pos = 0;
    while (pos < body.size() && body[pos] == kBlank) ++pos;
    std::size_t start = pos;
    while (pos < body.size() && body[pos] != kBlank) ++pos;
    // The slash of a closing tag stays in the name, which is how "/font" is told from "font".
    name_ = body.substr(start, pos - start);
    while (pos < body.size()) {
      if (body[pos] == kBlank) {
        ++pos;
        continue;
      }
      Attribute attribute;
      // An item that starts with "=" gets an empty name, but the sign is still consumed below, so
      // the loop moves forward on every turn.
      start = pos;
      while (pos < body.size() && body[pos] != kBlank && body[pos] != '=') ++pos;
      attribute.name = body.substr(start, pos - start);
      if (pos < body.size() && body[pos] == '=') {
        ++pos;
        attribute.hasValue = true;
        const bool quoted = pos < body.size() && body[pos] == '"';
        if (quoted) ++pos;
        // In `a event="x y" b=1` the first value is `x y`, blank included, and reading goes on
        // after the closing quote. A quote that is never closed takes the rest of the tag.
        std::size_t end = body.find(quoted ? '"' : kBlank, pos);
        if (end == std::string_view::npos) end = body.size();
        attribute.value = body.substr(pos, end - pos);
        pos = quoted && end < body.size() ? end + 1 : end;
      }
      attributes_.push_back(attribute);
    }
  }

  bool Is(std::string_view name) const { return EqualsIgnoringAsciiCase(name_, name); }

  // The first attribute of that name, or nullptr.
  const Attribute* Find(std::string_view name) const {
    for (const Attribute& attribute : attributes_) {
      if (EqualsIgnoringAsciiCase(attribute.name, name)) return &attribute;
    }
    return nullptr;
  }

 private:
  std::string_view name_;
  std::vector<Attribute>& attributes_;
};

std::optional<int> ReadPictureIndex(std::string_view value) {
  // At most nine digits: the largest value, 999999999, fits a 32-bit int, so the sum below cannot
  // overflow.
  if (value.empty() || value.size() > 9) return std::nullopt;
  int index = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    index = index * 10 + (c - '0');
  }
  return index;
}

PictureLook ReadLook(std::string_view value) {
  return EqualsIgnoringAsciiCase(value, "l") ? PictureLook::kLight : PictureLook::kNormal;
}

// Builds the pieces while the markup is read: the open font elements, the
// open link, and the text run that is still growing.
class PieceWriter final {
 public:
  void AddText(std::string_view bytes) {
    if (bytes.empty()) return;
    const std::optional<std::uint32_t> color = TextColor();
    // Text joins the last piece only when kind, colour and link all match. "a<<b" arrives in three
    // calls and still ends up as the single run "a<b".
    if (markup_.pieces.empty() || markup_.pieces.back().kind != BalloonPiece::Kind::kText ||
        markup_.pieces.back().color != color || markup_.pieces.back().link != link_) {
      BalloonPiece piece;
      piece.color = color;
      piece.link = link_;
      markup_.pieces.push_back(std::move(piece));
    }
    Text& text = markup_.pieces.back().text;
    // Without the cast, GBK bytes above 0x7F would be negative where char is signed, and would
    // turn into blanks.
    for (char c : bytes) text += static_cast<unsigned char>(c) < 0x20 ? kBlank : c;
  }

  void AddTag(const Tag& tag) {
    if (tag.Is("br")) {
      Add(BalloonPiece::Kind::kBreak);
    } else if (tag.Is("hr")) {
      BalloonPiece& rule = Add(BalloonPiece::Kind::kRule);
      // A colour that cannot be read leaves the rule's colour absent, as if the attribute were not
      // there.
      if (const Attribute* color = tag.Find("color")) rule.color = ReadBalloonColor(color->value);
    } else if (tag.Is("font")) {
      // A font without a readable colour takes over the one around it. It is pushed all the same,
      // so that its "/font" removes its own entry and not an outer one.
      std::optional<std::uint32_t> color = fonts_.empty() ? std::nullopt : fonts_.back();
      if (const Attribute* attribute = tag.Find("color")) {
        if (std::optional<std::uint32_t> read = ReadBalloonColor(attribute->value)) color = read;
      }
      fonts_.push_back(color);
    } else if (tag.Is("/font")) {
      // A closing tag with no open font is ignored; pop_back on an empty vector would be
      // undefined.
      if (!fonts_.empty()) fonts_.pop_back();
    } else if (tag.Is("a")) {
      const Attribute* event = tag.Find("event");
      // A link without an event still takes a slot, with empty text, so that link_ is the index of
      // the entry just added.
      markup_.links.emplace_back(event ? event->value : std::string_view());
      link_ = int(markup_.links.size()) - 1;
      fontsAtLink_ = fonts_.size();
    } else if (tag.Is("/a")) {
      // Links do not nest: a second "a" replaces the open link, and the first "/a" ends whichever
      // is open.
      link_ = -1;
    } else if (tag.Is("image")) {
      const Attribute* index = tag.Find("index");
      std::optional<int> picture = index ? ReadPictureIndex(index->value) : std::nullopt;
      // This has to come before Add, or a picture without a usable index would leave a piece
      // behind.
      if (!picture) return;
      BalloonPiece& piece = Add(BalloonPiece::Kind::kPicture);
      piece.picture = *picture;
      piece.link = link_;
      if (const Attribute* style = tag.Find("style")) piece.look = ReadLook(style->value);
      const Attribute* hot = tag.Find("hotstyle");
      // Without a hotstyle the picture keeps its normal look under the pointer, so look must be
      // settled first.
      piece.hotLook = hot ? ReadLook(hot->value) : piece.look;
    }
  }

  // Moves the result out, so it is the last call on a writer.
  BalloonMarkup Take() { return std::move(markup_); }

 private:
  // The reference holds only until the next piece is added, since the vector may then move its
  // elements.
  BalloonPiece& Add(BalloonPiece::Kind kind) {
    markup_.pieces.emplace_back();
    markup_.pieces.back().kind = kind;
    return markup_.pieces.back();
  }

  // A link draws its text in the link style unless a font element opened
  // inside the link says otherwise.
  std::optional<std::uint32_t> TextColor() const {
    if (fonts_.empty()) return std::nullopt;
    // With one font open before the link, fontsAtLink_ is 1 and the link's text gets no colour of
    // its own. A second font opened inside makes the size 2, and that font's colour applies.
    if (link_ >= 0 && fonts_.size() <= fontsAtLink_) return std::nullopt;
    return fonts_.back();
  }

  BalloonMarkup markup_;
  std::vector<std::optional<std::uint32_t>> fonts_;
  int link_ = -1;
  std::size_t fontsAtLink_ = 0;
};

}  // namespace

BalloonMarkup ReadBalloonMarkup(std::string_view markup) {
  PieceWriter writer;
  std::vector<Attribute> attributes;
  std::size_t pos = 0;
  while (pos < markup.size()) {
    if (markup[pos] != '<') {
      std::size_t end = markup.find('<', pos);
      if (end == std::string_view::npos) end = markup.size();
      writer.AddText(markup.substr(pos, end - pos));
      pos = end;
    } else if (pos + 1 < markup.size() && markup[pos + 1] == '<') {
      // Only one "<" is passed on, and both bytes are skipped, so the second cannot open a tag.
      writer.AddText("<");
      pos += 2;
    } else {
      const std::size_t end = markup.find('>', pos + 1);
      if (end == std::string_view::npos) break;  // an unclosed tag: nothing after it is shown
      writer.AddTag(Tag(markup.substr(pos + 1, end - pos - 1), attributes));
      pos = end + 1;
    }
  }
  return writer.Take();
}

std::optional<std::uint32_t> ReadBalloonColor(std::string_view value) {
  static constexpr std::array<std::pair<std::string_view, std::uint32_t>, 16> kNames{{
      {"black", 0x000000},
      {"silver", 0xC0C0C0},
      {"gray", 0x808080},
      {"white", 0xFFFFFF},
      {"maroon", 0x800000},
      {"red", 0xFF0000},
      {"purple", 0x800080},
      {"fuchsia", 0xFF00FF},
      {"green", 0x008000},
      {"lime", 0x00FF00},
      {"olive", 0x808000},
      {"yellow", 0xFFFF00},
      {"navy", 0x000080},
      {"blue", 0x0000FF},
      {"teal", 0x008080},
      {"aqua", 0x00FFFF},
  }};
  for (const auto& [name, rgb] : kNames) {
    if (EqualsIgnoringAsciiCase(value, name)) return rgb;
  }
  if (value.size() != 7 || value[0] != '#') return std::nullopt;
  std::uint32_t rgb = 0;
  for (char c : value.substr(1)) {
    const int digit = HexDigitValue(c);
    if (digit < 0) return std::nullopt;
    // Each digit shifts in four bits, so six of them fill 24: "#FF8000" becomes 0xFF8000.
    rgb = rgb << 4 | std::uint32_t(digit);
  }
  return rgb;
}
