/*
 * Decides from the proxy variables whether a request goes direct or through a proxy.
 * MachineProxyFor hands ProxyFor a reader over getenv. ProxyFor tests the exemption list first, so
 * an exempted host gets "" whatever proxy is set, and otherwise takes the first variable that is
 * not empty. ExemptFromProxy cuts the list into tokens and compares each as an address or as a
 * name, depending on what the host is. Nothing is cached: the environment is read again for each
 * decision.
 */
#include "runtime/core/proxy_decision.h"

#include <arpa/inet.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "runtime/core/ascii.h"

namespace {

bool IsListBlank(char c) { return c == ' ' || c == '\t'; }

std::string UpperCased(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  }
  return s;
}

// The address in host byte order, when `text` is a dotted IPv4 address.
bool ParseIpv4(const std::string& text, uint32_t* address) {
  in_addr parsed{};
  if (inet_pton(AF_INET, text.c_str(), &parsed) != 1) return false;
  *address = ntohl(parsed.s_addr);
  return true;
}

// "10.1.2.3" or "10.0.0.0/8" against an IPv4 host. No bits, or 32, ask for the
// address itself; more than 32 match nothing.
bool MatchesIpv4(uint32_t host, std::string_view token) {
  const size_t slash = token.find('/');
  unsigned bits = 0;
  if (slash != std::string_view::npos) {
    bits = unsigned(std::atoi(std::string(token.substr(slash + 1)).c_str()));
    token = token.substr(0, slash);
  }
  uint32_t network = 0;
  if (bits > 32 || !ParseIpv4(std::string(token), &network)) return false;
  // Handled apart from the mask below, since shifting a 32-bit value by 32 is undefined.
  if (bits == 0 || bits == 32) return host == network;
  const uint32_t mask = ~uint32_t{0} << (32 - bits);
  return ((host ^ network) & mask) == 0;
}

bool MatchesName(std::string_view host, std::string_view token) {
  if (!token.empty() && token.back() == '.') token.remove_suffix(1);
  if (!token.empty() && token.front() == '.') token.remove_prefix(1);
  if (token.size() == host.size()) return EqualsIgnoringAsciiCase(token, host);
  if (token.size() < host.size()) {
    return host[host.size() - token.size() - 1] == '.' &&
           EqualsIgnoringAsciiCase(host.substr(host.size() - token.size()), token);
  }
  return false;
}

}  // namespace

bool ExemptFromProxy(std::string_view host, std::string_view noProxy) {
  if (host.empty() || noProxy.empty()) return false;
  if (noProxy == "*") return true;
  uint32_t ipv4 = 0;
  const bool isIpv4 = ParseIpv4(std::string(host), &ipv4);
  // MatchesName strips the dot from the token only, so the host has to lose its own here.
  if (!isIpv4 && host.back() == '.') host.remove_suffix(1);
  size_t at = 0;
  while (at < noProxy.size()) {
    while (at < noProxy.size() && (IsListBlank(noProxy[at]) || noProxy[at] == ',')) ++at;
    const size_t start = at;
    while (at < noProxy.size() && !IsListBlank(noProxy[at]) && noProxy[at] != ',') ++at;
    const std::string_view token = noProxy.substr(start, at - start);
    if (token.empty()) continue;
    if (isIpv4 ? MatchesIpv4(ipv4, token) : MatchesName(host, token)) return true;
  }
  return false;
}

std::string ProxyFor(std::string_view scheme, std::string_view host, const EnvironmentReader& environment) {
  std::string noProxy = environment("no_proxy");
  if (noProxy.empty()) noProxy = environment("NO_PROXY");
  if (ExemptFromProxy(host, noProxy)) return {};

  const std::string variable = AsciiLowered(scheme) + "_proxy";
  std::string proxy = environment(variable.c_str());
  if (proxy.empty() && variable != "http_proxy") proxy = environment(UpperCased(variable).c_str());
  if (proxy.empty()) proxy = environment("all_proxy");
  if (proxy.empty()) proxy = environment("ALL_PROXY");
  return proxy;
}

std::string MachineProxyFor(std::string_view scheme, std::string_view host) {
  return ProxyFor(scheme, host, [](const char* name) {
    const char* value = std::getenv(name);
    return std::string(value != nullptr ? value : "");
  });
}
