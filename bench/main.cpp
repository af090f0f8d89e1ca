// depman_bench: the standard incremental-computation workloads on depman and
// on a naive baseline, then a summary table of both.
#include <benchmark/benchmark.h>

#include "cases.hpp"
#include "deep_cases.hpp"
#include "shape_cases.hpp"
#include "summary_reporter.hpp"
#include "value_cutoff_case.hpp"

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::RegisterCases();
  bench::RegisterDeepCases();
  bench::RegisterValueCutoffCases();
  bench::RegisterShapeCases();
  bench::SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
