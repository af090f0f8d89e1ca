// The cost of the registry's bookkeeping on large documents, driven through
// the public API and measured by the work counters: the ordered sets of a
// name's definers and readers, and the tracking of nodes that may need work,
// must not grow with the document on each edit or read.
#include <gtest/gtest.h>

#include <cstdint>
#include <depman/depman.hpp>
#include <string>
#include <vector>

#include "support/probe_action.hpp"
#include "work_counters.hpp"

namespace depman::test {
namespace {

// Bounded shifts per insertion or erasure, whatever the place.
constexpr std::uint64_t kMovesPerElement = 64;

// An action that reads `name` and defines nothing.
ProbeRef ReaderOf(std::wstring name) {
  return MakeAction(
      nullptr,
      [name](const EnvironmentRef& env) {
        return Values({{L"seen", Number(ReadNumber(env, name))}});
      },
      L"reader");
}

// Node 0 defines x; `readers` nodes after it read x, lazily or not.
std::vector<int32_t> DefinerAndReaders(Depman& doc, int readers, bool lazy) {
  std::vector<int32_t> handles{doc.AddAfter(0, Constant(L"x", 1), 0)};
  for (int i = 0; i < readers; ++i) {
    handles.push_back(doc.AddAfter(handles.back(), ReaderOf(L"x"), lazy ? 1 : 0));
  }
  return handles;
}

TEST(RegistryCost, UnloadingManyReadersOrDefinersOfOneNameMovesEachElementABoundedNumberOfTimes) {
  constexpr int kNodes = 100000;
  for (const bool readers : {true, false}) {
    SCOPED_TRACE(readers ? "readers" : "definers");
    Depman doc;
    if (readers) {
      const std::vector<int32_t> handles = DefinerAndReaders(doc, kNodes, false);
      ASSERT_EQ(AsNumber(doc.GetValue(handles.back(), L"seen")), 1);  // every read registered
    } else {
      int32_t last = 0;
      for (int i = 0; i < kNodes; ++i) last = doc.AddAfter(last, Constant(L"x", i), 0);
    }
    Work().elements_moved = 0;
    doc.Unload();
    EXPECT_LE(Work().elements_moved, kMovesPerElement * kNodes);
  }
}

// Each lazy reader registers its read when it is asked for its value: from
// the last one to the first, every read joins the front of x's readers.
TEST(RegistryCost, LazyReadersReadFromTheBottomUpMoveABoundedNumberOfElements) {
  constexpr int kReaders = 20000;
  Depman doc;
  const std::vector<int32_t> handles = DefinerAndReaders(doc, kReaders, true);
  Work().elements_moved = 0;
  for (auto h = handles.rbegin(); h + 1 != handles.rend(); ++h) {
    ASSERT_EQ(AsNumber(doc.GetValue(*h, L"seen")), 1);
  }
  EXPECT_LE(Work().elements_moved, kMovesPerElement * kReaders);
}

TEST(RegistryCost, DefinersAddedInFrontOfEachOtherMoveABoundedNumberOfElements) {
  constexpr int kDefiners = 20000;
  Depman doc;
  Work().elements_moved = 0;
  for (int i = 0; i < kDefiners; ++i) doc.AddBefore(0, Constant(L"x", i), 0);
  EXPECT_LE(Work().elements_moved, kMovesPerElement * kDefiners);
  EXPECT_EQ(AsNumber(doc.GetValue(doc.GetLastHandle(), L"x")), 0);
}

// Searches per edit or read: a few for each node placed, found or evaluated.
constexpr std::uint64_t kStaleStepsPerOperation = 16;

// Removing x's definer leaves its readers stale, behind the frontier: reads
// of later nodes do not bring them up to date, and must not pass over them
// one by one either.
TEST(RegistryCost, ReadsAfterManyStaleNodesBehindTheFrontierDoNotWalkThem) {
  constexpr int kReaders = 20000;
  constexpr int kReads = 1000;
  Depman doc;
  const std::vector<int32_t> handles = DefinerAndReaders(doc, kReaders, false);
  const int32_t unrelated = doc.AddAfter(handles.back(), Constant(L"u", 0), 0);
  ASSERT_EQ(AsNumber(doc.GetValue(unrelated, L"u")), 0);
  doc.Remove(handles.front());
  // The first read after the walk may index the nodes it appended, once.
  doc.Update(unrelated, Constant(L"u", -1), 0);
  ASSERT_EQ(AsNumber(doc.GetValue(unrelated, L"u")), -1);
  Work().stale_steps = 0;
  for (int i = 1; i <= kReads; ++i) {
    doc.Update(unrelated, Constant(L"u", i), 0);
    ASSERT_EQ(AsNumber(doc.GetValue(unrelated, L"u")), i);
  }
  EXPECT_LE(Work().stale_steps, kStaleStepsPerOperation * kReads);
  EXPECT_EQ(doc.Ready(handles[1]), nullptr);  // still stale
}

// The first node is edited, then every other node from the last one up:
// each edited node joins the nodes that may need work far from the last one
// that joined and from both ends.
TEST(RegistryCost, EditsFromTheBottomUpPlaceEachStaleNodeInBoundedSteps) {
  constexpr int kNodes = 20000;
  Depman doc;
  std::vector<int32_t> handles;
  int32_t last = 0;
  for (int i = 0; i < kNodes; ++i) {
    last = doc.AddAfter(last, Constant(L"c" + std::to_wstring(i), i), 0);
    handles.push_back(last);
  }
  ASSERT_EQ(AsNumber(doc.GetValue(last, L"c" + std::to_wstring(kNodes - 1))), kNodes - 1);
  Work().stale_steps = 0;
  doc.Update(handles.front(), Constant(L"c0", -1), 0);
  for (auto h = handles.rbegin(); h + 1 != handles.rend(); ++h) {
    doc.Update(*h, Constant(L"d", 0), 0);
  }
  EXPECT_LE(Work().stale_steps, kStaleStepsPerOperation * kNodes);
  EXPECT_EQ(AsNumber(doc.GetValue(last, L"d")), 0);
}

}  // namespace
}  // namespace depman::test
