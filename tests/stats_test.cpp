// The document's counters through the public API, on a scripted scenario
// whose every count can be worked out by hand, and after ResetStats.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <depman/depman.hpp>
#include <ostream>
#include <string>

#include "support/notice_recorder.hpp"
#include "support/probe_action.hpp"

namespace depman {

void PrintTo(const Stats& s, std::ostream* os) {
  *os << "{invocations " << s.invocations << ", change_tests " << s.change_tests << ", reuses "
      << s.reuses << ", invalidated_links " << s.invalidated_links << ", invalid_notices "
      << s.invalid_notices << ", lookups " << s.lookups << "}";
}

}  // namespace depman

namespace depman::test {
namespace {

using depman::Depman;
using depman::Stats;

// 1: a = 1   2: t = "same", reading a   3: u = t + a letter, reading t
// A change of a reaches t and, through it, u; t comes out the same, so u
// keeps its result.
class Counting : public ::testing::Test {
 protected:
  void SetUp() override {
    doc.RegisterNotify(log.Target());
    doc.AddAfter(0, Constant(L"a", 1), 1, 0);
    doc.AddAfter(1,
                 TextCell(L"t",
                          [](const EnvironmentRef& env) {
                            Read(env, L"a");
                            return std::wstring(L"same");
                          }),
                 2, 0);
    doc.AddAfter(2,
                 TextCell(L"u",
                          [](const EnvironmentRef& env) {
                            return AsText(Read(env, L"t")).value_or(L"") + L"!";
                          }),
                 3, 0);
  }

  Depman doc;
  NoticeRecorder log;
};

TEST_F(Counting, AScriptedScenarioCountsWhatRan) {
  EXPECT_EQ(doc.GetStats(), Stats{});

  doc.GetValue(3, L"u");
  EXPECT_EQ(doc.GetStats(), (Stats{.invocations = 3, .lookups = 2}));
  log.Take();

  doc.ResetStats();
  EXPECT_EQ(doc.GetStats(), Stats{});

  // The update withdraws the old a, then registers the new one: each step
  // notifies t and u, and the first marks their links.
  doc.Update(1, Constant(L"a", 2), 0);
  EXPECT_EQ(doc.GetStats(), (Stats{.invalidated_links = 2, .invalid_notices = 4}));
  EXPECT_EQ(HandlesWith(log.Take(), Status::NODE_INVALID).size(), 4u);

  // Marked already: the links are not marked again, the nodes are told again.
  doc.Update(1, Constant(L"a", 3), 0);
  EXPECT_EQ(doc.GetStats(), (Stats{.invalidated_links = 2, .invalid_notices = 8}));

  // a runs; t's change test finds a changed and t runs again, reading a; u's
  // finds t the same and u keeps its result without a lookup.
  doc.GetValue(3, L"u");
  EXPECT_EQ(doc.GetStats(), (Stats{.invocations = 2,
                                   .change_tests = 2,
                                   .reuses = 1,
                                   .invalidated_links = 2,
                                   .invalid_notices = 8,
                                   .lookups = 1}));
}

TEST_F(Counting, ReadsOfUpToDateResultsCountNothing) {
  doc.GetValue(3, L"u");
  doc.ResetStats();
  doc.GetValue(3, L"u");
  doc.GetAllValues(2);
  doc.Ready(1);
  EXPECT_EQ(doc.GetStats(), Stats{});
}

TEST_F(Counting, AreZeroAfterUnloadAndResetIsHarmlessThen) {
  doc.GetValue(3, L"u");
  doc.Unload();
  EXPECT_EQ(doc.GetStats(), Stats{});
  doc.ResetStats();
  EXPECT_EQ(doc.GetStats(), Stats{});
}

}  // namespace
}  // namespace depman::test
