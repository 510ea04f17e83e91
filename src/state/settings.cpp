/*
 * Defines the addresses from build-time macros; SiteRoot alone stays assignable.
 */
#include "state/settings.h"

Text SiteRoot = DS_SITE_ROOT;
const Text HomePageUrl = DS_HOME_PAGE_URL;
const Text MicroblogUrl = DS_MICROBLOG_URL;
