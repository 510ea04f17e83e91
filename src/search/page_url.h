#pragma once
// How the page fetch turns a URL into a request, before any network: the
// request the site has always had from the tool. GBK bytes stay raw, the
// fragment is cut off, "." and ".." are resolved, and only what would break
// the request line is encoded.

#include <string>
#include <string_view>

// A request as it goes to the HTTP client: the URL (scheme, host part, path
// and query) and the request target (path and query).
struct PageRequest {
  std::string url;  // "" when the URL gives no request
  std::string target;
};

// Path, query and fragment together must stay below this many bytes.
inline constexpr size_t kMaxPathQueryFragment = 2048;

// "" as the URL when the URL gives no request: empty, not splittable, too
// long, or of a scheme other than http and https.
PageRequest PreparePageRequest(std::string_view url);

// A redirection's Location resolved against the request it answers, with
// nothing encoded or decoded. "." and ".." are left to PreparePageRequest.
std::string ResolvePageRedirect(const PageRequest& base, std::string_view location);
