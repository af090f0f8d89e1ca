// The dependency queries through the public API: which definitions a node
// reads (GetPrecedents), who reads a node's definitions (GetDependents) and
// who defines a name (GetDefiners), on documents with redefinitions, missing
// names, follow-up links and edits; and that asking computes nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <depman/depman.hpp>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "support/probe_action.hpp"

namespace depman {

void PrintTo(const Precedent& p, std::ostream* os) {
  *os << "{" << ToStrng(p.name) << ", " << p.handle << "}";
}
void PrintTo(const Dependent& d, std::ostream* os) {
  *os << "{" << d.handle << ", " << ToStrng(d.name) << "}";
}

}  // namespace depman

namespace depman::test {
namespace {

using depman::Depman;
using depman::Precedent;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Defines `name` as the sum of the numbers `inputs` hold, read in that order.
ProbeRef Sum(std::wstring name, std::vector<std::wstring> inputs) {
  return NumberCell(std::move(name), [inputs = std::move(inputs)](const EnvironmentRef& env) {
    double sum = 0;
    for (const std::wstring& input : inputs) sum += ReadNumber(env, input);
    return sum;
  });
}

// An action that defines `defs`, reads `reads` in order, and hands on to
// `next` under "%next" (none ends the chain).
ProbeRef Link(std::vector<std::wstring> defs, std::vector<std::wstring> reads,
              depman::ActionRef next) {
  auto names = std::make_shared<depman::List>();
  for (const std::wstring& def : defs) names->Append(Text(def));
  return std::make_shared<ProbeAction>(
      names,
      [reads = std::move(reads), next = std::move(next)](const EnvironmentRef& env) {
        for (const std::wstring& name : reads) Read(env, name);
        return next != nullptr ? Values({{L"%next", next}}) : Values({{L"done", Number(1)}});
      },
      L"link");
}

// ---------------------------------------------------------------------------
// A document where x is defined three times, the last time from itself:
//   1: x = 1      2: a = x      3: x = 5      4: b = x
//   5: c = a + b  6: x = x + 1  7: d = x + y  (y is defined nowhere)
class Redefinitions : public ::testing::Test {
 protected:
  void SetUp() override {
    doc.AddAfter(0, Constant(L"x", 1), 1, 0);
    doc.AddAfter(1, Sum(L"a", {L"x"}), 2, 0);
    doc.AddAfter(2, Constant(L"x", 5), 3, 0);
    doc.AddAfter(3, Sum(L"b", {L"x"}), 4, 0);
    doc.AddAfter(4, Sum(L"c", {L"a", L"b"}), 5, 0);
    doc.AddAfter(5, Sum(L"x", {L"x"}), 6, 0);  // reads the x of node 3
    doc.AddAfter(6, Sum(L"d", {L"x", L"y"}), 7, 0);
    doc.GetValue(7, L"d");
  }

