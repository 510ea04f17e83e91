// sample-site [PORT]: serves the tool's sample site on 127.0.0.1:PORT (8936
// unless given) until SIGTERM or SIGINT ends it.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "support/loopback_site.h"

int main(int argc, char** argv) {
  long port = 8936;
  if (argc > 2) {
    std::fprintf(stderr, "usage: %s [PORT]\n", argv[0]);
    return 2;
  }
  if (argc == 2) {
    char* end = nullptr;
    port = std::strtol(argv[1], &end, 10);
    if (*argv[1] == '\0' || *end != '\0' || port < 1 || port > 65535) {
      std::fprintf(stderr, "%s: not a port number: %s\n", argv[0], argv[1]);
      return 2;
    }
  }

  // The signals are taken by sigwait below; the site's threads inherit the mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  try {
    testsite::LoopbackSite site(testsite::SampleSiteHandler(), static_cast<uint16_t>(port));
    std::printf("sample site at %s\n", site.root().c_str());
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stopSignals, &signal);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: cannot serve on 127.0.0.1:%ld: %s\n", argv[0], port, error.what());
    return 1;
  }
  return 0;
}
