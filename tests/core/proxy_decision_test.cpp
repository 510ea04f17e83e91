// Which proxy a request goes through, by the environment's proxy variables.
#include "runtime/core/proxy_decision.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

TEST(ExemptFromProxy, ListsWildcardsSuffixesAddressesAndPorts) {
  struct Case {
    const char* host;
    const char* noProxy;
    bool exempt;
  };
  const Case cases[] = {
      {"site.com", "", false},
      {"site.com", "*", true},
      {"127.0.0.1", "*", true},
      {"site.com", " *", false},  // "*" only when it is the whole list
      {"site.com", "other.com,*", false},
      {"site.com", "site.com", true},
      {"SITE.com", "site.COM", true},
      {"site.com.", "site.com", true},  // a trailing dot is no part of the name
      {"site.com", "site.com.", true},
      {"www.site.com", "site.com", true},  // the hosts below a name
      {"www.site.com", ".site.com", true},
      {"site.com", ".site.com", true},
      {"mysite.com", "site.com", false},  // not a suffix that ends at a dot
      {"site.com.cn", "site.com", false},
      {"site.com", "www.site.com", false},
      {"site.com", "a.org,site.com", true},  // lists split by commas
      {"site.com", "a.org site.com", true},  // or by blanks
      {"site.com", "a.org ,, \tsite.com ,", true},
      {"site.com", "a.org,b.net", false},
      {"site.com", "site.com:80", false},  // a port makes a name that matches no host
      {"127.0.0.1", "127.0.0.1:8080", false},
      {"127.0.0.1", "127.0.0.1", true},
      {"127.0.0.1", "127.0.0.2", false},
      {"127.0.0.1", "127.0.0.0/8", true},  // networks of IPv4 addresses
      {"10.1.2.3", "10.0.0.0/16", false},
      {"10.0.2.3", "10.0.0.0/16", true},
      {"10.0.2.3", "10.0.2.3/32", true},
      {"10.0.2.3", "10.0.0.0/33", false},
      {"127.0.0.1", "localhost", false},  // names are not resolved
      {"localhost", "127.0.0.1", false},
      {"::1", "::1", true},  // IPv6 addresses compare as they are written
      {"::1", "0::1", false},
      {"", "*", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExemptFromProxy(c.host, c.noProxy), c.exempt) << c.host << " / \"" << c.noProxy << "\"";
  }
}

TEST(ProxyFor, TakesTheVariablesInLibcurlsOrder) {
  using Environment = std::map<std::string, std::string>;
  struct Case {
    const char* scheme;
    const char* host;
    Environment environment;
    const char* proxy;  // "" for direct
  };
  const Case cases[] = {
      {"http", "site.com", {}, ""},
      {"http", "site.com", {{"http_proxy", "p:3128"}}, "p:3128"},
      // HTTP_PROXY is never read: a web server's caller can set it with a header.
      {"http", "site.com", {{"HTTP_PROXY", "p:3128"}}, ""},
      {"https", "site.com", {{"HTTPS_PROXY", "s:3128"}}, "s:3128"},
      {"https", "site.com", {{"https_proxy", "low:1"}, {"HTTPS_PROXY", "up:1"}}, "low:1"},
      {"HTTPS", "site.com", {{"https_proxy", "s:1"}}, "s:1"},
      {"https", "site.com", {{"http_proxy", "p:1"}}, ""},  // each scheme its own
      {"http", "site.com", {{"all_proxy", "a:1"}}, "a:1"},
      {"http", "site.com", {{"ALL_PROXY", "A:1"}}, "A:1"},
      {"http", "site.com", {{"all_proxy", "a:1"}, {"ALL_PROXY", "A:1"}}, "a:1"},
      {"http", "site.com", {{"http_proxy", "p:1"}, {"all_proxy", "a:1"}}, "p:1"},
      {"http", "site.com", {{"http_proxy", ""}, {"all_proxy", "a:1"}}, "a:1"},  // empty is unset
      {"http", "site.com", {{"http_proxy", "p:1"}, {"no_proxy", "site.com"}}, ""},
      {"http", "site.com", {{"http_proxy", "p:1"}, {"NO_PROXY", "site.com"}}, ""},
      {"http", "www.site.com", {{"all_proxy", "a:1"}, {"no_proxy", ".site.com"}}, ""},
      // The lower-case list wins; the upper-case one is then not read.
      {"http",
       "site.com",
       {{"http_proxy", "p:1"}, {"no_proxy", "other.com"}, {"NO_PROXY", "site.com"}},
       "p:1"},
      {"http", "site.com", {{"http_proxy", "p:1"}, {"no_proxy", ""}, {"NO_PROXY", "site.com"}}, ""},
      {"http", "other.com", {{"http_proxy", "p:1"}, {"no_proxy", "site.com"}}, "p:1"},
      {"http", "127.0.0.1", {{"http_proxy", "p:1"}, {"no_proxy", "*"}}, ""},
  };
  for (const Case& c : cases) {
    const Environment& environment = c.environment;
    const std::string proxy = ProxyFor(c.scheme, c.host, [&environment](const char* name) {
      const auto found = environment.find(name);
      return found == environment.end() ? std::string() : found->second;
    });
    std::string variables;
    for (const auto& [name, value] : environment) variables += name + "=" + value + " ";
    EXPECT_EQ(proxy, c.proxy) << c.scheme << "://" << c.host << " with " << variables;
  }
}

}  // namespace
