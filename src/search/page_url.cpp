#include "search/page_url.h"

#include <algorithm>

#include "runtime/core/ascii.h"

namespace {

// Drops the last segment written so far, with its "/".
void DropLastSegment(std::string& out) {
  const size_t slash = out.rfind('/');
  out.erase(slash == std::string::npos ? 0 : slash);
}

// "." and ".." segments of a path resolved, as for a reference's path.
std::string WithoutDotSegments(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  while (!in.empty()) {
    if (in.starts_with("../")) {
      in.remove_prefix(3);
    } else if (in.starts_with("./") || in.starts_with("/./")) {
      in.remove_prefix(2);  // "./x" -> "x", "/./x" -> "/x"
    } else if (in == "/.") {
      in = "/";
    } else if (in.starts_with("/../")) {
      in.remove_prefix(3);
      DropLastSegment(out);
    } else if (in == "/..") {
      in = "/";
      DropLastSegment(out);
    } else if (in == "." || in == "..") {
      in = {};
    } else {
      const size_t next = in.find('/', 1);
      const size_t length = next == std::string_view::npos ? in.size() : next;
      out.append(in.substr(0, length));
      in.remove_prefix(length);
    }
  }
  return out;
}

// A raw blank or control byte would break the request line (a CR LF could
// even add a header), and libcurl refuses them, so they go out encoded.
std::string WithBlanksAndControlsEncoded(std::string_view url) {
  return PercentEncoded(url, [](unsigned char byte) { return byte <= 0x20 || byte == 0x7F; });
}

}  // namespace

PageRequest PreparePageRequest(std::string_view url) {
  while (!url.empty() && url.back() == ' ') url.remove_suffix(1);
  const size_t schemeEnd = url.find("://");
  if (schemeEnd == std::string_view::npos) return {};
  const std::string_view scheme = url.substr(0, schemeEnd);
  if (!EqualsIgnoringAsciiCase(scheme, "http") && !EqualsIgnoringAsciiCase(scheme, "https")) return {};

  const size_t hostStart = schemeEnd + 3;
  size_t pathStart = url.find_first_of("/?#", hostStart);
  if (pathStart == std::string_view::npos) pathStart = url.size();
  if (pathStart == hostStart) return {};  // no host

  const std::string_view rest = url.substr(pathStart);
  const size_t pathEnd = std::min(rest.find_first_of("?#"), rest.size());
  std::string path = WithoutDotSegments(rest.substr(0, pathEnd));
  const std::string_view queryAndFragment = rest.substr(pathEnd);
  if (path.size() + queryAndFragment.size() >= kMaxPathQueryFragment) return {};
  if (path.empty()) path = "/";

  std::string target = path;
  target += queryAndFragment.substr(0, queryAndFragment.find('#'));
  target = WithBlanksAndControlsEncoded(target);
  return {WithBlanksAndControlsEncoded(url.substr(0, pathStart)) + target, target};
}

// libcurl's own resolving would encode the bytes above 0x7F.
std::string ResolvePageRedirect(const PageRequest& base, std::string_view reference) {
  if (!UrlScheme(reference).empty()) return std::string(reference);
  const std::string_view origin = std::string_view(base.url).substr(0, base.url.size() - base.target.size());
  const std::string_view path = std::string_view(base.target).substr(0, base.target.find('?'));
  if (reference.starts_with("//"))
    return std::string(origin.substr(0, origin.find("//"))) + std::string(reference);
  if (reference.starts_with("/")) return std::string(origin) + std::string(reference);
  if (reference.empty() || reference.starts_with("#")) return base.url;
  if (reference.starts_with("?")) return std::string(origin) + std::string(path) + std::string(reference);
  return std::string(origin) + std::string(path.substr(0, path.rfind('/') + 1)) + std::string(reference);
}
