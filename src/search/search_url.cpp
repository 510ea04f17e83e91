#include "search/search_url.h"

Text BuildSearchUrl(const Text& siteRoot, const Text& trimmedKeyword) {
  Text url;
  url.reserve(siteRoot.size() + trimmedKeyword.size() + 52);
  url += siteRoot;
  url += "/search.asp?keyword=";
  url += trimmedKeyword;  // no escaping of any kind: the site expects the raw bytes
  url += "&Condition=title&types=DownLoad";
  return url;
}
