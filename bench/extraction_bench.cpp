// The search worker's extraction: compile, search all and the group texts of
// every hit, ours beside Boost searching the whole page alone.
#include <benchmark/benchmark.h>

#include "bench/result_pages.h"
#include "search/patterns.h"
#include "state/pattern.h"

namespace {

template <MatchList (*Search)(const regex&, const Text&)>
void Extract(benchmark::State& state) {
  const Text& page = BenchPage(static_cast<int>(state.range(0)));
  state.SetLabel(kBenchPageNames[state.range(0)]);
  size_t hits = 0;
  for (auto _ : state) {
    regex re;
    re.compile(ResultListPattern());
    MatchList matches = Search(re, page);
    hits = matches.size();
    for (const SearchResult& m : matches) {
      Text title = GroupText(m, page, 2);
      Text link = GroupText(m, page, 1);
      benchmark::DoNotOptimize(title);
      benchmark::DoNotOptimize(link);
    }
    ReleaseMatchList(matches);
  }
  state.counters["hits"] = static_cast<double>(hits);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}

}  // namespace

BENCHMARK(Extract<SearchAll>)->Name("ours")->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(Extract<SearchAllPlain>)->Name("plain_boost")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
// Plain Boost on the hostile page runs for seconds: one iteration is enough.
BENCHMARK(Extract<SearchAllPlain>)->Name("plain_boost")->Arg(3)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
