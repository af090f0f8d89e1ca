/// @file
/// The counters a document keeps of the work its engine did, for hosts that
/// want to see what an edit or a read cost. Part of <depman/depman.hpp>.
#pragma once

#include <cstdint>

namespace depman {

/// Counts since the document was made or its counters were last reset.
struct Stats {
  std::uint64_t invocations = 0;        ///< calls of an action's Invoke
  std::uint64_t change_tests = 0;       ///< change tests run on invalidated links
  std::uint64_t reuses = 0;             ///< change tests that kept the link's result
  std::uint64_t invalidated_links = 0;  ///< links invalidation marked (not those marked already)
  std::uint64_t invalid_notices = 0;    ///< NODE_INVALID notifications sent
  std::uint64_t lookups = 0;            ///< lookups through the environments of actions

  /// Equal when every counter is.
  bool operator==(const Stats&) const = default;
};

}  // namespace depman
