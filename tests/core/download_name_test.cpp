// The names under which the hidden browser saves downloads: what a site asks
// for, and the plain file name that becomes of it whatever the site sends.
#include "runtime/core/download_name.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "runtime/core/text.h"

namespace {

using namespace std::string_literals;

std::string PercentEncoded(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    out += '%';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// The characters of well-formed UTF-8 (the test's own reading of it).
std::u32string CodePoints(const std::string& utf8) {
  std::u32string out;
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    const size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    char32_t cp = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
    for (size_t k = 1; k < n && i + k < utf8.size(); ++k) cp = (cp << 6) | (utf8[i + k] & 0x3F);
    out.push_back(cp);
    i += n;
  }
  return out;
}

// Every space that Unicode has.
bool IsUnicodeSpace(char32_t cp) {
  return cp == 0x20 || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000 || cp == 0x2028 || cp == 0x2029;
}

// What a reader of the name cannot see.
bool IsInvisible(char32_t cp) {
  return cp == 0xAD || cp == 0x34F || cp == 0x61C || cp == 0x115F || cp == 0x1160 || cp == 0x180E ||
         (cp >= 0x200B && cp <= 0x200F) || (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x206F) ||
         cp == 0x3164 || (cp >= 0xFE00 && cp <= 0xFE0F) || cp == 0xFEFF || cp == 0xFFA0 ||
         (cp >= 0xE0000 && cp <= 0xE0FFF);
}

// What every name must be, whatever came in.
void ExpectPlainFileName(const std::string& name, const std::string& from) {
  SCOPED_TRACE("from \"" + from + "\" -> \"" + name + "\"");
  ASSERT_FALSE(name.empty());
  EXPECT_LE(name.size(), kMaxFileNameBytes);
  EXPECT_EQ(name.find('/'), std::string::npos);
  EXPECT_EQ(name.find('\\'), std::string::npos);
  EXPECT_EQ(name.find(".."), std::string::npos);
  EXPECT_NE(name.front(), '.');
  EXPECT_NE(name.front(), ' ');
  EXPECT_TRUE(IsValidUtf8(name));
  for (unsigned char c : name) EXPECT_FALSE(c < 0x20 || c == 0x7F) << int(c);
  const std::u32string characters = CodePoints(name);
  EXPECT_FALSE(IsUnicodeSpace(characters.front())) << int(characters.front());
  EXPECT_FALSE(IsUnicodeSpace(characters.back())) << int(characters.back());
  for (char32_t cp : characters) EXPECT_FALSE(IsInvisible(cp)) << std::hex << int(cp);
}

struct NameCase {
  std::string in;
  std::string out;
};

TEST(SafeFileName, HostileNamesBecomePlainNamesInTheFolder) {
  const NameCase cases[] = {
      {"../../x.sh", "x.sh"},
      {"..\\..\\x.sh", "x.sh"},
      {"/etc/passwd", "passwd"},
      {"C:\\Windows\\system32\\evil.exe", "evil.exe"},
      {"dir/", "download"},
      {"..", "download"},
      {"...", "download"},
      {"", "download"},
      {"   ", "download"},
      {".bashrc", "bashrc"},
      {" . .profile", "profile"},
      {"report..pdf", "report.pdf"},
      {"a....b", "a.b"},
      {"a\nb.txt", "a_b.txt"},
      {"a\r\n.txt", "a__.txt"},
      {"a\0b.txt"s, "a_b.txt"},
      {"bell\x07\x7f.txt", "bell__.txt"},
      {"\xff\xfe.txt", "__.txt"},                  // bytes that are no UTF-8
      {"\xc0\xae\xc0\xae/x.sh", "x.sh"},           // an overlong "." is no dot, and no character either
      {"\xe2\x80\xaegpj.exe", "gpj.exe"},          // right-to-left override
      {"a\xe2\x80\x8b\xef\xbb\xbf.txt", "a.txt"},  // zero width space, byte order mark
      {"ab\xc2\x85.txt", "ab.txt"},                // a C1 control
      {"name. .txt", "name. .txt"},
      {"trailing   ", "trailing"},
      {"中文图纸 (1).rar", "中文图纸 (1).rar"},
      {"a:b*c?.txt", "a:b*c?.txt"},  // fine on this file system
  };
  for (const NameCase& c : cases) {
    const std::string name = SafeFileName(c.in);
    EXPECT_EQ(name, c.out) << "from \"" << c.in << "\"";
    ExpectPlainFileName(name, c.in);
  }
}

TEST(SafeFileName, NamesThatLookBlankOrHideTheirEndAreShownAsTheyAre) {
  const NameCase cases[] = {
      // Any Unicode space is a blank: none at either end, and all blanks is no name.
      {"\u3000", "download"},
      {"\u00a0\u00a0", "download"},
      {"\u2003\u2009\u202f\u205f\u1680", "download"},
      {"\u3000\u3000电路图.rar", "电路图.rar"},
      {"\u00a0setup.exe", "setup.exe"},
      {"\u3000.bashrc", "bashrc"},
      {".\u00a0.\u3000profile", "profile"},
      {"report.pdf\u3000\u00a0", "report.pdf"},
      {"电路\u3000图.rar", "电路\u3000图.rar"},  // inside a name a blank is a blank
      // The Hangul fillers show as nothing at all.
      {"\u3164", "download"},
      {"\uffa0\u115f\u1160", "download"},
      {"\u3164\u3164setup.exe", "setup.exe"},
      {"photo\u3164.jpg", "photo.jpg"},
      // Invisible format characters and direction marks go.
      {"in\u00advoice.pdf", "invoice.pdf"},  // soft hyphen
      {"\u00ad", "download"},
      {"a\U000E0041\U000E007F.txt", "a.txt"},        // tag characters
      {"\u061cgpj.exe", "gpj.exe"},                  // Arabic letter mark
      {"\u200egpj.exe\u200f", "gpj.exe"},            // left-to-right and right-to-left marks
      {"a\u2067cod.exe\u2069.txt", "acod.exe.txt"},  // an isolate
      {"x\u202bgpj.exe\u202c", "xgpj.exe"},          // an embedding and its end
      {"a\u2060b\u2064c.txt", "abc.txt"},            // word joiner, invisible plus
      {"\ufeff\u180e\u034f.txt", "txt"},
      {"heart\ufe0f.png", "heart.png"},  // a variation selector
      {"a.\u200b.b", "a.b"},             // no ".." once the invisible one is gone
      {"\u2028x\u2029.txt", "x.txt"},    // line and paragraph separators
  };
  for (const NameCase& c : cases) {
    const std::string name = SafeFileName(c.in);
    EXPECT_EQ(name, c.out) << "from \"" << c.in << "\"";
    ExpectPlainFileName(name, c.in);
  }
}

TEST(SafeFileName, LongNamesAreCutKeepingTheExtensionAndWholeCharacters) {
  const std::string longAscii = std::string(300, 'a') + ".zip";
  const std::string ascii = SafeFileName(longAscii);
  EXPECT_EQ(ascii, std::string(kMaxFileNameBytes - 4, 'a') + ".zip");

  std::string longChinese;
  for (int i = 0; i < 100; ++i) longChinese += "电";  // three bytes each
  const std::string chinese = SafeFileName(longChinese + ".rar");
  ExpectPlainFileName(chinese, "100 Chinese characters");
  EXPECT_EQ(chinese.substr(chinese.size() - 4), ".rar");
  EXPECT_EQ((chinese.size() - 4) % 3, 0u);

  // A cut that ends on a dot does not put it against the extension's (found by fuzzing).
  const std::string dots = SafeFileName(std::string(197, 'a') + "." + std::string(10, 'b') + ".F");
  ExpectPlainFileName(dots, "cut before a dot");
  EXPECT_EQ(dots.find(".."), std::string::npos) << dots;
  EXPECT_EQ(dots.substr(dots.size() - 2), ".F");

  // An "extension" too long to be one is cut like the rest.
  const std::string noExtension = SafeFileName("x." + std::string(300, 'b'));
  EXPECT_EQ(noExtension.size(), kMaxFileNameBytes);
  EXPECT_EQ(noExtension.substr(0, 3), "x.b");

  const NameCase cuts[] = {
      // An extension of exactly 20 bytes, its dot included, is kept whole; one of 21 is not one.
      {std::string(250, 'a') + "." + std::string(19, 'e'),
       std::string(180, 'a') + "." + std::string(19, 'e')},
      {std::string(250, 'a') + "." + std::string(20, 'e'), std::string(200, 'a')},
      {std::string(100, 'a') + "." + std::string(120, 'e'),
       std::string(100, 'a') + "." + std::string(99, 'e')},
      // The cut leaves no blank at the end of the name, nor before the extension.
      {std::string(199, 'a') + " " + std::string(10, 'b'), std::string(199, 'a')},
      {std::string(198, 'a') + "\u3000" + std::string(10, 'b'), std::string(198, 'a')},
      {std::string(195, 'a') + " " + std::string(30, 'b') + ".zip", std::string(195, 'a') + ".zip"},
  };
  for (const NameCase& c : cuts) {
    const std::string name = SafeFileName(c.in);
    EXPECT_EQ(name, c.out) << c.in.size() << " bytes";
    ExpectPlainFileName(name, c.in);
  }
}

TEST(SafeFileName, RandomHostileBytesAlwaysGiveAPlainName) {
  // Separators, dots, blanks, controls, stray UTF-8 pieces and GBK bytes, mixed.
  const std::string pieces[] = {"/",
                                "\\",
                                ".",
                                "..",
                                " ",
                                "\t",
                                "\n",
                                "\0"s,
                                "\x7f",
                                "\xc2\x85",
                                "\xe2\x80\xae",
                                "\xef\xbb\xbf",
                                "\xe4\xb8\xad",
                                "\xe4\xb8",
                                "\xb5\xe7",
                                "\xff",
                                "a",
                                "Z9",
                                ".zip",
                                "%2e",
                                "\u3000",
                                "\u00a0",
                                "\u3164",
                                "\u00ad",
                                "\u061c",
                                "\U000E0020",
                                "\u2066",
                                "\ufe0f"};
  std::mt19937 random(936);
  for (int round = 0; round < 2000; ++round) {
    std::string in;
    const int count = int(random() % 90);
    for (int i = 0; i < count; ++i) in += pieces[random() % std::size(pieces)];
    ExpectPlainFileName(SafeFileName(in), in);
    if (HasFailure()) return;
  }
}

TEST(NumberedFileName, TheNumberGoesBeforeTheExtension) {
  EXPECT_EQ(NumberedFileName("a.txt", 0), "a.txt");
  EXPECT_EQ(NumberedFileName("a.txt", 1), "a (1).txt");
  EXPECT_EQ(NumberedFileName("图纸.pdf", 12), "图纸 (12).pdf");
  EXPECT_EQ(NumberedFileName("README", 2), "README (2)");
  EXPECT_EQ(NumberedFileName("a.tar.gz", 1), "a.tar (1).gz");
}

struct DispositionCase {
  std::string header;
  bool attachment;
  std::string fileName;
};

TEST(ContentDisposition, TypeAndFileName) {
  const DispositionCase cases[] = {
      {"", false, ""},
      {"   ", false, ""},
      {"inline", false, ""},
      {"INLINE; filename=\"a.pdf\"", false, "a.pdf"},
      {"attachment", true, ""},
      {"Attachment; filename=\"report.pdf\"", true, "report.pdf"},
      {"attachment; filename=report.pdf", true, "report.pdf"},
      {"attachment;filename=  spaced name.txt  ", true, "spaced name.txt"},
      {"filename=\"no-type.zip\"", true, "no-type.zip"},  // parameters only count as attachment
      {"form-data; name=\"x\"", true, ""},                // an unknown type too
      {"attachment; name=\"x\"; filename=y.txt", true, "y.txt"},
      {"attachment; filename=\"a\\\"b.txt\"", true, "a\"b.txt"},
      {"attachment; filename=\"a;b.txt\"; size=3", true, "a;b.txt"},
      {"attachment; filename=\"unterminated", true, "unterminated"},
      {"attachment; filename=\"../../x.sh\"", true, "../../x.sh"},  // made safe later, not here
      {"attachment; filename=\"first.txt\"; filename=\"second.txt\"", true, "first.txt"},
      // filename* wins, before or after filename.
      {"attachment; filename*=UTF-8''%E4%B8%AD%E6%96%87.zip; filename=\"fallback.zip\"", true, "中文.zip"},
      {"attachment; filename=\"fallback.zip\"; filename*=utf-8'zh-cn'%E5%9B%BE.zip", true, "图.zip"},
      {"attachment; filename*=iso-8859-1'en'%E9t%E9.txt", true, "été.txt"},
      {"attachment; filename*=GBK''%B5%E7%C2%B7.rar", true, "电路.rar"},
      // A filename* that cannot be read leaves filename.
      {"attachment; filename*=UTF-8''%FF%FE.zip; filename=\"ok.zip\"", true, "ok.zip"},
      {"attachment; filename*=koi8-r''%C1.txt; filename=\"ok.txt\"", true, "ok.txt"},
      {"attachment; filename*=no-quotes.txt; filename=\"ok.txt\"", true, "ok.txt"},
      // Raw bytes: UTF-8 when they are, else GBK.
      {"attachment; filename=\"电路图.rar\"", true, "电路图.rar"},
      {"attachment; filename=\"" + Gbk("电路图.rar") + "\"", true, "电路图.rar"},
      {"attachment; filename=" + Gbk("功放") + ".pdf", true, "功放.pdf"},
      // Percent-encoded names, as sites of this kind send them: UTF-8 when it is, else GBK.
      {"attachment; filename=%E7%94%B5%E8%B7%AF%E5%9B%BE.rar", true, "电路图.rar"},
      {"attachment; filename=%B5%E7%C2%B7%CD%BC.rar", true, "电路图.rar"},
      {"attachment; filename=\"%e7%94%b5%e8%b7%af.rar\"", true, "电路.rar"},
      {"attachment; filename=\"%B5%E7" + Gbk("路图") + ".rar\"", true, "电路图.rar"},
      {"attachment; filename=a%20b.txt", true, "a b.txt"},
      {"attachment; filename=\"100%.txt\"", true, "100%.txt"},
      {"attachment; filename=\"50%zz.txt\"", true, "50%zz.txt"},
      {"attachment; filename=..%2F..%2Fx.sh", true, "../../x.sh"},  // made safe later, not here
  };
  for (const DispositionCase& c : cases) {
    const ContentDisposition parsed = ParseContentDisposition(c.header);
    EXPECT_EQ(parsed.attachment, c.attachment) << c.header;
    EXPECT_EQ(parsed.fileName, c.fileName) << c.header;
  }
}

TEST(FileNameFromUrl, LastPathSegmentDecoded) {
  const NameCase cases[] = {
      {"http://site/files/diagram.zip", "diagram.zip"},
      {"http://site/files/diagram.zip?id=3&x=/y.exe#part", "diagram.zip"},
      {"http://site/get.asp?file=a.zip", "get.asp"},
      {"http://site/files/", ""},
      {"http://site", ""},
      {"http://site?x=/a.zip", ""},
      {"https://site/%E4%B8%AD%E6%96%87.zip", "中文.zip"},
      {"http://site/" + PercentEncoded(Gbk("电路图")) + ".rar", "电路图.rar"},
      {"http://site/a%20b.txt", "a b.txt"},
      {"http://site/100%.txt", "100%.txt"},
      {"http://site/bad%zz.txt", "bad%zz.txt"},
      {"http://site/a%2F..%2F..%2Fb.sh", "a/../../b.sh"},  // decoded; SafeFileName keeps only "b.sh"
  };
  for (const NameCase& c : cases) EXPECT_EQ(FileNameFromUrl(c.in), c.out) << c.in;
  EXPECT_EQ(SafeFileName(FileNameFromUrl("http://site/a%2F..%2F..%2Fb.sh")), "b.sh");
  EXPECT_EQ(SafeFileName(FileNameFromUrl("http://site/%2e%2e")), "download");
}

TEST(IsValidUtf8, RejectsWhatIsNotWellFormed) {
  EXPECT_TRUE(IsValidUtf8(""));
  EXPECT_TRUE(IsValidUtf8("plain"));
  EXPECT_TRUE(IsValidUtf8("中文 é \xf0\x9f\x93\x84"));
  EXPECT_FALSE(IsValidUtf8("\xc0\xaf"));          // overlong "/"
  EXPECT_FALSE(IsValidUtf8("\xe0\x80\xaf"));      // overlong "/"
  EXPECT_FALSE(IsValidUtf8("\xed\xa0\x80"));      // a surrogate
  EXPECT_FALSE(IsValidUtf8("\xf4\x90\x80\x80"));  // beyond U+10FFFF
  EXPECT_FALSE(IsValidUtf8("\xe4\xb8"));          // cut short
  EXPECT_FALSE(IsValidUtf8(Gbk("电路")));
}

}  // namespace