  Depman doc;
};

TEST_F(Redefinitions, EachReaderSeesTheNearestEarlierDefinitionOrNone) {
  const struct {
    int32_t node;
    std::vector<Precedent> expected;
  } cases[] = {
      {1, {}},
      {2, {{L"x", 1}}},
      {4, {{L"x", 3}}},
      {5, {{L"a", 2}, {L"b", 4}}},
      {6, {{L"x", 3}}},             // its own definition comes after its read
      {7, {{L"x", 6}, {L"y", 0}}},  // y: no earlier node defines it
      {99, {}},                     // no such node
  };
  for (const auto& c : cases) {
    EXPECT_THAT(doc.GetPrecedents(c.node), ElementsAreArray(c.expected)) << "node " << c.node;
  }
}

TEST_F(Redefinitions, ADefinitionIsReadUpToAndIncludingItsNextRedefinition) {
  const struct {
    int32_t node;
    std::vector<depman::Dependent> expected;
  } cases[] = {
      {1, {{2, L"x"}}},
      {2, {{5, L"a"}}},
      {3, {{4, L"x"}, {6, L"x"}}},  // node 6 reads x before redefining it
      {4, {{5, L"b"}}},
      {6, {{7, L"x"}}},  // not itself
      {7, {}},
      {99, {}},
  };
  for (const auto& c : cases) {
    EXPECT_THAT(doc.GetDependents(c.node), ElementsAreArray(c.expected)) << "node " << c.node;
  }
}

TEST_F(Redefinitions, DefinersAreListedInDocumentOrder) {
  doc.AddBefore(1, Constant(L"x", 0), 8, 0);  // a definer in front of all others
  EXPECT_THAT(doc.GetDefiners(L"x"), ElementsAre(8, 1, 3, 6));
  EXPECT_THAT(doc.GetDefiners(L"a"), ElementsAre(2));
  EXPECT_THAT(doc.GetDefiners(L"y"), IsEmpty());  // read, never defined
  EXPECT_THAT(doc.GetDefiners(L"nothing"), IsEmpty());
}

TEST_F(Redefinitions, AnswersFollowEditsBeforeAnythingIsComputedAgain) {
  doc.Remove(3);
  EXPECT_THAT(doc.GetPrecedents(4), ElementsAre(Precedent{L"x", 1}));
  EXPECT_THAT(doc.GetDependents(1),
              ElementsAre(depman::Dependent{2, L"x"}, depman::Dependent{4, L"x"},
                          depman::Dependent{6, L"x"}));
  doc.AddAfter(5, Constant(L"y", 2), 9, 0);
  EXPECT_THAT(doc.GetPrecedents(7), ElementsAre(Precedent{L"x", 6}, Precedent{L"y", 9}));
  EXPECT_THAT(doc.GetDependents(9), ElementsAre(depman::Dependent{7, L"y"}));
  EXPECT_THAT(doc.GetDefiners(L"x"), ElementsAre(1, 6));
}

TEST_F(Redefinitions, AskingComputesNothingAndCallsNoAction) {
  auto probe = Sum(L"p", {L"d"});
  doc.AddAfter(7, probe, 10, 0);
  doc.Update(1, Constant(L"x", 2), 0);  // everything after it is invalidated
  const depman::Stats before = doc.GetStats();
  for (int32_t h = 1; h <= 10; ++h) {
    doc.GetPrecedents(h);
    doc.GetDependents(h);
  }
  doc.GetDefiners(L"x");
  EXPECT_EQ(doc.GetStats().invocations, before.invocations);
  EXPECT_EQ(doc.GetStats().change_tests, before.change_tests);
  EXPECT_EQ(probe->invocations(), 0);
  EXPECT_THAT(doc.GetPrecedents(10), IsEmpty());  // never run: nothing recorded
  EXPECT_EQ(doc.Ready(2), nullptr);
}

TEST(Queries, AreEmptyAfterUnload) {
  Depman doc;
  doc.AddAfter(0, Constant(L"x", 1), 1, 0);
  doc.AddAfter(1, Sum(L"y", {L"x"}), 2, 0);
  doc.GetValue(2, L"y");
  doc.Unload();
  EXPECT_THAT(doc.GetPrecedents(2), IsEmpty());
  EXPECT_THAT(doc.GetDependents(1), IsEmpty());
  EXPECT_THAT(doc.GetDefiners(L"x"), IsEmpty());
}

// ---------------------------------------------------------------------------
// A node defining several names: its readers in document order, and for one
// reader in the order of the node's definitions, whatever order it read them.

TEST(Dependents, MergeTheReadersOfEveryNameInDocumentOrder) {
  Depman doc;
  doc.AddAfter(0, Link({L"p", L"q"}, {}, nullptr), 1, 0);
  doc.AddAfter(1, Sum(L"r1", {L"q"}), 2, 0);
  doc.AddAfter(2, Sum(L"r2", {L"q", L"p"}), 3, 0);
  doc.AddAfter(3, Constant(L"q", 7), 4, 0);  // hides node 1's q from here on
  doc.AddAfter(4, Sum(L"r3", {L"p", L"q"}), 5, 0);
  doc.AddAfter(5, Sum(L"r4", {L"p"}), 6, 0);
  doc.GetValue(6, L"r4");
  EXPECT_THAT(doc.GetDependents(1),
              ElementsAre(depman::Dependent{2, L"q"}, depman::Dependent{3, L"p"},
                          depman::Dependent{3, L"q"}, depman::Dependent{5, L"p"},
                          depman::Dependent{6, L"p"}));
  EXPECT_THAT(doc.GetDependents(4), ElementsAre(depman::Dependent{5, L"q"}));
}

// ---------------------------------------------------------------------------
// Chains: a node whose head reads a, whose second link reads b and a again,
// and whose third link reads c.

class FollowUps : public ::testing::Test {
 protected:
  void SetUp() override {
    doc.AddAfter(0, Constant(L"a", 1), 1, 0);
    doc.AddAfter(1, Constant(L"b", 2), 2, 0);
    doc.AddAfter(2, Constant(L"c", 3), 3, 0);
    auto third = Link({}, {L"c"}, nullptr);
    auto second = Link({}, {L"b", L"a"}, third);
    doc.AddAfter(3, Link({L"z"}, {L"a"}, second), 4, 0);
    doc.GetAllValues(4);
  }

