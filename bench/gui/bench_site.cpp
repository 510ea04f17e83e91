// bench_site [--port=P] [--hits=N] [--bytes=B] [--endless-title=T] [--log]: a
// loopback diagram site for the whole-program benchmarks. Every search gets
// the same GBK result page: N hits in about B bytes or, with --endless-title,
// N hits the first of which has a title of about T bytes (bench/result_pages.h).
// Anything else gets 404. Prints its port once it listens (with --log, then
// "served TARGET" once each answer is sent) and serves until SIGTERM or SIGINT.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "bench/gui/number_argument.h"
#include "bench/result_pages.h"
#include "support/loopback_site.h"

int main(int argc, char** argv) {
  long port = 0;
  long hits = 1000;
  long bytes = 200'000;
  long titleBytes = 0;
  bool log = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--log") == 0) {
      log = true;
    } else if (!NumberArgument(argv[i], "--port=", 0, port) && !NumberArgument(argv[i], "--hits=", 0, hits) &&
               !NumberArgument(argv[i], "--bytes=", 0, bytes) &&
               !NumberArgument(argv[i], "--endless-title=", 0, titleBytes)) {
      std::fprintf(stderr, "usage: %s [--port=P] [--hits=N] [--bytes=B] [--endless-title=T] [--log]\n",
                   argv[0]);
      return 2;
    }
  }
  if (port > 65535) {
    std::fprintf(stderr, "bench_site: not a port: %ld\n", port);
    return 2;
  }

  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);  // the site's threads inherit the mask

  const std::string page =
      titleBytes > 0 ? BenchEndlessTitlePage(static_cast<size_t>(hits), static_cast<size_t>(titleBytes))
                     : BenchResultPage(static_cast<size_t>(hits), static_cast<size_t>(bytes));
  try {
    testsite::LoopbackSite site(
        [&page, log](const testsite::Request& request, testsite::Responder& responder) {
          if (request.target.rfind("/search.asp?", 0) == 0) {
            responder.respond(200, page, {{"Content-Type", "text/html; charset=gb2312"}});
          } else {
            responder.respond(404, "<html><body>404</body></html>", {{"Content-Type", "text/html"}});
          }
          if (log) {
            std::printf("served %s\n", request.target.c_str());
            std::fflush(stdout);
          }
        },
        static_cast<uint16_t>(port));
    std::printf("%u\n", unsigned(site.port()));
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stop, &signal);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bench_site: cannot serve on 127.0.0.1:%ld: %s\n", port, error.what());
    return 1;
  }
  return 0;
}
