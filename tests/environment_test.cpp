// The environments an action looks names up through: resolution strictly
// before the node, dependency recording, and the change test that decides
// whether an invalidated link runs again.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/probe_action.hpp"
#include "support/test_document.hpp"

namespace depman::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// An action that looks up x and returns nothing of interest.
ProbeRef ReaderOfX() {
  return MakeAction(nullptr, [](const EnvironmentRef& env) {
    env->Lookup(L"x");
    return Values({});
  });
}

TEST(ChangeTest, RerunsTheReaderOnlyWhenTheValueItReadReallyChanged) {
  using Make = std::function<DictionaryRef()>;
  const ObjectRef shared_box = std::make_shared<Box<int32_t>>(1);
  const Make string_a = [] { return Values({{L"x", Text(L"a")}}); };  // a new object every time
  const Make string_b = [] { return Values({{L"x", Text(L"b")}}); };
  const Make same_box = [shared_box] { return Values({{L"x", shared_box}}); };
  const Make no_entry = [] { return Values({}); };
  const Make none_entry = [] { return Values({{L"x", nullptr}}); };
  struct Case {
    const char* what;
    Make before;
    Make after;
    bool reruns;
  };
  const Case cases[] = {
      {"equal strings, different objects", string_a, string_a, false},
      {"different strings", string_a, string_b, true},
      {"the very same non-string object", same_box, same_box, true},
      {"string, then non-string", string_a, same_box, true},
      {"missing, still missing", no_entry, none_entry, false},
      {"missing, then defined", none_entry, string_a, true},
      {"defined, then missing", string_a, no_entry, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestDocument doc;
    bool recomputed = false;
    Position* definer = doc.Append(MakeAction(List::Names({L"x"}), [&](const EnvironmentRef&) {
      return recomputed ? c.after() : c.before();
    }));
    auto reader_action = ReaderOfX();
    Position* reader = doc.Append(reader_action);
    const DictionaryRef first = reader->eval(true);

    // The definer computes again and its dependents are told.
    recomputed = true;
    definer->clear(0);
    doc.dm().invalidateChains(*List::Names({L"x"}), definer);
    EXPECT_EQ(reader->ready(), nullptr);

    const DictionaryRef second = reader->eval(true);
    EXPECT_EQ(reader_action->invocations(), c.reruns ? 2 : 1);
    EXPECT_EQ(second == first, !c.reruns);  // an unchanged link keeps its result
    EXPECT_EQ(reader->ready(), second);     // trusted again either way
  }
}

// One document meets values of several types in turn: having met other
// types first does not make it mistake a string for one of them.
TEST(ChangeTest, TellsStringsApartAfterMeetingOtherTypes) {
  TestDocument doc;
  std::vector<ObjectRef> values = {std::make_shared<Box<double>>(1),  Text(L"a"), Text(L"a"),
                                   std::make_shared<Box<int32_t>>(2), Text(L"b"), Text(L"b")};
  std::size_t step = 0;
  Position* definer = doc.Append(MakeAction(List::Names({L"x"}), [&](const EnvironmentRef&) {
    return Values({{L"x", values[step]}});
  }));
  auto reader_action = ReaderOfX();
  Position* reader = doc.Append(reader_action);
  reader->eval(true);

  std::vector<int> invokes;
  for (step = 1; step < values.size(); ++step) {
    definer->clear(0);
    doc.dm().invalidateChains(*List::Names({L"x"}), definer);
    reader->eval(true);
    invokes.push_back(reader_action->invocations());
  }
  // A rerun for each new value, none for a string equal to the one before.
  EXPECT_THAT(invokes, ElementsAre(2, 2, 3, 4, 4));
}

TEST(ChangeTest, ALinkThatLookedUpNothingRunsAgain) {
  TestDocument doc;
  auto action = MakeAction(nullptr, [](const EnvironmentRef&) { return Values({}); });
  Position* node = doc.Append(action);
  node->eval(true);

  node->chain()->invalidate();
  node->eval(true);
  EXPECT_EQ(action->invocations(), 2);
}

// The reader looks x up twice and reads y out of the dictionary it got for x:
// x is its one dependency, y is neither recorded nor tested.
TEST(ChangeTest, OnlyTheLookedUpNameIsADependencyAndTested) {
  TestDocument doc;
  int runs = 0;
  auto definer_action = MakeAction(List::Names({L"x", L"y"}), [&runs](const EnvironmentRef&) {
    ++runs;
    return Values({{L"x", Text(L"same")}, {L"y", Text(std::to_wstring(runs))}});
  });
  Position* definer = doc.Append(definer_action);
  auto reader_action = MakeAction(nullptr, [](const EnvironmentRef& env) {
    env->Lookup(L"x");
    DictionaryRef d = env->Lookup(L"x");
    return Values({{L"seen", d->Get(L"y")}});
  });
  Position* reader = doc.Append(reader_action);
  const DictionaryRef first = reader->eval(true);
  doc.notices().Clear();

  doc.dm().invalidateChains(*List::Names({L"y"}), definer);
  EXPECT_THAT(doc.notices().TakeText(), IsEmpty());
  EXPECT_EQ(reader->ready(), first);

  definer->clear(0);
  doc.dm().invalidateChains(*List::Names({L"x"}), definer);
  EXPECT_THAT(doc.notices().TakeText(), ElementsAre("2 NODE_INVALID"));
  EXPECT_EQ(reader->eval(true), first);  // y changed, x did not
  EXPECT_EQ(definer_action->invocations(), 2);
  EXPECT_EQ(reader_action->invocations(), 1);

  doc.WithdrawAll();
  EXPECT_TRUE(doc.dm().empty());
}

// The change test re-reads the remembered names in the order the link
// first read them, whatever order its last run read them in, and stops at
// the first that changed. The reader first reads s, a, b; after a change of
// s it reads s, b, a. Then a and b both change, and their definers have
// dropped their results: the change test runs a's definer, before the
// reader's bracket opens, and the rerun runs b's inside it.
TEST(ChangeTest, ReReadsInTheOrderTheNamesWereFirstRead) {
  TestDocument doc;
  std::wstring s = L"1";
  std::wstring value = L"1";
  Position* s_definer = doc.Append(MakeAction(List::Names({L"s"}), [&s](const EnvironmentRef&) {
    return Values({{L"s", Text(s)}});
  }));
  const auto definer_of = [&value](const wchar_t* name) {
    return MakeAction(List::Names({name}), [&value, name](const EnvironmentRef&) {
      return Values({{name, Text(value)}});
    });
  };
  Position* a_definer = doc.Append(definer_of(L"a"));
  Position* b_definer = doc.Append(definer_of(L"b"));
  auto reader_action = MakeAction(nullptr, [](const EnvironmentRef& env) {
    const bool a_first = TextAt(env->Lookup(L"s"), L"s") == L"1";
    for (const wchar_t* name : a_first ? std::vector{L"a", L"b"} : std::vector{L"b", L"a"}) {
      env->Lookup(name);
    }
    return Values({});
  });
  Position* reader = doc.Append(reader_action);
  reader->eval(true);

  s = L"2";
  s_definer->clear(0);
  doc.dm().invalidateChains(*List::Names({L"s"}), s_definer);
  reader->eval(true);
  ASSERT_EQ(reader_action->invocations(), 2);

  value = L"2";
  for (Position* definer : {a_definer, b_definer}) {
    definer->clear(0);
    doc.dm().invalidateChains(*definer->GetDefs(), definer);
  }
  doc.notices().Clear();
  reader->eval(true);
  EXPECT_EQ(reader_action->invocations(), 3);
  EXPECT_THAT(doc.notices().TakeText(),
              ElementsAre("2 NODE_COMPUTING", "2 NODE_NOT_COMPUTING", "4 NODE_COMPUTING",
                          "3 NODE_COMPUTING", "3 NODE_NOT_COMPUTING", "4 NODE_NOT_COMPUTING"));
}

TEST(PositionalLookup, FirstNodeFindsNothingButStillDependsOnTheName) {
  TestDocument doc;
  std::vector<std::wstring> seen;
  Position* reader = doc.Append(MakeAction(nullptr, [&seen](const EnvironmentRef& env) {
    DictionaryRef d = env->Lookup(L"x");
    seen.push_back(d == nullptr ? L"none" : TextAt(d, L"x"));
    return Values({});
  }));
  reader->eval(true);
  doc.notices().Clear();

  doc.InsertBefore(reader, MakeAction(List::Names({L"x"}), [](const EnvironmentRef&) {
                     return Values({{L"x", Text(L"a")}});
                   }));
  EXPECT_THAT(doc.notices().TakeText(), ElementsAre("1 NODE_INVALID"));
  reader->eval(true);
  EXPECT_THAT(seen, ElementsAre(L"none", L"a"));
}

// A node that defines x from x sees the earlier definition, never its own;
// the node after it sees its definition. The definer is computed on demand,
// inside the bracket of the node that asked for it.
TEST(PositionalLookup, SeesTheNearestEarlierDefinitionOnly) {
  TestDocument doc;
  doc.Append(MakeAction(List::Names({L"x"}), [](const EnvironmentRef&) {
    return Values({{L"x", Text(L"1")}});
  }));
  doc.Append(MakeAction(List::Names({L"x"}), [](const EnvironmentRef& env) {
    return Values({{L"x", Text(TextAt(env->Lookup(L"x"), L"x") + L"+1")}});
  }));
  Position* last = doc.Append(MakeAction(nullptr, [](const EnvironmentRef& env) {
    return Values({{L"seen", Text(TextAt(env->Lookup(L"x"), L"x"))}});
  }));
  doc.notices().Clear();

  EXPECT_EQ(TextAt(last->eval(true), L"seen"), L"1+1");
  EXPECT_THAT(doc.notices().TakeText(),
              ElementsAre("3 NODE_COMPUTING", "2 NODE_COMPUTING", "1 NODE_COMPUTING",
                          "1 NODE_NOT_COMPUTING", "2 NODE_NOT_COMPUTING", "3 NODE_NOT_COMPUTING"));
}

// An action may keep its environment; once the link is gone, a lookup
// through it finds nothing and touches nothing that was freed (asan).
TEST(KeptEnvironment, FindsNothingOnceItsLinkIsGone) {
  TestDocument doc;
  Position* definer = doc.Append(MakeAction(List::Names({L"x"}), [](const EnvironmentRef&) {
    return Values({{L"x", Text(L"1")}});
  }));
  EnvironmentRef kept_by_successor;
  auto successor = MakeAction(nullptr, [&](const EnvironmentRef& env) {
    kept_by_successor = env;
    env->Lookup(L"x");
    return Values({});
  });
  EnvironmentRef kept_by_head;
  auto head = MakeAction(nullptr, [&](const EnvironmentRef& env) {
    kept_by_head = env;
    env->Lookup(L"x");
    return Values({{kNext, successor}});
  });
  Position* node = doc.Append(head);
  node->eval(true);
  ASSERT_NE(kept_by_successor->Lookup(L"x"), nullptr);

  node->clear(0);  // destroys the successor link; the node and its head live on
  EXPECT_EQ(kept_by_successor->Lookup(L"x"), nullptr);

  doc.Destroy(node);
  EXPECT_EQ(kept_by_head->Lookup(L"x"), nullptr);

  // The late lookups registered nothing.
  doc.Destroy(definer);
  EXPECT_TRUE(doc.dm().empty());
}

// A kept environment stays the link's: each later run of the action is
// handed the same one, and it sees the current definitions.
TEST(KeptEnvironment, IsHandedToEveryLaterRunOfItsLink) {
  TestDocument doc;
  doc.Append(TextCell(L"x", [](const EnvironmentRef&) { return L"1"; }));
  std::vector<EnvironmentRef> handed;
  Position* reader = doc.Append(MakeAction(nullptr, [&](const EnvironmentRef& env) {
    handed.push_back(env);
    return Values({{L"seen", Text(TextAt(env->Lookup(L"x"), L"x"))}});
  }));
  reader->eval(true);
  doc.InsertBefore(reader, TextCell(L"x", [](const EnvironmentRef&) { return L"2"; }));
  EXPECT_EQ(TextAt(reader->eval(true), L"seen"), L"2");
  ASSERT_EQ(handed.size(), 2u);
  EXPECT_EQ(handed[0], handed[1]);
  EXPECT_EQ(TextAt(handed[0]->Lookup(L"x"), L"x"), L"2");
}

}  // namespace
}  // namespace depman::test
