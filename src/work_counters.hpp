// Counts of the steps the library's algorithms take, so that tests can guard
// the cost of an operation by the work it did rather than by time.
//
// Per thread: a document runs on one thread at a time, and a test reads the
// counters of its own thread. Hot loops count in a local variable and add it
// once at the end.
#pragma once

#include <cstdint>

namespace depman {

struct WorkCounters {
  // Registry dependents that invalidation walks looked at.
  std::uint64_t dependents_examined = 0;
  // Ordinals the node list rewrote to make room for an insertion.
  std::uint64_t nodes_relabelled = 0;
  // Elements that the registry's ordered sets shifted or copied on insert and erase.
  std::uint64_t elements_moved = 0;
  // Searches the tracking of nodes that may need work made to find or place a
  // node, each O(log n) in the number of such nodes.
  std::uint64_t stale_steps = 0;
  // Chain links that reads, change tests and clears went through.
  std::uint64_t links_visited = 0;
  // Remembered values that change tests re-read or forgot.
  std::uint64_t change_test_steps = 0;
};

inline thread_local WorkCounters t_work_counters;

// The calling thread's counters.
inline WorkCounters& Work() noexcept { return t_work_counters; }

}  // namespace depman
