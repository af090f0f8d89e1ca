// A node (Position) with a real DepManager: its compute bracket and
// notifications, its chain's entry points and the registration of names.
#include "node.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "dep_manager.hpp"
#include "depman/depman.hpp"
#include "support/notice_recorder.hpp"
#include "support/probe_action.hpp"
#include "support/test_document.hpp"

namespace depman::test {
namespace {

struct ActionFailure : std::runtime_error {
  ActionFailure() : std::runtime_error("action failed") {}
};

// A body that looks `name` up and returns a fresh dictionary.
Body Reads(std::wstring name) {
  return [name](const EnvironmentRef& env) {
    env->Lookup(name);
    return std::make_shared<Dictionary>();
  };
}

// A body that names `next` as the follow-up action.
Body Continues(ActionRef next) {
  return [next](const EnvironmentRef&) {
    auto d = std::make_shared<Dictionary>();
    d->Add(kNext, next);
    return d;
  };
}

// Nodes without actions in one document; the tests drive each node itself.
class NodeTest : public testing::Test {
 protected:
  // A new node at the end of the document.
  Position* AddNode(int32_t handle) { return doc.Append(handle, nullptr); }

  bool Bound(std::wstring_view name, Position* node) {
    return doc.dm().is_bound(name, node, ResolveMode::AT) == 1;
  }

  const std::vector<Notice>& events() { return doc.notices().received(); }

