// GBK texts: the conversions at a control's edge and trim blanks.
#include "runtime/core/text.h"

#include <gtest/gtest.h>

#include "state/texts.h"

namespace {

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

TEST(GbkText, LiteralsBecomeTheirGbkBytes) {
  EXPECT_EQ(Hex(Gbk("电路")), "B5 E7 C2 B7");
  EXPECT_EQ(Hex(Gbk("　")), "A1 A1");  // the full-width space
  // The hint row's text is 40 bytes in GBK.
  EXPECT_EQ(HintText().size(), 40u);
  EXPECT_EQ(WindowTitleText(), "Tolvane" + Gbk("电路图纸搜索工具"));
}

TEST(GbkText, RoundTripsThroughUtf16) {
  const Text title = Gbk("“功放”电路图 A-100 (中文) ★€");
  EXPECT_EQ(Utf16ToGbk(GbkToUtf16(title)), title);
  EXPECT_EQ(GbkToUtf8(title), "“功放”电路图 A-100 (中文) ★€");
}

TEST(GbkText, CodePage936MapsByte80ToTheEuroSign) { EXPECT_EQ(GbkToUtf16("\x80"), u"\u20AC"); }

TEST(GbkText, BadBytesBecomeReplacementCharactersWithoutLosingTheRest) {
  // A lone lead byte in the middle, an invalid pair, and a lead byte cut off at the end.
  EXPECT_EQ(GbkToUtf16("a\xB5 b"), u"a\uFFFD b");  // a space is no trail byte
  EXPECT_EQ(GbkToUtf16("x\xFF\xFFy"), u"x\uFFFD\uFFFDy");
  EXPECT_EQ(GbkToUtf16("ok\xB5"), u"ok\uFFFD");
  std::string binary;
  for (int i = 0; i < 256; ++i) binary += char(i);
  EXPECT_FALSE(GbkToUtf16(binary).empty());
}

TEST(GbkText, CharactersGbkLacksBecomeQuestionMarks) {
  EXPECT_EQ(Utf16ToGbk(u"a\U0001F600b"), "a?b");  // an emoji: a surrogate pair, one "?"
  EXPECT_EQ(Utf16ToGbk(std::u16string(u"a") + char16_t(0xD800) + u"b"), "a?b");  // a lone surrogate
}

struct TrimCase {
  const char* name;
  Text input;
  Text expected;
};

TEST(TrimBlanks, TableOfCases) {
  const Text full = "\xA1\xA1";  // the full-width space
  const Text dian = Gbk("电路");
  const TrimCase cases[] = {
      {"nothing to trim", dian, dian},
      {"ascii spaces both ends", "  " + dian + " ", dian},
      {"full-width spaces both ends", full + dian + full + full, dian},
      {"a run mixing both blanks", " " + full + " " + dian + full + " " + full, dian},
      {"blanks inside stay", " a b" + full + "c ", "a b" + full + "c"},
      {"tab kept at the end", dian + "\t", dian + "\t"},
      {"line breaks kept", "\r\n" + dian + "\n", "\r\n" + dian + "\n"},
      {"blanks only", "  " + full + " ", ""},
      {"empty", "", ""},
      // A1 A1 that straddles two characters is not a blank: B0 A1 is one
      // character, A1 B0 the next.
      {"A1 A1 only where a character begins", "\xB0\xA1\xA1\xB0", "\xB0\xA1\xA1\xB0"},
      {"trailing pair after a two-byte character", "\xB0\xA1" + full, "\xB0\xA1"},
      {"a lone lead byte at the end is kept", "a\xA1", "a\xA1"},
  };
  for (const TrimCase& c : cases) EXPECT_EQ(Hex(TrimBlanks(c.input)), Hex(c.expected)) << c.name;
}

TEST(BytesToText, EndsAtTheFirstNul) {
  EXPECT_EQ(BytesToText(std::string("abc\0def", 7)), "abc");
  EXPECT_EQ(BytesToText(std::string("\0abc", 4)), "");
  EXPECT_EQ(BytesToText(""), "");
  EXPECT_EQ(BytesToText("plain"), "plain");
}

}  // namespace
