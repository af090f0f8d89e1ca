/*
 * Measures, for one workload and host, the heap per cell that depman holds after building and
 * evaluating the document. The total is split into the host's actions, the document structure and
 * what evaluation keeps, plus the size of one result dictionary. It also lists the allocation
 * sizes that hold the most bytes. Every figure is a difference of heap snapshots taken between the
 * steps of a single iteration.
 */
#include "memory_case.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "alloc_counter.hpp"
#include "depman_document.hpp"

namespace bench {
namespace {

// Allocation sizes listed in the counters, the largest contributors first.
constexpr std::size_t kListedSizes = 10;

// The heap held by one result dictionary as `host`'s cell actions return it.
std::int64_t ResultBytes(const CellSpec& cell, const Host& host) {
  // `result` stays alive until after the second snapshot. If it were freed earlier, the difference
  // would be zero.
  const HeapSnapshot before = TakeHeapSnapshot();
  const depman::DictionaryRef result =
      host.make_result(cell.name, std::make_shared<depman::Box<double>>(cell.constant));
  return Difference(TakeHeapSnapshot(), before).bytes;
}

void ReportSizes(benchmark::State& state, const HeapSnapshot& held, double nodes) {
  std::vector<std::size_t> sizes;
  // by_size is indexed by allocation size, so each nonzero slot is one size that is still held.
  for (std::size_t size = 0; size < held.by_size.size(); ++size) {
    if (held.by_size[size] > 0) sizes.push_back(size);
  }
  const auto bytes = [&](std::size_t size) { return held.by_size[size] * std::int64_t(size); };
  // Ranked by bytes, not by count. For example, 100 blocks of 48 bytes (4800) rank above 200
  // blocks of 16 bytes (3200).
  std::sort(sizes.begin(), sizes.end(), [&](auto a, auto b) { return bytes(a) > bytes(b); });
  sizes.resize(std::min(sizes.size(), kListedSizes));
  for (std::size_t size : sizes) {
    // Each counter is the number of blocks of that size per cell, not bytes.
    state.counters[kSizePrefix + std::to_string(size)] =
        static_cast<double>(held.by_size[size]) / nodes;
  }
}

void DepmanMemory(benchmark::State& state, const Workload& w, const Host& host) {
  for (auto _ : state) {
    // Opened first, so that it is still open while the document is torn down.
    HeapTracking tracking;
    const double nodes = static_cast<double>(w.cells.size());
    const HeapSnapshot start = TakeHeapSnapshot();
    std::vector<depman::ActionRef> actions = MakeActions(w, host);
    // The vector is handed over and freed; only the actions stay.
    const std::int64_t vector_bytes = actions.capacity() * sizeof(depman::ActionRef);
    // The document takes the actions, but the vector's buffer is freed, so that buffer is
    // subtracted to leave only the actions' bytes.
    const std::int64_t action_bytes = Difference(TakeHeapSnapshot(), start).bytes - vector_bytes;
    DepmanDocument doc(w, host, std::move(actions));
    const HeapSnapshot built = TakeHeapSnapshot();
    doc.EvaluateAll();
    const HeapSnapshot held = Difference(TakeHeapSnapshot(), start);

    state.counters[kTotalBytes] = static_cast<double>(held.bytes) / nodes;
    state.counters[kAllocations] = static_cast<double>(held.allocations) / nodes;
    state.counters[kHostActions] = static_cast<double>(action_bytes) / nodes;
    // The document's share is what building added beyond the actions it was handed.
    state.counters[kDocument] =
        static_cast<double>(Difference(built, start).bytes - action_bytes) / nodes;
    // Total held minus what existed once the document was built, that is, what EvaluateAll added
    // and kept.
    state.counters[kEvaluation] =
        static_cast<double>(held.bytes - (built.bytes - start.bytes)) / nodes;
    // This counter is per result dictionary and is not divided by the cell count.
    state.counters[kHostResults] = static_cast<double>(ResultBytes(w.cells.back(), host));
    ReportSizes(state, held, nodes);
  }
}

}  // namespace

void RegisterMemoryCase(const Workload& w, const std::string& size, const Host& host) {
  // One iteration suffices, because the counters come from heap differences rather than from
  // timing.
  benchmark::RegisterBenchmark((w.name + "/memory/" + size + "/" + host.engine).c_str(),
                               DepmanMemory, std::cref(w), std::cref(host))
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
}

}  // namespace bench