  TestDocument doc;
};

TEST_F(NodeTest, NestedBracketsNotifyOnlyAtTheOutermostOpeningAndClosing) {
  Position* node = AddNode(3);
  std::vector<int32_t> depths;
  for (int i = 0; i < 3; ++i) {
    node->StartCompute();
    depths.push_back(node->compute_depth());
  }
  for (int i = 0; i < 3; ++i) {
    node->EndCompute();
    depths.push_back(node->compute_depth());
  }
  EXPECT_EQ(depths, (std::vector<int32_t>{1, 2, 3, 2, 1, 0}));
  EXPECT_EQ(events(),
            (std::vector<Notice>{{3, Status::NODE_COMPUTING}, {3, Status::NODE_NOT_COMPUTING}}));
}

TEST_F(NodeTest, AChainOfThreeLinksIsOneBracket) {
  Position* node = AddNode(1);
  auto third = MakeAction(nullptr, [](const EnvironmentRef&) {
    auto d = std::make_shared<Dictionary>();
    d->Add(L"v", std::make_shared<String>(L"third"));
    return d;
  });
  auto second = MakeAction(nullptr, Continues(third));
  node->update(MakeAction(nullptr, Continues(second)), false);

  DictionaryRef result = node->eval(true);
  ASSERT_NE(result, nullptr);
  EXPECT_NE(result->Get(L"v"), nullptr);
  EXPECT_EQ(events(),
            (std::vector<Notice>{{1, Status::NODE_COMPUTING}, {1, Status::NODE_NOT_COMPUTING}}));
  EXPECT_EQ(node->compute_depth(), 0);
}

TEST_F(NodeTest, AFailingActionStillClosesTheBracket) {
  Position* node = AddNode(1);
  auto action =
      MakeAction(nullptr, [](const EnvironmentRef&) -> DictionaryRef { throw ActionFailure(); });
  node->update(action, false);

  EXPECT_THROW(node->eval(true), ActionFailure);
  EXPECT_EQ(events(),
            (std::vector<Notice>{{1, Status::NODE_COMPUTING}, {1, Status::NODE_NOT_COMPUTING}}));
  EXPECT_EQ(node->compute_depth(), 0);
  EXPECT_EQ(node->ready(), nullptr);
}

TEST_F(NodeTest, TheActionsFailureWinsOverAFailingClosingNotice) {
  Position* node = AddNode(1);
  node->update(
      MakeAction(nullptr, [](const EnvironmentRef&) -> DictionaryRef { throw ActionFailure(); }),
      false);
  doc.notices().FailOn(Status::NODE_NOT_COMPUTING);
  EXPECT_THROW(node->eval(true), ActionFailure);
  EXPECT_EQ(node->compute_depth(), 0);
}

TEST_F(NodeTest, AFailingOpeningNoticeOpensNoBracket) {
  Position* node = AddNode(1);
  doc.notices().FailOn(Status::NODE_COMPUTING);
  EXPECT_THROW(node->StartCompute(), NoticeFailure);
  EXPECT_EQ(node->compute_depth(), 0);

  // Through an evaluation: the action never runs and no closing notice follows.
  auto action = MakeAction();
  node->update(action, false);
  doc.notices().Clear();
  EXPECT_THROW(node->eval(true), NoticeFailure);
  EXPECT_EQ(action->invocations(), 0);
  EXPECT_EQ(node->compute_depth(), 0);
  EXPECT_EQ(events(), (std::vector<Notice>{{1, Status::NODE_COMPUTING}}));

  // Nothing was left open: the next computation is bracketed afresh.
  doc.notices().FailOn(std::nullopt);
  doc.notices().Clear();
  EXPECT_NE(node->eval(true), nullptr);
  EXPECT_EQ(events(),
            (std::vector<Notice>{{1, Status::NODE_COMPUTING}, {1, Status::NODE_NOT_COMPUTING}}));
}

TEST_F(NodeTest, AFailingClosingNoticeStillLowersTheDepth) {
  Position* node = AddNode(1);
  node->StartCompute();
  doc.notices().FailOn(Status::NODE_NOT_COMPUTING);
  EXPECT_THROW(node->EndCompute(), NoticeFailure);
  EXPECT_EQ(node->compute_depth(), 0);

  // Through an evaluation that succeeded: the notice's failure reaches the caller.
  node->update(MakeAction(), false);
  EXPECT_THROW(node->eval(true), NoticeFailure);
  EXPECT_EQ(node->compute_depth(), 0);
}

TEST_F(NodeTest, InvalidateSendsEvenInsideABracket) {
  Position* node = AddNode(2);
  node->StartCompute();
  node->Invalidate();
  node->EndCompute();
  EXPECT_EQ(events(), (std::vector<Notice>{{2, Status::NODE_COMPUTING},
                                           {2, Status::NODE_INVALID},
                                           {2, Status::NODE_NOT_COMPUTING}}));
}

TEST_F(NodeTest, ANodeWithoutADelegateSendsNothing) {
  doc.set_notify(nullptr);
  Position* node = AddNode(5);
  node->StartCompute();
  node->Invalidate();
  node->EndCompute();
  EXPECT_EQ(node->compute_depth(), 0);
}

TEST_F(NodeTest, ANodeWithoutAChainHasNothingToGive) {
  Position* node = AddNode(4);
  EXPECT_EQ(node->handle(), 4);
  EXPECT_FALSE(node->lazy());
  EXPECT_EQ(node->chain(), nullptr);
  EXPECT_EQ(node->ready(), nullptr);
  EXPECT_EQ(node->eval(false), nullptr);
  EXPECT_EQ(node->eval(true), nullptr);
  EXPECT_EQ(node->GetDefs(), nullptr);
  EXPECT_EQ(node->ToStrng(), "");
  node->clear(0);
  node->clear(3);
  node->update(nullptr, true);  // withdrawing nothing touches nothing
  EXPECT_TRUE(doc.dm().empty());
  EXPECT_TRUE(events().empty());
}

TEST_F(NodeTest, AnActionWithoutNamesGetsAChainButRegistersNothing) {
  Position* node = AddNode(1);
  auto action = MakeAction(nullptr);
  node->update(action, true);
  ASSERT_NE(node->chain(), nullptr);
  EXPECT_EQ(node->GetDefs(), nullptr);
  EXPECT_NE(node->eval(true), nullptr);
  EXPECT_EQ(action->invocations(), 1);
  EXPECT_TRUE(doc.dm().empty());
}

TEST_F(NodeTest, AConstActionRegistersNoNamesAndRecordsNoDependencies) {
  Position* node = AddNode(1);
  const ObjectRef value = std::make_shared<Box<int32_t>>(7);
  node->update(std::make_shared<ConstAction>(value), true);
  DictionaryRef result = node->eval(true);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->Get(L"%result"), value);
  EXPECT_TRUE(doc.dm().empty());
}

TEST_F(NodeTest, ReplacingAnActionWithdrawsEveryOldNameBeforeRegisteringANewOne) {
  Position* node = AddNode(1);
  auto old_action = MakeAction(List::Names({L"x", L"y"}));
  auto new_action = MakeAction(List::Names({L"x", L"z"}));
  node->update(old_action, false);
  ASSERT_TRUE(Bound(L"x", node) && Bound(L"y", node));

  // What the new action's names meet when they are first asked for.
  struct Seen {
    bool x, y, old_released;
  };
  std::vector<Seen> seen;
  new_action->set_on_get_defs([&] {
    seen.push_back({Bound(L"x", node), Bound(L"y", node), old_action->releases() == 1});
  });
  node->update(new_action, false);
  new_action->set_on_get_defs(nullptr);  // the withdrawal at teardown asks again

  ASSERT_FALSE(seen.empty());
  EXPECT_FALSE(seen[0].x);
  EXPECT_FALSE(seen[0].y);
  EXPECT_TRUE(seen[0].old_released);
  // The name both actions define survives the exchange.
  EXPECT_TRUE(Bound(L"x", node));
  EXPECT_FALSE(Bound(L"y", node));
  EXPECT_TRUE(Bound(L"z", node));
  EXPECT_EQ(old_action->releases(), 1);
  EXPECT_EQ(new_action->releases(), 0);
}

// A name listed twice is defined once and withdrawn once, whether the
// withdrawal gets the very list that was registered or an equal new one.
TEST_F(NodeTest, ANameListedTwiceIsRegisteredAndWithdrawnOnce) {
  for (bool same_list : {true, false}) {
    SCOPED_TRACE(same_list);
    Position* node = AddNode(1);
    auto action = MakeAction(List::Names({L"x", L"x"}));
    if (!same_list) {
      // A fresh list every time it is asked.
      action->set_on_get_defs([a = action.get()] { a->set_defs(List::Names({L"x", L"x"})); });
    }
    node->update(action, false);
    EXPECT_TRUE(Bound(L"x", node));
    node->update(nullptr, true);
    EXPECT_FALSE(Bound(L"x", node));
    EXPECT_TRUE(doc.dm().empty());
    doc.Destroy(node);
  }
}

TEST_F(NodeTest, ReplacingAnActionInvalidatesReadersOfOldAndNewNamesOnlyWhenAsked) {
  for (bool invalidate : {true, false}) {
    SCOPED_TRACE(invalidate ? "with invalidation" : "without invalidation");
    Position* definer = AddNode(1);
    Position* old_reader = AddNode(2);
    Position* new_reader = AddNode(3);
    definer->update(MakeAction(List::Names({L"x", L"y"})), false);
    old_reader->update(MakeAction(nullptr, Reads(L"y")), false);
    new_reader->update(MakeAction(nullptr, Reads(L"z")), false);
    old_reader->eval(true);
    new_reader->eval(true);
    doc.notices().Clear();

    definer->update(MakeAction(List::Names({L"x", L"z"})), invalidate);
    const std::vector<Notice> expected =
        invalidate ? std::vector<Notice>{{2, Status::NODE_INVALID}, {3, Status::NODE_INVALID}}
                   : std::vector<Notice>{};
    EXPECT_EQ(events(), expected);
    // The names follow the action either way.
    EXPECT_FALSE(Bound(L"y", definer));
    EXPECT_TRUE(Bound(L"z", definer));

    for (Position* p : {definer, old_reader, new_reader}) {
      p->update(nullptr, false);
      doc.Destroy(p);
    }
  }
}

TEST_F(NodeTest, AWithdrawnNodeTakesANewActionLikeAFreshOne) {
  Position* node = AddNode(1);
  auto first = MakeAction(List::Names({L"x"}));
  node->update(first, true);
  node->update(nullptr, true);
  EXPECT_EQ(node->chain(), nullptr);
  EXPECT_EQ(first->releases(), 1);
  EXPECT_TRUE(doc.dm().empty());

  auto second = MakeAction(List::Names({L"y"}));
  node->update(second, true);
  EXPECT_FALSE(Bound(L"x", node));
  EXPECT_TRUE(Bound(L"y", node));
  EXPECT_NE(node->eval(true), nullptr);
  EXPECT_EQ(first->invocations(), 0);
  EXPECT_EQ(second->invocations(), 1);
}

TEST_F(NodeTest, ALazyNodeComputesOnlyWhenForced) {
  Position* node = AddNode(1);
  node->set_lazy(true);
  auto action = MakeAction();
  node->update(action, false);

  EXPECT_EQ(node->eval(false), nullptr);
  EXPECT_EQ(action->invocations(), 0);
  EXPECT_TRUE(events().empty());

  DictionaryRef computed = node->eval(true);
  ASSERT_NE(computed, nullptr);
  EXPECT_EQ(action->invocations(), 1);
  // Unforced, it now hands out the last valid result without computing.
  EXPECT_EQ(node->eval(false), computed);
  EXPECT_EQ(node->ready(), computed);
  EXPECT_EQ(action->invocations(), 1);
}

// A node that still has a chain when it is destroyed (its withdrawal failed)
// takes the chain's dependencies with it, while its ordinal is still there to
// find them by.
TEST_F(NodeTest, DestroyingANodeDropsTheDependenciesOfItsChain) {
  Position* definer = AddNode(1);
  Position* reader = AddNode(2);
  definer->update(MakeAction(List::Names({L"x"})), false);
  auto action = MakeAction(nullptr, Reads(L"x"));
  reader->update(action, false);
  reader->eval(true);

  delete reader;  // behind the document's back, as after a failed withdrawal
  EXPECT_EQ(action->releases(), 1);
  doc.notices().Clear();
  definer->update(nullptr, true);  // invalidating "x" reaches nobody
  EXPECT_TRUE(events().empty());
  EXPECT_TRUE(doc.dm().empty());
}

TEST(DocumentUnloadTest, ANodeWhoseWithdrawalFailsIsStillDestroyedSafely) {
  Depman document;
  const int32_t definer = document.AddAfter(0, MakeAction(List::Names({L"x"})), 0);
  auto reader = MakeAction(nullptr, Reads(L"x"));
  reader->set_on_get_defs([r = reader.get()] {
    if (r->get_defs_calls() > 1) throw std::runtime_error("names unavailable");
  });
  document.GetAllValues(document.AddAfter(definer, reader, 0));

  EXPECT_THROW(document.Unload(), std::runtime_error);
  EXPECT_EQ(reader->releases(), 1);
}

}  // namespace
}  // namespace depman::test
