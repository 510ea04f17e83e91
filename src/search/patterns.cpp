/*
 * Holds the scraping patterns as function-local statics; both are case-sensitive literals joined
 * by lazy groups.
 */
#include "search/patterns.h"

const Text& ResultListPattern() {
  static const Text pattern = "          <td><a href=\"(.*?)\" target=\"_blank\">(.*?)</a></td>";
  return pattern;
}

const Text& DownloadLinkPattern() {
  static const Text pattern = "/><a href=\"(.*?)\" target=\"_blank\">(.*?)</a>";
  return pattern;
}
