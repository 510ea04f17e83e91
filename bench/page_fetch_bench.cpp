// The page fetch of a 1 MB page from a loopback site.
//
//   page_fetch_bench [--url=URL] [benchmark flags]   fetches URL (its own site's page unless given)
//   page_fetch_bench --serve                          serves the page, prints the port, runs until
//   SIGTERM/SIGINT
//
// bench/page_fetch_compare.sh runs both against curl on the same page.
#include <benchmark/benchmark.h>
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "search/page_fetch.h"
#include "support/loopback_site.h"

namespace {

constexpr size_t kPageBytes = 1 << 20;

// A page of HTML-like lines, exactly 1 MB, without a NUL byte.
const std::string& Page() {
  static const std::string page = [] {
    std::string text;
    text.reserve(kPageBytes);
    for (int line = 0; text.size() < kPageBytes; ++line) {
      text += "          <td><a href=\"/soft/" + std::to_string(line) + ".html\" target=\"_blank\">diagram " +
              std::to_string(line) + "</a></td>\r\n";
    }
    text.resize(kPageBytes);
    return text;
  }();
  return page;
}

std::unique_ptr<testsite::LoopbackSite> ServePage() {
  return std::make_unique<testsite::LoopbackSite>(
      [](const testsite::Request&, testsite::Responder& responder) {
        responder.respond(200, Page(), {{"Content-Type", "text/html"}});
      });
}

std::string url;  // what BM_PageFetch fetches

void BM_PageFetch(benchmark::State& state) {
  for (auto _ : state) {
    Text page = PageFetch(url);
    if (page.size() != kPageBytes) {
      state.SkipWithError("the page did not arrive whole");
      break;
    }
    benchmark::DoNotOptimize(page);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPageBytes));
}
BENCHMARK(BM_PageFetch)->Unit(benchmark::kMicrosecond);

int Serve() {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  auto site = ServePage();
  std::printf("%u\n", unsigned(site->port()));
  std::fflush(stdout);
  int signal = 0;
  sigwait(&stop, &signal);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (i > 0 && std::strcmp(argv[i], "--serve") == 0) return Serve();
    if (i > 0 && std::strncmp(argv[i], "--url=", 6) == 0) {
      url = argv[i] + 6;
    } else {
      rest.push_back(argv[i]);
    }
  }
  std::unique_ptr<testsite::LoopbackSite> site;
  if (url.empty()) {
    site = ServePage();
    url = site->root() + "/page";
  }
  int count = int(rest.size());
  benchmark::Initialize(&count, rest.data());
  if (benchmark::ReportUnrecognizedArguments(count, rest.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
