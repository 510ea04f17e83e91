#pragma once
#include "runtime/core/text.h"

// The search URL: the site root, "/search.asp?keyword=", the trimmed keyword's
// bytes as they stand, and "&Condition=title&types=DownLoad".
Text BuildSearchUrl(const Text& siteRoot, const Text& trimmedKeyword);
