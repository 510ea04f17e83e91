#pragma once
// Which proxy, if any, a request goes through: the machine's settings in the
// environment, read by the rules libcurl documents for them, so that the tool
// decides once and tells libcurl, rather than libcurl deciding on its own
// behind the request the tool has built.
//
//   <scheme>_proxy   lower case first; for http only lower case (HTTP_PROXY can
//                    be set by a web server's caller); then upper case
//   all_proxy        then ALL_PROXY, for any scheme
//   no_proxy         then NO_PROXY: "*" alone exempts every host; otherwise a
//                    list of names split by commas and blanks. A name matches
//                    the host itself and every host below it ("site.com" and
//                    ".site.com" both match "www.site.com", not "mysite.com"),
//                    without regard to case or a trailing dot. An IPv4 address
//                    matches that address, or a network as "10.0.0.0/8". A
//                    name with a port ("site.com:80") matches no host.
// An empty variable counts as unset.

#include <functional>
#include <string>
#include <string_view>

// The value of an environment variable, or "" when it is unset.
using EnvironmentReader = std::function<std::string(const char* name)>;

// The proxy (as the variable names it) for a request of that scheme to that
// host (an IPv6 address without its brackets); "" for a direct connection.
std::string ProxyFor(std::string_view scheme, std::string_view host, const EnvironmentReader& environment);

// The same, from this process's environment.
std::string MachineProxyFor(std::string_view scheme, std::string_view host);

// Whether the host is exempted by a no_proxy list.
bool ExemptFromProxy(std::string_view host, std::string_view noProxy);
