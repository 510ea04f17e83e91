/*
 * Turns a link into the ASCII URL to request, or an empty string when it is refused. The link is
 * trimmed and peeled from the left as views into one UTF-8 buffer: scheme, authority, then path
 * and query. The authority is split into user info, host and port, because the host is checked and
 * converted by its own rules while the other pieces are percent-encoded.
 */
#include "runtime/ui/download_url.h"

#include <QUrl>
#include <string_view>

#include "runtime/core/ascii.h"

namespace {

// The percent sign is left out on purpose: "%20" stays as it is and does not become "%2520".
bool NeedsEscape(unsigned char c) { return c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>'; }

void AppendEscaped(std::string& out, std::string_view part) { out += PercentEncoded(part, NeedsEscape); }

bool IsAscii(std::string_view s) {
  for (unsigned char c : s) {
    if (c >= 0x80) return false;
  }
  return true;
}

}  // namespace

std::string RequestUrlFor(const QString& link) {
  const QByteArray utf8 = link.toUtf8();
  std::string_view s(utf8.constData(), size_t(utf8.size()));
  // Blanks and control bytes around a link are no part of it.
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= 0x20) s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 0x20) s.remove_suffix(1);

  const std::string scheme = AsciiLowered(UrlScheme(s));
  if (scheme != "http" && scheme != "https") return {};
  // Lowering keeps the length, so the lowered scheme's size also fits the original text; the 1 is
  // the colon.
  s.remove_prefix(scheme.size() + 1);
  if (s.substr(0, 2) != "//") return {};
  s.remove_prefix(2);

  s = s.substr(0, s.find('#'));  // the fragment stays with the browser
  const size_t authorityEnd = s.find_first_of("/?");
  const std::string_view authority = s.substr(0, authorityEnd);
  const std::string_view rest =
      authorityEnd == std::string_view::npos ? std::string_view() : s.substr(authorityEnd);

  // The last @ divides, and it stays with the user info so that the pieces join up again
  // unchanged.
  const size_t at = authority.rfind('@');
  const std::string_view userInfo =
      at == std::string_view::npos ? std::string_view() : authority.substr(0, at + 1);
  const std::string_view hostPort = at == std::string_view::npos ? authority : authority.substr(at + 1);
  // Colons inside a bracketed IPv6 host are no port mark. In "[::1]:8080" no bracket follows the
  // last colon, so ":8080" is the port; in "[::1]" one does, so there is none.
  const size_t portColon = hostPort.rfind(':');
  const bool hasPort =
      portColon != std::string_view::npos && hostPort.find(']', portColon) == std::string_view::npos;
  const std::string_view host = hasPort ? hostPort.substr(0, portColon) : hostPort;
  const std::string_view port = hasPort ? hostPort.substr(portColon) : std::string_view();
  if (host.empty()) return {};
  for (unsigned char c : host) {
    if (c <= 0x20 || c == 0x7F || c == '\\' || c == '%') return {};
  }
  std::string asciiHost(host);
  // Percent-encoding is not used for a host; a name that toAce cannot convert refuses the whole
  // link.
  if (!IsAscii(host)) {
    const QByteArray ace = QUrl::toAce(QString::fromUtf8(host.data(), qsizetype(host.size())));
    if (ace.isEmpty()) return {};
    asciiHost = ace.toStdString();
  }

  std::string out = scheme + "://";
  AppendEscaped(out, userInfo);
  out += asciiHost;
  AppendEscaped(out, port);
  AppendEscaped(out, rest);
  return out;
}
