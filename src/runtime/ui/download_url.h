#pragma once
// The address the hidden browser requests for a link it is navigated to. Like
// a browser, it takes only absolute http and https links, leaves the fragment
// at home, and sends what a request line cannot carry percent-encoded: the
// characters beyond ASCII as their UTF-8 bytes, blanks and control bytes,
// double quotes and angle brackets. Escapes already in the link stay as they
// are; a host beyond ASCII goes in its ASCII (punycode) form.

#include <QString>
#include <string>

// The URL to request, ASCII only; empty when the link is refused (another
// scheme, such as file: or javascript:, a relative link, or no host).
std::string RequestUrlFor(const QString& link);
