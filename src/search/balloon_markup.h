#pragma once
// The two markups of the download balloon.

#include "runtime/core/text.h"

// The download link as the balloon's markup carries it: each blank, double
// quote and ">" percent-encoded (%20, %22, %3E), every other byte unchanged.
Text MarkupForm(const Text& link);

// "点击下载", a red rule, the download picture linked to the link, a red rule,
// and the two lines of notice.
Text LinkMarkup(const Text& downloadLink);

// The red failure text alone.
const Text& FailureMarkup();