  Depman doc;
};

TEST_F(FollowUps, LaterLinksAddTheirNamesOnceInOrder) {
  EXPECT_THAT(doc.GetPrecedents(4),
              ElementsAre(Precedent{L"a", 1}, Precedent{L"b", 2}, Precedent{L"c", 3}));
  EXPECT_THAT(doc.GetDependents(3), ElementsAre(depman::Dependent{4, L"c"}));
}

TEST_F(FollowUps, ClearedLinksKeepTheirNamesAndDroppedLinksTakeTheirsAlong) {
  const struct {
    int32_t depth;
    std::vector<Precedent> expected;
  } cases[] = {
      {5, {{L"a", 1}, {L"b", 2}, {L"c", 3}}},  // no such link: nothing cleared
      {2, {{L"a", 1}, {L"b", 2}, {L"c", 3}}},  // the third link cleared, kept
      {1, {{L"a", 1}, {L"b", 2}}},             // the third link dropped
      {0, {{L"a", 1}}},
  };
  for (const auto& c : cases) {
    doc.ClearChain(4, c.depth);
    EXPECT_THAT(doc.GetPrecedents(4), ElementsAreArray(c.expected)) << "depth " << c.depth;
  }
  EXPECT_THAT(doc.GetDependents(3), IsEmpty());
  EXPECT_THAT(doc.GetDependents(2), IsEmpty());
  EXPECT_THAT(doc.GetDependents(1), ElementsAre(depman::Dependent{4, L"a"}));
}

TEST(ChangedLinks, ALinkThatRunsAgainReplacesTheLinksAfterIt) {
  // The head reads `mode` and hands on to a link that reads b or c.
  Depman doc;
  doc.AddAfter(0, Constant(L"mode", 1), 1, 0);
  doc.AddAfter(1, Constant(L"b", 2), 2, 0);
  doc.AddAfter(2, Constant(L"c", 3), 3, 0);
  auto pick = std::make_shared<ProbeAction>(
      depman::List::Names({L"z"}),
      [](const EnvironmentRef& env) {
        const bool first = ReadNumber(env, L"mode") == 1;
        return Values({{L"%next", Link({}, {first ? L"b" : L"c"}, nullptr)}});
      },
      L"pick");
  doc.AddAfter(3, pick, 4, 0);
  doc.GetAllValues(4);
  EXPECT_THAT(doc.GetPrecedents(4), ElementsAre(Precedent{L"mode", 1}, Precedent{L"b", 2}));

  doc.Update(1, Constant(L"mode", 2), 0);
  doc.GetAllValues(4);
  EXPECT_THAT(doc.GetPrecedents(4), ElementsAre(Precedent{L"mode", 1}, Precedent{L"c", 3}));
  EXPECT_THAT(doc.GetDependents(2), IsEmpty());
  EXPECT_THAT(doc.GetDependents(3), ElementsAre(depman::Dependent{4, L"c"}));
}

}  // namespace
}  // namespace depman::test
