// The library against the reference model, over fixed seeds: random edits
// and queries on one document, every value and notification checked (see
// tests/model/driver.hpp), odd seeds under each change test. tests/soak runs
// the same for longer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "model/run.hpp"

namespace {

// DEPMAN_RANDOM_OPS in the environment overrides the per-seed count (e.g.
// lower under valgrind).
uint64_t StepsPerSeed() {
  if (const char* text = std::getenv("DEPMAN_RANDOM_OPS")) return std::strtoull(text, nullptr, 10);
  return DEPMAN_RANDOM_OPS_DEFAULT;
}

// One fault a line, for the failure message.
std::string Lines(const std::vector<std::string>& faults) {
  std::string text;
  for (const std::string& fault : faults) text += "\n  " + fault;
  return text;
}

class RandomizedModel : public ::testing::TestWithParam<uint64_t> {};

TEST_P(RandomizedModel, MatchesTheReferenceModel) {
  const uint64_t seed = GetParam();
  const depman::model::RunReport report = depman::model::RandomRun(seed, StepsPerSeed());
  EXPECT_TRUE(report.faults.empty())
      << "seed " << seed << " (replay: depman_soak --seed " << seed << " --runs 1 --steps "
      << StepsPerSeed() << "):" << Lines(report.faults);
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomizedModel, ::testing::Range<uint64_t>(1, 17));

// The same operations on a document per change test: VALUES keeps every
// result STRINGS keeps, so it never runs more actions; and each of these runs
// meets numbers that come out equal, which only VALUES keeps, so it runs fewer.
class ChangeTestLockstep : public ::testing::TestWithParam<uint64_t> {};

TEST_P(ChangeTestLockstep, ValuesRunsNoMoreActionsThanStrings) {
  const uint64_t seed = GetParam();
  const depman::model::LockstepReport report = depman::model::LockstepRun(seed, StepsPerSeed());
  EXPECT_TRUE(report.faults.empty()) << "seed " << seed << ":" << Lines(report.faults);
  EXPECT_LE(report.values_invocations, report.strings_invocations) << "seed " << seed;
}

INSTANTIATE_TEST_SUITE_P(Seeds, ChangeTestLockstep, ::testing::Range<uint64_t>(1, 5));

}  // namespace
