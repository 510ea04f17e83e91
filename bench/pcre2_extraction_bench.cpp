// The extraction done by PCRE2 with its JIT, as a peer to ours: compile the
// result-list pattern, find every match, copy both groups of each.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <benchmark/benchmark.h>
#include <pcre2.h>

#include "bench/result_pages.h"
#include "search/patterns.h"

namespace {

void Pcre2Jit(benchmark::State& state) {
  const Text& page = BenchPage(static_cast<int>(state.range(0)));
  state.SetLabel(kBenchPageNames[state.range(0)]);
  const Text& pattern = ResultListPattern();
  size_t hits = 0;
  for (auto _ : state) {
    int error = 0;
    PCRE2_SIZE errorOffset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                     PCRE2_DOTALL, &error, &errorOffset, nullptr);
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    pcre2_match_data* match = pcre2_match_data_create_from_pattern(code, nullptr);
    hits = 0;
    PCRE2_SIZE from = 0;
    while (from < page.size()) {
      const int rc =
          pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(page.data()), page.size(), from, 0, match, nullptr);
      if (rc < 0) break;  // no match, or the engine gave up
      const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(match);
      Text link = page.substr(ov[2], ov[3] - ov[2]);
      Text title = page.substr(ov[4], ov[5] - ov[4]);
      benchmark::DoNotOptimize(link);
      benchmark::DoNotOptimize(title);
      ++hits;
      from = ov[1] > ov[0] ? ov[1] : ov[0] + 1;
    }
    pcre2_match_data_free(match);
    pcre2_code_free(code);
  }
  state.counters["hits"] = static_cast<double>(hits);
}

}  // namespace

BENCHMARK(Pcre2Jit)->Name("pcre2_jit")->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
