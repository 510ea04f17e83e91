#pragma once
#include "runtime/core/text.h"

// A hit on the search result page: a table-cell line indented by ten spaces
// holding the hit's site-relative link (group 1) and its title (group 2).
const Text& ResultListPattern();

// The download link on a hit's page: a link right after a self-closing tag;
// group 1 is the link, group 2 its caption.
const Text& DownloadLinkPattern();
