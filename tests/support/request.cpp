// Requests as the loopback site received them.
#include <strings.h>

#include "support/loopback_site.h"

namespace testsite {

namespace {

// Only the ends of the view move, so the result still points into the caller's text; a value made
// of blanks comes back empty.
std::string_view TrimBlanksAround(std::string_view value) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  return value;
}

// The sizes must match first: strncasecmp stops after a.size() characters, so "Host" would
// otherwise equal "Hostname".
bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

Request ParseRequest(const std::string& head) {
  Request request;
  request.raw = head;
  std::string_view rest = head;
  size_t lineEnd = rest.find("\r\n");
  request.requestLine = std::string(rest.substr(0, lineEnd));
  // npos + 2 would wrap round to 1, so a head without a line end is consumed whole instead.
  rest.remove_prefix(lineEnd == std::string_view::npos ? rest.size() : lineEnd + 2);

  const std::string& line = request.requestLine;
  const size_t firstSpace = line.find(' ');
  const size_t lastSpace = line.rfind(' ');
  if (firstSpace == std::string::npos) {
    request.method = line;
  } else {
    request.method = line.substr(0, firstSpace);
    // Splitting at the outer spaces keeps inner ones in the target: "GET /a b HTTP/1.1" gives "/a
    // b". With a single space both positions coincide and the version stays unset.
    if (lastSpace > firstSpace) {
      request.target = line.substr(firstSpace + 1, lastSpace - firstSpace - 1);
      request.version = line.substr(lastSpace + 1);
    } else {
      request.target = line.substr(firstSpace + 1);
    }
  }

  while (!rest.empty()) {
    lineEnd = rest.find("\r\n");
    const std::string_view headerLine = rest.substr(0, lineEnd);
    rest.remove_prefix(lineEnd == std::string_view::npos ? rest.size() : lineEnd + 2);
    if (headerLine.empty()) break;  // the blank line ends the head
    const size_t colon = headerLine.find(':');
    if (colon == std::string_view::npos) {
      request.headers.emplace_back(std::string(headerLine), std::string());
    } else {
      request.headers.emplace_back(std::string(headerLine.substr(0, colon)),
                                   std::string(TrimBlanksAround(headerLine.substr(colon + 1))));
    }
  }
  return request;
}

// The first of several equal names wins. An absent header and an empty one both give "", which
// hasHeader tells apart.
std::string Request::header(const std::string& name) const {
  for (const auto& [headerName, value] : headers) {
    if (SameName(headerName, name)) return value;
  }
  return {};
}

bool Request::hasHeader(const std::string& name) const {
  for (const auto& entry : headers) {
    if (SameName(entry.first, name)) return true;
  }
  return false;
}

}  // namespace testsite
