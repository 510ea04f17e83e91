#pragma once
// The tool's settings, compiled in from the build's cache variables
// (SITE_ROOT, HOME_PAGE_URL, MICROBLOG_URL). Nothing is read at run time.

#include "runtime/core/text.h"

// Root of the diagram site: scheme and host, no trailing slash. The search URL
// and every hit link begin with it. Tests that serve the site on a loopback
// port assign it before any search starts; the program never changes it.
extern Text SiteRoot;

extern const Text HomePageUrl;
extern const Text MicroblogUrl;
