#include "value_cutoff_case.hpp"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <depman/depman.hpp>
#include <string>

#include "cases.hpp"
#include "depman_document.hpp"
#include "host.hpp"
#include "workloads.hpp"

namespace bench {
namespace {

constexpr std::size_t kReaders = 1000;

// x moves between 1.2 and 1.4: round(x) stays 1, as a new but equal Box<double>.
double EditedX(std::size_t k) { return k % 2 == 0 ? 1.4 : 1.2; }

const char* ModeName(depman::ChangeTest test) {
  return test == depman::ChangeTest::VALUES ? "VALUES" : "STRINGS";
}

// One update of x and the reads of every r_i per iteration. Under VALUES the
// change test finds y equal and no r_i runs; under STRINGS a number never
// counts as unchanged, so every r_i runs. The case fails otherwise.
void RoundedUpdate(benchmark::State& state, const Workload& w, const Host& host,
                   depman::ChangeTest test) {
  DepmanDocument doc(w, host, MakeActions(w, host));
  doc.SetChangeTest(test);
  doc.EvaluateAll();
  const ComputeCounts before = ComputeCount();
  std::size_t k = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(doc.Apply(w.edits[0], EditedX(k)));
    ++k;
  }
  state.counters[kActionsPerUpdate] = benchmark::Counter(
      static_cast<double>(TotalSince(ComputeCount(), before)), benchmark::Counter::kAvgIterations);
  const auto readers = static_cast<std::size_t>(Formula::kAddConstant);
  const std::uint64_t runs = ComputeCount()[readers] - before[readers];
  const std::uint64_t expected = test == depman::ChangeTest::VALUES ? 0 : k * kReaders;
  if (runs != expected) {
    state.SkipWithError((std::string(ModeName(test)) + ": " + std::to_string(runs) +
                         " reader runs, expected " + std::to_string(expected))
                            .c_str());
  }
}

}  // namespace

void RegisterValueCutoffCases() {
  static const Workload w = Rounded(kReaders);
  for (depman::ChangeTest test : {depman::ChangeTest::VALUES, depman::ChangeTest::STRINGS}) {
    for (const Host* host : Hosts()) {
      const std::string name = w.name + "/update/N=" + std::to_string(kReaders) + "," +
                               ModeName(test) + "/" + host->engine;
      benchmark::RegisterBenchmark(name.c_str(), RoundedUpdate, std::cref(w), std::cref(*host),
                                   test)
          ->Unit(benchmark::kMicrosecond);
    }
  }
}

}  // namespace bench
