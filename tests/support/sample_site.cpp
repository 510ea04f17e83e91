// The tool's sample site: a small diagram site with the page forms the tool
// reads, served from memory. All pages are GBK.
#include "support/sample_site.h"

#include <cstdint>
#include <cstdio>

#include "support/loopback_site.h"
#include "support/site_pages.h"

namespace testsite {

namespace {

// Titles are held in UTF-8 and go through Gbk only when a page or hit is built.
struct Entry {
  int id;
  const char* titleUtf8;
  const char* file;  // "" while the file is missing
};

const Entry kCatalogue[] = {
    {101, "TDA2030功放电路图", "tda2030-amp.rar"}, {102, "开关电源电路原理图", "switching-supply.pdf"},
    {103, "LED恒流驱动电路", "led-driver.rar"},    {104, "线性稳压电源设计", "linear-supply.pdf"},
    {105, "胆机功放电路图集", "tube-amp.rar"},     {106, "电路设计手册（整理中）", ""},
};

// The order of the ids is the order of the hits on the result page, and each id must exist in
// kCatalogue.
struct KeywordHits {
  const char* keywordUtf8;
  std::vector<int> ids;
};

// The empty keyword lists the newest uploads.
const KeywordHits kSearches[] = {
    {"电路", {101, 102, 103, 106}},
    {"电源", {102, 104}},
    {"功放", {101, 105}},
    {"", {105, 104, 103}},
};

const Entry* FindEntry(int id) {
  for (const Entry& entry : kCatalogue) {
    if (entry.id == id) return &entry;
  }
  return nullptr;
}

// Serve also compares a requested path with this result, so links and accepted paths cannot drift
// apart.
std::string SoftLink(int id) { return "/soft/" + std::to_string(id) + ".html"; }

const std::vector<std::pair<std::string, std::string>> kHtml = {
    {"Content-Type", "text/html; charset=gb2312"}};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Decodes in one pass: "%C5" becomes the byte 12 * 16 + 5 = 197. An incomplete or non-hex escape
// is copied as it stands, and so is "+".
std::string PercentDecoded(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
      out += char(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The value of one query parameter, still encoded; "" when it is missing.
std::string QueryValue(const std::string& query, const std::string& name) {
  size_t start = 0;
  // start may equal the size, where find and substr are still valid; after the last pair it is
  // size + 1 and the loop ends.
  while (start <= query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    const std::string pair = query.substr(start, end - start);
    // Comparing the "=" too keeps "keywords=x" from matching "keyword". The first match wins, and
    // a name without "=" counts as missing.
    if (pair.compare(0, name.size() + 1, name + "=") == 0) return pair.substr(name.size() + 1);
    start = end + 1;
  }
  return {};
}

// The Host header goes into the pages' download links, so only a plain host
// and port is taken from it.
std::string HostOf(const Request& request) {
  const std::string host = request.header("Host");
  if (host.empty()) return "127.0.0.1";
  for (char c : host) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
    if (!plain) return "127.0.0.1";
  }
  return host;
}

std::string PageHead(const std::string& titleUtf8) {
  return "<html>\r\n<head>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">\r\n"
         "<title>" +
         titleUtf8 +
         "</title>\r\n</head>\r\n<body>\r\n"
         "<div class=\"nav\"><img src=\"/logo.gif\"><a href=\"/\" target=\"_blank\">首页</a>"
         " | <a href=\"/soft/list.html\" target=\"_blank\">资料列表</a><br /> <a href=\"/about.html\""
         " target=\"_blank\">关于本站</a></div>\r\n";
}

// A result page: every hit on a line of its own, ten spaces in, as the site
// has always written them, and lines that are close to that form but not in it.
std::string ResultPage(const std::vector<SampleHit>& hits) {
  // Only the literals pass through Gbk here; the hits' titles are GBK already and must not be
  // converted twice.
  std::string page = Gbk(PageHead("电路图纸下载 - 搜索结果"));
  page += "<table class=\"list\">\r\n";
  if (hits.empty()) page += Gbk("        <tr><td>没有找到相关资料，请换个关键词。</td></tr>\r\n");
  for (size_t i = 0; i < hits.size(); ++i) {
    page += "        <tr>\r\n";
    // One hit indented deeper: it is still a hit.
    page += testkit::HitCell(hits[i].link, hits[i].title, Text(i == 1 ? 12 : 10, ' ')) + "\r\n";
    // The zero is part of the literal, so the day has two digits for up to nine hits; the longest
    // list in kSearches has four.
    page += "          <td>2012-05-0" + std::to_string(i + 1) + "</td>\r\n";
    page += "        </tr>\r\n";
  }
  // The near misses are added even when there are no hits, so a pattern that is too loose shows up
  // on an empty result as well.
  page += "        <tr>\r\n" + testkit::NearMissLines() + "        </tr>\r\n";
  page += "</table>\r\n</body>\r\n</html>\r\n";
  return page;
}

std::string HitPage(const Entry& entry, const std::string& host) {
  std::string page = Gbk(PageHead(std::string(entry.titleUtf8) + " - 电路图纸下载"));
  page += Gbk("<h1>" + std::string(entry.titleUtf8) + "</h1>\r\n");
  if (*entry.file == '\0') {
    page += Gbk("<p>资料整理中，暂无下载。</p>\r\n");
  } else {
    const std::string link = "http://" + host + "/down/" + entry.file;
    // The size comes from the same function that supplies the download, so the page and the body
    // served under /down/ agree.
    page += Gbk("<p>资料大小：" + std::to_string(SampleFileBytes(entry.file).size()) + " 字节</p>\r\n");
    page += "<div class=\"down\">" + testkit::DownloadLine(link) + "\r\n";
    // Serve cuts the query off before it looks at the path, so the mirror link delivers the same
    // bytes as the first one.
    page += testkit::DownloadLine(link + "?mirror=2", Gbk("备用下载")) + "</div>\r\n";
  }
  page += "</body>\r\n</html>\r\n";
  return page;
}

std::string NotFoundPage() {
  return Gbk("<html><head><title>404</title></head><body><h1>找不到页面</h1></body></html>\r\n");
}

// Replies depend only on the target, the Host header and constant tables; the request method is
// not looked at. A branch that finds nothing falls through to the 404 at the end.
void Serve(const Request& request, Responder& responder) {
  const size_t question = request.target.find('?');
  const std::string path = request.target.substr(0, question);
  const std::string query = question == std::string::npos ? "" : request.target.substr(question + 1);

  if (path == "/search.asp") {
    // The query is split while still encoded and decoded afterwards, so a "%26" inside the keyword
    // does not end the parameter.
    responder.respond(200, ResultPage(SampleSiteHits(PercentDecoded(QueryValue(query, "keyword")))), kHtml);
    return;
  }
  int id = 0;
  char tail = 0;
  // sscanf alone is too lenient: it stops after one character past ".htm" and takes
  // "/soft/0101.html" as 101. Rebuilding the path from the id and comparing lets only the exact
  // form through.
  if (path.rfind("/soft/", 0) == 0 && std::sscanf(path.c_str(), "/soft/%d.htm%c", &id, &tail) == 2 &&
      tail == 'l' && SoftLink(id) == path) {
    if (const Entry* entry = FindEntry(id)) {
      responder.respond(200, HitPage(*entry, HostOf(request)), kHtml);
      return;
    }
  }
  if (path.rfind("/down/", 0) == 0) {
    const std::string file = path.substr(6);
    const std::string bytes = SampleFileBytes(file);
    // Empty bytes can only mean an unknown name, since a known file has at least 2048. The name
    // put into the header below is therefore one from kCatalogue.
    if (!bytes.empty()) {
      responder.respond(200, bytes,
                        {{"Content-Type", "application/octet-stream"},
                         {"Content-Disposition", "attachment; filename=\"" + file + "\""}});
      return;
    }
  }
  responder.respond(404, NotFoundPage(), kHtml);
}

}  // namespace

std::vector<SampleHit> SampleSiteHits(const Text& keyword) {
  std::vector<SampleHit> hits;
  for (const KeywordHits& search : kSearches) {
    // The whole keyword must match, byte for byte in GBK; part of a listed keyword finds nothing.
    if (Gbk(search.keywordUtf8) != keyword) continue;
    for (int id : search.ids) {
      // The pointer is used unchecked, which holds as long as every id in kSearches has an entry
      // in kCatalogue.
      const Entry* entry = FindEntry(id);
      hits.push_back({Gbk(entry->titleUtf8), SoftLink(id), entry->file});
    }
  }
  return hits;
}

std::string SampleFileBytes(const std::string& file) {
  bool known = false;
  // The test of the first character keeps an entry without a file from matching an empty name, as
  // a request for "/down/" alone would ask for.
  for (const Entry& entry : kCatalogue) known = known || (*entry.file != '\0' && file == entry.file);
  if (!known) return {};

  uint32_t hash = 2166136261u;  // FNV-1a of the name: each file its own size and bytes
  for (unsigned char c : file) hash = (hash ^ c) * 16777619u;
  const bool pdf = file.size() > 4 && file.compare(file.size() - 4, 4, ".pdf") == 0;
  // The length 7 is given because the signature ends in a zero byte, which a plain C string would
  // drop.
  std::string bytes = pdf ? std::string("%PDF-1.4\n") : std::string("Rar!\x1A\x07\x00", 7);
  // Sizes run from 2048 to 6143 bytes, and the signature counts towards them.
  const size_t size = 2048 + hash % 4096;
  uint32_t state = hash;
  while (bytes.size() < size) {
    // The arithmetic wraps modulo 2^32 and the hash is the seed, so a name gives the same bytes on
    // every call. The top byte is taken because the low bits of such a generator repeat after
    // short periods.
    state = state * 1664525u + 1013904223u;
    bytes += char(state >> 24);
  }
  return bytes;
}

Handler SampleSiteHandler() { return Serve; }

}  // namespace testsite
