// How the page fetch prepares a URL, without any network: what would reach
// the site, and where a redirection leads.
#include "search/page_url.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks the two steps that a page fetch takes with a URL before anything is sent.
// PreparePageRequest turns a URL into the one to request and the target to send, or leaves both
// empty when no request may be made. ResolvePageRedirect joins a Location to such a prepared
// request, and its result has to be prepared again before it is used. Both are run over tables of
// input and expected output.
TEST(PreparePageRequest, KeepsGbkRawCutsTheFragmentAndResolvesDots) {
  struct Case {
    std::string url;
    std::string prepared;  // "" for no request
    std::string target;
  };
  const std::string longest = "/" + std::string(2046, 'a');  // 2047 bytes: the longest sent
  const Case cases[] = {
      {"http://s/search.asp?keyword=\xB5\xE7\x81\x40\xB5\x5C&x=1",
       "http://s/search.asp?keyword=\xB5\xE7\x81\x40\xB5\x5C&x=1",
       "/search.asp?keyword=\xB5\xE7\x81\x40\xB5\x5C&x=1"},
      {"http://s/a?k=v#frag?x", "http://s/a?k=v", "/a?k=v"},
      {"http://s/a/./b/../c/./d.html", "http://s/a/c/d.html", "/a/c/d.html"},
      {"http://s/../../x", "http://s/x", "/x"},
      {"http://s/a/b/..", "http://s/a/", "/a/"},
      {"http://s/a?x=/../y", "http://s/a?x=/../y", "/a?x=/../y"},
      {"http://s/%B5%E7?k=%zz", "http://s/%B5%E7?k=%zz", "/%B5%E7?k=%zz"},
      {"http://s/p?q=a b\tc\r\nX: 1", "http://s/p?q=a%20b%09c%0D%0AX:%201", "/p?q=a%20b%09c%0D%0AX:%201"},
      {"http://s/p?q=a b   ", "http://s/p?q=a%20b", "/p?q=a%20b"},
      {"http://s", "http://s/", "/"},
      {"http://s?x=1", "http://s/?x=1", "/?x=1"},
      {"HTTPS://S:8443/Up", "HTTPS://S:8443/Up", "/Up"},
      {"http://s" + longest, "http://s" + longest, longest},
      {"http://s/" + std::string(2047, 'a'), "", ""},
      {"http://s/" + std::string(2000, 'a') + "#" + std::string(46, 'b'), "", ""},
      {"", "", ""},
      {"   ", "", ""},
      {" http://s/", "", ""},
      {"ftp://s/x", "", ""},
      {"s/x", "", ""},
      {"//s/x", "", ""},
      {"http:s/x", "", ""},
      {"http:///x", "", ""},
      {"http://", "", ""},
  };
  for (const Case& c : cases) {
    const PageRequest request = PreparePageRequest(c.url);
    // A failure names the URL by its first 80 characters, since some cases are about two thousand
    // long.
    EXPECT_EQ(request.url, c.prepared) << c.url.substr(0, 80);
    EXPECT_EQ(request.target, c.target) << c.url.substr(0, 80);
  }
}

TEST(ResolvePageRedirect, ResolvesAgainstTheRequestWithoutEncodingAnything) {
  const PageRequest base = PreparePageRequest("http://s:81/dir/old.asp?x=1");
  const std::pair<std::string, std::string> cases[] = {
      {"http://other/new?k=\xB5\xE7", "http://other/new?k=\xB5\xE7"},
      {"/new/\xB5\xE7.html", "http://s:81/new/\xB5\xE7.html"},
      {"next.asp?y=2", "http://s:81/dir/next.asp?y=2"},
      {"../up.html", "http://s:81/dir/../up.html"},  // dots are resolved when it is prepared
      {"?p=2", "http://s:81/dir/old.asp?p=2"},
      {"//mirror/x", "http://mirror/x"},
      {"#top", "http://s:81/dir/old.asp?x=1"},
      {"", "http://s:81/dir/old.asp?x=1"},
      {"ftp://s/x", "ftp://s/x"},
  };
  for (const auto& [location, resolved] : cases) {
    EXPECT_EQ(ResolvePageRedirect(base, location), resolved) << location;
  }
}

}  // namespace
