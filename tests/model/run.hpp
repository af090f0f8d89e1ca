// One randomized run: a seeded driver for a number of operations, then Unload.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace depman::model {

struct RunReport {
  uint64_t operations = 0;
  std::vector<std::string> faults;  // empty when the library matched the model
};

// The document size and notification style follow from the seed, so that a
// seed alone replays a run; odd seeds run under ChangeTest::VALUES, even ones
// under STRINGS. With `trace`, every operation is printed as it starts.
RunReport RandomRun(uint64_t seed, uint64_t steps, std::ostream* trace = nullptr);

struct LockstepReport {
  uint64_t strings_invocations = 0;  // actions run by the document under STRINGS
  uint64_t values_invocations = 0;   // and by the one under VALUES
  std::vector<std::string> faults;
};

// One random sequence of operations on two documents in lockstep, one per
// change test, each checked against its own model. No host failure is
// injected: it would strike at different calls in the two. After every step
// the two models must be alike (the same sequence ran) and the document under
// VALUES must not have run more actions so far than the one under STRINGS.
LockstepReport LockstepRun(uint64_t seed, uint64_t steps);

}  // namespace depman::model
