// The balloon's markup reader: the two markups the tool pops up, how a tag is
// read, and markup that is broken or hostile.
#include "runtime/core/balloon_markup_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "runtime/core/text.h"
#include "search/balloon_markup.h"

namespace {

// One line per piece, in UTF-8, so a table can say what the balloon shows:
//   T[#rrggbb][@link] text   B   R[#rrggbb]   P<index>[@link] <look>/<hot look>
std::string Describe(const BalloonMarkup& markup) {
  std::string out;
  char buffer[32];
  for (const BalloonPiece& piece : markup.pieces) {
    if (!out.empty()) out += " | ";
    switch (piece.kind) {
      case BalloonPiece::Kind::kText:
        out += "T";
        break;
      case BalloonPiece::Kind::kBreak:
        out += "B";
        break;
      case BalloonPiece::Kind::kRule:
        out += "R";
        break;
      case BalloonPiece::Kind::kPicture:
        std::snprintf(buffer, sizeof buffer, "P%d", piece.picture);
        out += buffer;
        break;
    }
    // The colour is optional, so black, whose value is 0, would still print as #000000 and differ
    // from no colour.
    if (piece.color) {
      std::snprintf(buffer, sizeof buffer, "#%06x", unsigned(*piece.color));
      out += buffer;
    }
    // Link 0 is the first link and -1 means none, so the test must include 0.
    if (piece.link >= 0) {
      std::snprintf(buffer, sizeof buffer, "@%d", piece.link);
      out += buffer;
    }
    if (piece.kind == BalloonPiece::Kind::kText) out += " " + GbkToUtf8(piece.text);
    if (piece.kind == BalloonPiece::Kind::kPicture) {
      out += piece.look == PictureLook::kLight ? " light/" : " normal/";
      out += piece.hotLook == PictureLook::kLight ? "light" : "normal";
    }
  }
  return out;
}

// Each link stands in its own brackets, so a link with empty text shows as [] and differs from no
// links at all.
std::string Links(const BalloonMarkup& markup) {
  std::string out;
  for (const Text& link : markup.links) out += "[" + GbkToUtf8(link) + "]";
  return out;
}

TEST(BalloonMarkupReader, LinkMarkupShowsNoticeRulesAndTheLinkedPicture) {
  // Blanks, double quotes and ">" reach the balloon percent-encoded; GBK
  // characters and everything else as they stand.
  const Text link = Gbk("http://d.example/电路 \"A\">1.rar?x=1&y=2#top");
  const BalloonMarkup markup = ReadBalloonMarkup(LinkMarkup(link));
  // Only the picture carries @0: the words above and below it are not part of the link.
  EXPECT_EQ(Describe(markup),
            "T 点击下载 | B | R#ff0000 | B | P0@0 light/normal | B | R#ff0000 | B | "
            "T 本软件数据均来自互联网 | B | T 仅作学习,请勿用于商业");
  ASSERT_EQ(markup.links.size(), 1u);
  // Left bare, the ">" would end the tag and cut the address short at that point.
  EXPECT_EQ(markup.links[0], Gbk("http://d.example/电路%20%22A%22%3E1.rar?x=1&y=2#top"));
}

TEST(BalloonMarkupReader, EmptyDownloadLinkGivesALinkWithNoEventText) {
  const BalloonMarkup markup = ReadBalloonMarkup(LinkMarkup(""));
  EXPECT_EQ(Describe(markup),
            "T 点击下载 | B | R#ff0000 | B | P0@0 light/normal | B | R#ff0000 | B | "
            "T 本软件数据均来自互联网 | B | T 仅作学习,请勿用于商业");
  // The link is kept with an empty text instead of being dropped, so the picture's @0 still points
  // at an entry.
  ASSERT_EQ(markup.links.size(), 1u);
  EXPECT_EQ(markup.links[0], "");
}

TEST(BalloonMarkupReader, FailureMarkupIsRedTextAlone) {
  const BalloonMarkup markup = ReadBalloonMarkup(FailureMarkup());
  EXPECT_EQ(Describe(markup), "T#ff0000 获取失败！！！！");
  EXPECT_TRUE(markup.links.empty());
}

// One row of the tag table. The last two fields are what Describe and Links must print for the
// markup, so a row checks the pieces and the link texts separately.
struct MarkupCase {
  const char* name;
  const char* markup;  // UTF-8 here, GBK when read
  const char* pieces;
  const char* links;
};

TEST(BalloonMarkupReader, TableOfTags) {
  // In a<<b<<<br>c the first pair gives one "<", the next pair another, and the fifth "<" opens
  // the br tag. Text on both sides of an ignored tag joins into one piece, as in xyz. Links are
  // numbered from 0 in the order they open, and one without an event still takes a number. An open
  // link hides the colour of a font around it, but that colour returns once the link closes.
  const MarkupCase cases[] = {
      {"double lt is a literal lt", "a<<b<<<br>c", "T a<b< | B | T c", ""},
      {"gt in text stays", "a>b", "T a>b", ""},
      {"unclosed tag ends the markup", "a<font color=red>b<br c", "T a | T#ff0000 b", ""},
      {"lone lt at the end", "ab<", "T ab", ""},
      {"unknown tags vanish, text joins", "x<p>y<blink a=\"1\">z</q><>", "T xyz", ""},
      {"names ignore case", "<BR><Hr Color=RED><IMAGE INDEX=0 STYLE=L>", "B | R#ff0000 | P0 light/light", ""},
      {"blanks before the name", "< br >", "B", ""},
      {"unquoted value ends at a blank", "<a event=ab cd>x</a>", "T@0 x", "[ab]"},
      {"unquoted value ends with the tag", "<a event=ab>x</a>", "T@0 x", "[ab]"},
      {"quoted value keeps blanks and gt-free bytes", "<a event=\"a b=c\">x</a>", "T@0 x", "[a b=c]"},
      {"quote inside an unquoted value is a byte", "<a event=a\"b>x</a>", "T@0 x", "[a\"b]"},
      {"unclosed quote runs to the end of the tag", "<a event=\"ab>x</a>", "T@0 x", "[ab]"},
      {"gt ends the tag even inside quotes", "<a event=\"a>b\">x</a>", "T@0 b\">x", "[a]"},
      {"value trying to end its tag early", "<a event=http://h/?q=1>2><image index=0></a>",
       "T@0 2> | P0@0 normal/normal", "[http://h/?q=1]"},
      {"first attribute of a name wins", "<a event=one event=two>x</a>", "T@0 x", "[one]"},
      {"link without event", "<a>x</a><a event=>y</a>", "T@0 x | T@1 y", "[][]"},
      {"close tags without open ones", "</a></font>x</font>", "T x", ""},
      {"nested fonts", "<font color=red>a<font color=#00Ff00>b</font>c</font>d",
       "T#ff0000 a | T#00ff00 b | T#ff0000 c | T d", ""},
      {"unknown colour keeps the outer one", "<font color=red><font color=reddish>a</font></font>",
       "T#ff0000 a", ""},
      {"rule colours", "<hr><hr color=#12345G><hr color=navy>", "R | R | R#000080", ""},
      {"font outside a link yields to the link style", "<font color=red><a event=e>x</a>y</font>",
       "T@0 x | T#ff0000 y", "[e]"},
      {"font inside a link colours it", "<a event=e><font color=green>x</font>y</a>", "T#008000@0 x | T@0 y",
       "[e]"},
      {"a new link closes the open one", "<a event=1>x<a event=2>y</a>z", "T@0 x | T@1 y | T z", "[1][2]"},
      {"picture styles", "<image index=0 hotstyle=l><image index=3 style=x hotstyle>",
       "P0 normal/light | P3 normal/normal", ""},
      {"pictures without a usable index vanish",
       "<image><image index=><image index=-1><image index=1x>"
       "<image index=1234567890>",
       "", ""},
      {"control bytes read as blanks", "a\nb\tc\r", "T a b c ", ""},
      {"breaks on their own", "<br><br>", "B | B", ""},
  };
  for (const MarkupCase& c : cases) {
    const BalloonMarkup markup = ReadBalloonMarkup(Gbk(c.markup));
    EXPECT_EQ(Describe(markup), c.pieces) << c.name;
    EXPECT_EQ(Links(markup), c.links) << c.name;
  }
}

TEST(BalloonMarkupReader, ColoursByNameAndByNumber) {
  // The value is 0xRRGGBB, with red in the highest byte. Comparing the optional directly also
  // fails the test when no colour was read.
  EXPECT_EQ(ReadBalloonColor("red"), 0xFF0000u);
  EXPECT_EQ(ReadBalloonColor("Aqua"), 0x00FFFFu);
  EXPECT_EQ(ReadBalloonColor("#a0B1c2"), 0xA0B1C2u);
  // Only a whole known name or "#" with exactly six hex digits is a colour: the short form "#fff"
  // is refused, not widened to "#ffffff".
  for (const char* bad : {"", "#", "#fff", "#1234567", "#12345g", "redd", "rgb(1,2,3)"}) {
    EXPECT_EQ(ReadBalloonColor(bad), std::nullopt) << bad;
  }
}

// A megabyte of each kind of markup that could make a careless reader slow,
// deep or wrong.
TEST(BalloonMarkupReader, MegabyteMarkupsAreReadWhole) {
  const std::size_t kSize = 1 << 20;
  std::string lts(kSize, '<');
  BalloonMarkup markup = ReadBalloonMarkup(lts);
  ASSERT_EQ(markup.pieces.size(), 1u);
  // Each pair of "<" gives one literal, so 1,048,576 bytes become 524,288 characters, all joined
  // in a single piece.
  EXPECT_EQ(markup.pieces[0].text, std::string(kSize / 2, '<'));

  std::string unclosed;
  while (unclosed.size() < kSize) unclosed += "<x";
  // The first "<x" is never closed, so the markup ends there and only "ok" is left, however many
  // more follow.
  EXPECT_TRUE(ReadBalloonMarkup("ok" + unclosed).pieces.size() == 1);

  std::string fonts;
  while (fonts.size() < kSize) fonts += "<font color=red>";
  // The tag is 16 bytes long, so 65,536 fonts are open at once when the "x" arrives. A reader that
  // recursed for each open tag could run out of stack here.
  markup = ReadBalloonMarkup(fonts + "x");
  ASSERT_EQ(markup.pieces.size(), 1u);
  EXPECT_EQ(markup.pieces[0].color, 0xFF0000u);

  std::string links;
  while (links.size() < kSize) links += "<a event=e><image index=0></a>";
  markup = ReadBalloonMarkup(links);
  // Each repeat opens one link around one picture, so the two counts must agree; a lost link or a
  // stray piece would show.
  EXPECT_EQ(markup.links.size(), markup.pieces.size());

  // The quote is never closed, so the value runs up to the ">" and must come back with all its
  // bytes, not cut to some buffer size.
  const std::string longValue = "<a event=\"" + std::string(kSize, 'v');
  markup = ReadBalloonMarkup(longValue + ">x</a>");
  ASSERT_EQ(markup.links.size(), 1u);
  EXPECT_EQ(markup.links[0].size(), kSize);

  const std::string blanks = "<a" + std::string(kSize, ' ') + "event=e>x";
  // The link counts although its tag is never closed by the end of the markup.
  EXPECT_EQ(Links(ReadBalloonMarkup(blanks)), "[e]");
}

// Random markup made of the bytes that matter to the reader: every piece it
// yields must be well formed (no empty text, links and pictures in range).
TEST(BalloonMarkupReader, RandomMarkupYieldsWellFormedPieces) {
  // Whole words and the two-byte GBK character are single entries, so random picks often form real
  // tags; single random bytes would seldom spell one.
  const std::string alphabet[] = {"<",     ">",  "\"",    "=",     " ",        "a",        "/",
                                  "br",    "hr", "font",  "color", "red",      "event",    "image",
                                  "index", "0",  "style", "l",     "hotstyle", "\xB5\xE7", "\n"};
  // The seed is fixed and the picks use % instead of a library distribution, whose results may
  // differ between standard libraries, so a failing round can be repeated.
  std::mt19937 random(936);
  for (int round = 0; round < 3000; ++round) {
    std::string markup;
    // From 0 to 59 entries, so empty markup is covered too.
    const int length = int(random() % 60);
    for (int i = 0; i < length; ++i) markup += alphabet[random() % std::size(alphabet)];
    const BalloonMarkup read = ReadBalloonMarkup(markup);
    for (const BalloonPiece& piece : read.pieces) {
      ASSERT_GE(piece.link, -1) << markup;
      // The size is cast to int because a comparison with an unsigned size would turn -1 into a
      // huge number. With no links the bound is 0, which leaves -1 as the one value that passes.
      ASSERT_LT(piece.link, int(read.links.size())) << markup;
      if (piece.kind == BalloonPiece::Kind::kText) {
        ASSERT_FALSE(piece.text.empty()) << markup;
      }
      // A picture whose index cannot be used must vanish altogether, so a negative number may not
      // reach a piece.
      if (piece.kind == BalloonPiece::Kind::kPicture) {
        ASSERT_GE(piece.picture, 0) << markup;
      }
    }
  }
}

}  // namespace
