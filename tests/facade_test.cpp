// The Depman facade driven the way a host drives it: handles, insertion,
// the evaluation sweep, notifications, unloading, unknown handles and
// re-entrant calls from host callbacks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <depman/depman.hpp>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/notice_recorder.hpp"
#include "support/probe_action.hpp"

namespace depman::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Short names for the three statuses that the notice checks below compare against.
constexpr Status kInvalid = Status::NODE_INVALID;
constexpr Status kComputing = Status::NODE_COMPUTING;
constexpr Status kNotComputing = Status::NODE_NOT_COMPUTING;

// "y = x * 10".
ProbeRef TenTimesX() {
  // Reads x through the environment, so the node depends on the nearest earlier definer of x. With
  // x = 2, y is 20, which the lazy-node test checks.
  return NumberCell(L"y", [](const EnvironmentRef& env) { return ReadNumber(env, L"x") * 10; });
}

// An action that does `effect` to the document while it runs, then defines "y".
ProbeRef Meddler(std::function<void()> effect) {
  // The effect is moved into the capture and runs on every computation of the node, before the
  // action returns its constant. The re-entrancy tests put their document edits here.
  return NumberCell(L"y", [effect = std::move(effect)](const EnvironmentRef&) {
    effect();
    return 1.0;
  });
}

// ---------------------------------------------------------------------------
// Handles and insertion

TEST(FacadeHandles, IssuesOneTwoThreeAndListsThemInDocumentOrder) {
  Depman doc;
  // The three-argument form lets the document issue the handle. In this file the last argument is
  // 0 for an ordinary node and 1 for a lazy one.
  EXPECT_EQ(doc.AddAfter(0, Constant(L"a", 1), 0), 1);
  EXPECT_EQ(doc.AddAfter(0, Constant(L"b", 2), 0), 2);   // after the first node
  EXPECT_EQ(doc.AddBefore(0, Constant(L"c", 3), 0), 3);  // in front
  EXPECT_THAT(HandleValues(doc.GetHandles()), ElementsAre(3, 1, 2));
  // The last handle is the last in document order (3, 1, 2), which is 2, not the largest one
  // issued.
  EXPECT_EQ(doc.GetLastHandle(), 2);
}

TEST(FacadeHandles, IssuesOneMoreThanTheLargestHandleRegistered) {
  Depman doc;
  // The four-argument form takes a handle chosen by the host. The handles here are out of order
  // and one is negative: 10, then 3 after it, then -5 in front.
  doc.AddAfter(0, Constant(L"a", 1), 10, 0);
  doc.AddAfter(10, Constant(L"b", 2), 3, 0);
  doc.AddBefore(10, Constant(L"c", 3), -5, 0);
  // The largest registered handle is 10, so the next issued one is 11. Document order becomes -5,
  // 10, 3, 11.
  EXPECT_EQ(doc.AddAfter(3, Constant(L"d", 4), 0), 11);
  EXPECT_THAT(HandleValues(doc.GetHandles()), ElementsAre(-5, 10, 3, 11));
  EXPECT_EQ(doc.GetLastHandle(), 11);
}

// A handle that names a node already cannot name a second one: the first
// would stay in the document, defining names, out of the host's reach. The
// refused node is not created and its action is not touched.
TEST(FacadeHandles, AHandleInUseIsRefused) {
  // Covers a negative handle and one just below the int32 limit, so the refusal is not mixed up
  // with the overflow case.
  for (int32_t h : {7, -7, std::numeric_limits<int32_t>::max() - 1}) {
    SCOPED_TRACE(h);
    Depman doc;
    doc.AddAfter(0, Constant(L"a", 1), h, 0);
    auto refused = Constant(L"b", 2);
    // Both insertion forms are refused with invalid_argument when the handle is already in use,
    // even with a valid anchor.
    EXPECT_THROW(doc.AddAfter(h, refused, h, 0), std::invalid_argument);
    EXPECT_THROW(doc.AddBefore(h, refused, h, 0), std::invalid_argument);
    EXPECT_EQ(refused->invocations(), 0);
    EXPECT_EQ(refused->releases(), 0);
    EXPECT_THAT(HandleValues(doc.GetHandles()), ElementsAre(h));
    EXPECT_EQ(AsNumber(doc.GetValue(h, L"a")), 1);
    // After the removal the host may choose the same handle again.
    doc.Remove(h);  // the handle is free again
    doc.AddAfter(0, Constant(L"b", 2), h, 0);
    EXPECT_EQ(AsNumber(doc.GetValue(h, L"b")), 2);
  }
}

TEST(FacadeHandles, EmptyDocumentListsNoHandles) {
  Depman doc;
  ListRef handles = doc.GetHandles();
  // An empty document still returns a list, not null. The last handle is 0.
  ASSERT_NE(handles, nullptr);
  EXPECT_EQ(handles->Count(), 0u);
  EXPECT_EQ(doc.GetLastHandle(), 0);
}

TEST(FacadeHandles, NoHandleIsIssuedPastTheLargestInt32) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  Depman doc;
  doc.AddAfter(0, Constant(L"a", 1), kMax, 0);
  auto action = Constant(L"b", 2);
  // An issued handle would have to be one more than kMax, so both forms throw overflow_error
  // instead.
  EXPECT_THROW(doc.AddAfter(kMax, action, 0), std::overflow_error);
  EXPECT_THROW(doc.AddBefore(kMax, action, 0), std::overflow_error);
  EXPECT_THAT(HandleValues(doc.GetHandles()), ElementsAre(kMax));
  // A use count of 1 shows that the refused insertion kept no reference to the action.
  EXPECT_EQ(action.use_count(), 1);

  // Only issuing a handle is limited. A handle the host names explicitly is still accepted and
  // lands after kMax.
  doc.AddAfter(kMax, action, 5, 0);  // handles the host chooses still work
  EXPECT_THAT(HandleValues(doc.GetHandles()), ElementsAre(kMax, 5));
}

TEST(FacadeInsertion, IntoAnEmptyDocumentTheNodeIsTheOnlyOne) {
  for (bool before : {false, true}) {
    Depman doc;
    // Into an empty document, either form gives a single node, whatever the anchor.
    const int32_t h =
        before ? doc.AddBefore(0, Constant(L"a", 1), 0) : doc.AddAfter(0, Constant(L"a", 1), 0);
    EXPECT_THAT(HandleValues(doc.GetHandles()), ElementsAre(h));
    EXPECT_EQ(AsNumber(doc.GetValue(h, L"a")), 1);
  }
}

TEST(FacadeInsertion, AnchorDecidesWhereTheNewNodeLands) {
  // Document 1, 2; handle 3 was removed, 99 was never issued, 0 is never issued.
  struct Case {
    bool before;
    int32_t anchor;
    std::vector<int32_t> order;
  };
  // Real anchors 1 and 2 place the node beside that node. Anchor 0, the removed 3 and the
  // never-issued 99 all fall back: after the first node for AddAfter, in front for AddBefore.
  const Case cases[] = {
      {false, 1, {1, 4, 2}},  {false, 2, {1, 2, 4}}, {false, 0, {1, 4, 2}}, {false, 3, {1, 4, 2}},
      {false, 99, {1, 4, 2}}, {true, 1, {4, 1, 2}},  {true, 2, {1, 4, 2}},  {true, 0, {4, 1, 2}},
      {true, 3, {4, 1, 2}},   {true, 99, {4, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.before ? "AddBefore " : "AddAfter ") + std::to_string(c.anchor));
    Depman doc;
    doc.AddAfter(0, Constant(L"a", 1), 0);
    doc.AddAfter(1, Constant(L"b", 2), 0);
    doc.AddAfter(2, Constant(L"c", 3), 0);
    doc.Remove(3);
    const int32_t h = c.before ? doc.AddBefore(c.anchor, Constant(L"n", 4), 0)
                               : doc.AddAfter(c.anchor, Constant(L"n", 4), 0);
    // The new handle is 4, not the freed 3, so a removed handle is not issued again automatically.
    EXPECT_EQ(h, 4);
    EXPECT_THAT(HandleValues(doc.GetHandles()), ElementsAreArray(c.order));
  }
}

TEST(FacadeInsertion, ManyInsertionsAtOnePlaceKeepDocumentOrder) {
  // Every new node goes directly after node 1, so the same gap is split over
  // and over, far more often than a double can halve it.
  Depman doc;
  doc.AddAfter(0, Constant(L"x", 0), 0);
  const int32_t reader = doc.AddAfter(1, TenTimesX(), 0);
  std::vector<int32_t> order = {reader};
  // Each insert lands right after node 1 and ahead of every earlier insert. Document order is
  // therefore 1, newest to oldest, then the reader, and prepending to `order` mirrors that.
  for (int i = 1; i <= 200; ++i) {
    order.insert(order.begin(), doc.AddAfter(1, Constant(L"x", i), 0));
  }
  order.insert(order.begin(), 1);
  EXPECT_THAT(HandleValues(doc.GetHandles()), ElementsAreArray(order));
  // The reader sees the nearest earlier x: the first one inserted after node 1.
  EXPECT_EQ(AsNumber(doc.GetValue(reader, L"y")), 10);
}

// ---------------------------------------------------------------------------
// The evaluation sweep

TEST(FacadeSweep, RemovingANodeKeepsTheSweepWhereItMustResume) {
  // Nodes 1..4 are independent. After GetAllValues(1) the sweep resumes at
  // node 2; removing node 2 hands that place to node 3.
  struct Case {
    int32_t removed;
    std::vector<int32_t> computed_next;
  };
  // Removing the resume point (2) moves it to 3. Removing a node past it (3) skips that node.
  // Removing an already computed node (1) leaves the rest to be computed.
  const Case cases[] = {{2, {3, 4}}, {3, {2, 4}}, {1, {2, 3, 4}}};
  for (const Case& c : cases) {
    SCOPED_TRACE("removed " + std::to_string(c.removed));
    Depman doc;
    NoticeRecorder log;
    for (int32_t h = 1; h <= 4; ++h) doc.AddAfter(h - 1, Constant(L"v", h), h, 0);
    doc.GetAllValues(1);
    doc.Remove(c.removed);
    // The target is registered only after the removal, so the log holds just the second sweep's
    // computing notices.
    doc.RegisterNotify(log.Target());
    doc.GetAllValues(4);
    EXPECT_THAT(HandlesWith(log.Take(), kComputing), ElementsAreArray(c.computed_next));
  }
}

TEST(FacadeSweep, LazyNodesAreComputedOnlyOnDemand) {
  Depman doc;
  auto lazy_x = Constant(L"x", 2);
  auto unread_lazy = Constant(L"z", 3);
  // The trailing 1 makes x lazy, so a sweep passes it without computing it.
  const int32_t hx = doc.AddAfter(0, lazy_x, 1);
  const int32_t ha = doc.AddAfter(hx, Constant(L"a", 1), 0);
  const int32_t hy = doc.AddAfter(ha, TenTimesX(), 0);
  const int32_t hz = doc.AddAfter(hy, unread_lazy, 1);
  const int32_t hb = doc.AddAfter(hz, Constant(L"b", 4), 0);

  doc.GetAllValues(ha);  // the sweep passes the lazy node
  EXPECT_EQ(lazy_x->invocations(), 0);
  EXPECT_EQ(doc.Ready(hx), nullptr);

  // Sweeping to hb computes y, and y's lookup of x forces the lazy node once.
  EXPECT_EQ(AsNumber(doc.GetValue(hb, L"b")), 4);  // y reads x: computed for it
  EXPECT_EQ(lazy_x->invocations(), 1);
  EXPECT_EQ(AsNumber(doc.GetValue(hy, L"y")), 20);
  // z is lazy and nothing reads it, so reaching and passing it in the sweep still does not run it.
  EXPECT_EQ(unread_lazy->invocations(), 0);

  EXPECT_EQ(AsNumber(doc.GetValue(hz, L"z")), 3);  // asked for itself
  EXPECT_EQ(unread_lazy->invocations(), 1);
  EXPECT_EQ(lazy_x->invocations(), 1);
}

TEST(FacadeSweep, DisabledInvalidationSendsNoInvalidNowOrWhenEnabled) {
  Depman doc;
  NoticeRecorder log;
  auto reader = TenTimesX();
  const int32_t hx = doc.AddAfter(0, Constant(L"x", 1), 0);
  const int32_t hy = doc.AddAfter(hx, reader, 0);
  ASSERT_EQ(AsNumber(doc.GetValue(hy, L"y")), 10);
  doc.RegisterNotify(log.Target());

  doc.DisableDeps();
  // With dependencies disabled, replacing x sends no invalid notice, and none is sent later when
  // they are enabled again.
  doc.Update(hx, Constant(L"x", 2), 0);
  doc.EnableDeps();
  EXPECT_THAT(log.Take(), IsEmpty());
  // Nobody told the reader, so its old result stands.
  EXPECT_EQ(AsNumber(doc.GetValue(hy, L"y")), 10);
  EXPECT_EQ(reader->invocations(), 1);

  // Drops any notices from the query above, so the next check sees only the second update.
  log.Take();
  doc.Update(hx, Constant(L"x", 3), 0);  // invalidation is back for later edits
  // Once re-enabled, an update invalidates the reader, and hy receives two invalid notices, as in
  // the notification test below.
  EXPECT_THAT(HandlesWith(log.Take(), kInvalid), ElementsAre(hy, hy));
  EXPECT_EQ(AsNumber(doc.GetValue(hy, L"y")), 30);
}

// ---------------------------------------------------------------------------
// Notifications

TEST(FacadeNotify, NoticesBeforeRegistrationAreLostLaterOnesReachOlderNodes) {
  Depman doc;
  NoticeRecorder log;
  const int32_t hx = doc.AddAfter(0, Constant(L"x", 1), 0);
  const int32_t hy = doc.AddAfter(hx, TenTimesX(), 0);
  // These computing notices are sent while no target is registered, and they are not replayed on
  // registration.
  doc.GetAllValues(hy);  // computed while nobody listens

  doc.RegisterNotify(log.Target());
  EXPECT_THAT(log.Take(), IsEmpty());
  doc.Update(hx, Constant(L"x", 2), 0);
  doc.GetAllValues(hy);
  // Update replaced x's action, so the sweep recomputes hx before hy. Both invalid notices for hy
  // come first.
  EXPECT_THAT(log.Take(), ElementsAre(Notice{hy, kInvalid}, Notice{hy, kInvalid},
                                      Notice{hx, kComputing}, Notice{hx, kNotComputing},
                                      Notice{hy, kComputing}, Notice{hy, kNotComputing}));
}

TEST(FacadeNotify, FunctionTargetReceivesBoxedHandleAndStatus) {
  Depman doc;
  std::vector<Notice> received;
  // The function form receives the handle boxed as int32_t and the status boxed as Status.
  doc.RegisterNotify(depman::Engine::MakeFunction([&received](ObjectRef h, ObjectRef s) {
    const auto* handle = dynamic_cast<const depman::Box<int32_t>*>(h.get());
    const auto* status = dynamic_cast<const depman::Box<Status>*>(s.get());
    // An ASSERT failure inside the lambda returns only from the lambda. The later ElementsAre
    // check then reports the missing notice.
    ASSERT_NE(handle, nullptr);
    ASSERT_NE(status, nullptr);
    received.push_back({handle->Value(), status->Value()});
  }));
  const int32_t h = doc.AddAfter(0, Constant(L"a", 1), 0);
  doc.GetAllValues(h);
  EXPECT_THAT(received, ElementsAre(Notice{h, kComputing}, Notice{h, kNotComputing}));
}

TEST(FacadeNotify, RegisteringNoTargetStopsNotifications) {
  struct Form {
    const char* name;
    std::function<void(Depman&, const NoticeRecorder&)> start;
    std::function<void(Depman&)> stop;
  };
  const Form forms[] = {
      {"Notify", [](Depman& doc, const NoticeRecorder& log) { doc.RegisterNotify(log.Target()); },
       [](Depman& doc) { doc.RegisterNotify(depman::NotifyRef{}); }},
      {"Engine::Function",
       [](Depman& doc, const NoticeRecorder& log) {
         doc.RegisterNotify(
             depman::Engine::MakeFunction([target = log.Target()](ObjectRef h, ObjectRef s) {
               // A dynamic_cast to a reference throws bad_cast if either argument arrives in
               // another box type.
               target->Invoke(dynamic_cast<depman::Box<int32_t>&>(*h).Value(),
                              dynamic_cast<depman::Box<Status>&>(*s).Value());
             }));
       },
       [](Depman& doc) { doc.RegisterNotify(depman::Engine::FunctionRef{}); }},
  };
  for (const Form& form : forms) {
    SCOPED_TRACE(form.name);
    Depman doc;
    NoticeRecorder log;
    form.start(doc, log);
    const int32_t hx = doc.AddAfter(0, Constant(L"x", 1), 0);
    const int32_t hy = doc.AddAfter(hx, TenTimesX(), 0);
    doc.GetAllValues(hy);
    // Confirms the target really received notices before it is switched off.
    ASSERT_THAT(log.Take(), Not(IsEmpty()));

    form.stop(doc);
    doc.Update(hx, Constant(L"x", 2), 0);
    doc.GetAllValues(hy);
    EXPECT_THAT(log.Take(), IsEmpty());
  }
}

// ---------------------------------------------------------------------------
// Unload and destruction

// A document whose every action the test keeps: a plain node, a two-link
// "%next" chain, a lazy node never computed and a node without an action.
class LoadedDocument : public ::testing::Test {
 protected:
  LoadedDocument() {
    tail_ = MakeAction(
        nullptr,
        [](const EnvironmentRef&) {
          return Values({{L"t", Number(3)}});
        },
        L"tail");
    // The head declares t but returns no t itself. Its "%next" entry hands the tail on as the next
    // link, and the tail defines t = 3.
    head_ = MakeAction(
        depman::List::Names({L"t"}),
        [tail = tail_](const EnvironmentRef&) {
          return Values({{L"%next", tail}});
        },
        L"head");
    plain_ = Constant(L"a", 1);
    lazy_ = Constant(L"z", 2);
  }

  void Load(Depman& doc) {
    // The target is registered before insertion, and the notices from this setup are discarded at
    // the end.
    doc.RegisterNotify(log_.Target());
    h_plain_ = doc.AddAfter(0, plain_, 0);
    h_chain_ = doc.AddAfter(h_plain_, head_, 0);
    h_lazy_ = doc.AddAfter(h_chain_, lazy_, 1);
    // A node with a null action is part of the document but has nothing to release.
    h_empty_ = doc.AddAfter(h_lazy_, nullptr, 0);
    // Asking the chain node for t runs the head and then the tail, so both links exist before any
    // test runs.
    ASSERT_EQ(AsNumber(doc.GetValue(h_chain_, L"t")), 3);  // both links exist now
    log_.Take();
  }

  void ExpectEachReleasedOnce() {
    for (const ProbeRef& action : {plain_, head_, tail_, lazy_}) {
      // The action's own string names the probe that failed the count.
      EXPECT_EQ(action->releases(), 1) << depman::ToStrng(action->ToString());
    }
  }

  NoticeRecorder log_;
  ProbeRef plain_, head_, tail_, lazy_;
  // Handles stay 0 until Load assigns them.
  int32_t h_plain_ = 0, h_chain_ = 0, h_lazy_ = 0, h_empty_ = 0;
};

TEST_F(LoadedDocument, UnloadReleasesEveryActionOnceAndNotifiesNothing) {
  Depman doc;
  Load(doc);
  doc.Unload();
  ExpectEachReleasedOnce();
  EXPECT_THAT(log_.Take(), IsEmpty());

  // Running Unload again releases nothing more: each count stays at 1.
  doc.Unload();  // a second Unload does nothing
  ExpectEachReleasedOnce();
}

TEST_F(LoadedDocument, AfterUnloadQueriesFindNothing) {
  Depman doc;
  Load(doc);
  doc.Unload();
  // After unloading, every query returns null or 0 instead of throwing, and the handle list is an
  // empty list, not null.
  EXPECT_EQ(doc.GetValue(h_plain_, L"a"), nullptr);
  EXPECT_EQ(doc.GetAllValues(h_chain_), nullptr);
  EXPECT_EQ(doc.Ready(h_plain_), nullptr);
  EXPECT_EQ(doc.GetValueAt(h_chain_, L"a"), nullptr);
  EXPECT_EQ(doc.IsBoundAt(h_chain_, L"a"), 0);
  ListRef handles = doc.GetHandles();
  ASSERT_NE(handles, nullptr);
  EXPECT_EQ(handles->Count(), 0u);
  EXPECT_EQ(doc.GetLastHandle(), 0);

  // Accepted and harmless.
  doc.Remove(h_plain_);
  // These calls raise nothing and notify nothing. No action is released a second time.
  doc.ClearChain(h_chain_, 0);
  doc.RegisterNotify(log_.Target());
  doc.DisableDeps();
  doc.EnableDeps();
  ExpectEachReleasedOnce();
  EXPECT_THAT(log_.Take(), IsEmpty());
}

TEST_F(LoadedDocument, AfterUnloadEditsThrow) {
  Depman doc;
  Load(doc);
  doc.Unload();
  auto spare = Constant(L"s", 0);
  const std::function<void()> edits[] = {
      [&] { doc.AddAfter(h_plain_, spare, 0); },  [&] { doc.AddAfter(0, spare, 50, 0); },
      [&] { doc.AddBefore(h_plain_, spare, 0); }, [&] { doc.AddBefore(0, spare, 51, 0); },
      [&] { doc.Update(h_plain_, spare, 0); },
  };
  // Unlike the queries and removals above, inserting or updating throws logic_error after Unload.
  // The spare action is neither run nor released.
  for (const auto& edit : edits) EXPECT_THROW(edit(), std::logic_error);
  EXPECT_EQ(spare->invocations(), 0);
  EXPECT_EQ(spare->releases(), 0);
}

TEST_F(LoadedDocument, DestroyingWithoutUnloadReleasesEveryActionOnce) {
  {
    Depman doc;
    Load(doc);
  }
  // Destroying the document alone releases each action once, like Unload, and sends no notices.
  ExpectEachReleasedOnce();
  EXPECT_THAT(log_.Take(), IsEmpty());
}

// ---------------------------------------------------------------------------
// Handles that name no node

// x = 1; y = x * 10 computed; handle 3 removed.
class DocumentWithGaps : public ::testing::Test {
 protected:
  DocumentWithGaps() {
    doc_.AddAfter(0, x_, 0);
    doc_.AddAfter(1, y_, 0);
    doc_.AddAfter(2, Constant(L"gone", 0), 0);
    // Handle 3 is removed so that a handle that once existed can be tested as unknown.
    doc_.Remove(3);
    // Computes x and y before the target is registered, so each test starts with an empty log.
    doc_.GetAllValues(2);
    doc_.RegisterNotify(log_.Target());
  }

  // 0 is never issued, 3 was removed, 99 was never issued, and -1 was never used.
  static constexpr int32_t kUnknown[] = {0, 3, 99, -1};
  Depman doc_;
  NoticeRecorder log_;
  ProbeRef x_ = Constant(L"x", 1);
  ProbeRef y_ = TenTimesX();
};

TEST_F(DocumentWithGaps, QueriesWithAnUnknownHandleFindNothing) {
  for (int32_t h : kUnknown) {
    SCOPED_TRACE(h);
    EXPECT_EQ(doc_.GetAllValues(h), nullptr);
    EXPECT_EQ(doc_.GetValue(h, L"y"), nullptr);
    EXPECT_EQ(doc_.Ready(h), nullptr);
    EXPECT_EQ(doc_.GetValueAt(h, L"x"), nullptr);
    EXPECT_EQ(doc_.IsBoundAt(h, L"x"), 0);
  }
  // The same queries on a real node do find the definition.
  ASSERT_NE(doc_.GetValueAt(2, L"x"), nullptr);
  // GetValueAt at node 2 returns the dictionary of node 1, the nearest definer of x.
  EXPECT_EQ(AsNumber(doc_.GetValueAt(2, L"x")->Get(L"x")), 1);
  EXPECT_EQ(doc_.IsBoundAt(2, L"x"), 1);
  EXPECT_THAT(log_.Take(), IsEmpty());
}

TEST_F(DocumentWithGaps, EditsWithAnUnknownHandleChangeNothing) {
  auto spare = Constant(L"x", 7);
  for (int32_t h : kUnknown) {
    SCOPED_TRACE(h);
    doc_.Remove(h);
    doc_.Update(h, spare, 0);
    doc_.ClearChain(h, 0);
  }
  EXPECT_EQ(spare->invocations(), 0);
  EXPECT_EQ(spare->releases(), 0);
  // None of Remove, Update or ClearChain stored the spare action for an unknown handle.
  EXPECT_EQ(spare.use_count(), 1);  // the document kept no reference

  EXPECT_THAT(HandleValues(doc_.GetHandles()), ElementsAre(1, 2));
  EXPECT_NE(doc_.Ready(1), nullptr);
  EXPECT_NE(doc_.Ready(2), nullptr);
  EXPECT_EQ(AsNumber(doc_.GetValue(2, L"y")), 10);
  // Nodes 1 and 2 were not recomputed or invalidated by the unknown-handle edits.
  EXPECT_EQ(x_->invocations(), 1);
  EXPECT_EQ(y_->invocations(), 1);
  EXPECT_THAT(log_.Take(), IsEmpty());
}

// ---------------------------------------------------------------------------
// Queries on real nodes

TEST(FacadeQueries, NodeWithoutActionHasNoValuesAndHidesNothing) {
  Depman doc;
  const int32_t hx = doc.AddAfter(0, Constant(L"x", 1), 0);
  const int32_t hn = doc.AddAfter(hx, nullptr, 0);
  const int32_t hy = doc.AddAfter(hn, TenTimesX(), 0);
  // y still finds x across the node with no action between them.
  EXPECT_EQ(AsNumber(doc.GetValue(hy, L"y")), 10);
  EXPECT_EQ(doc.GetAllValues(hn), nullptr);
  EXPECT_EQ(doc.GetValue(hn, L"x"), nullptr);
  EXPECT_EQ(doc.Ready(hn), nullptr);
}

TEST(FacadeQueries, GetValueAtAndIsBoundAtSeeTheNearestDefinitionAndComputeNothing) {
  Depman doc;
  auto first_x = Constant(L"x", 1);
  const int32_t h1 = doc.AddAfter(0, first_x, 0);
  const int32_t h2 = doc.AddAfter(h1, TenTimesX(), 0);
  const int32_t h3 = doc.AddAfter(h2, Constant(L"x", 5), 0);

  // Unlike an action's environment lookup, IsBoundAt counts the node's own definition.
  EXPECT_EQ(doc.IsBoundAt(h1, L"x"), 1);  // its own definition counts
  EXPECT_EQ(doc.IsBoundAt(h1, L"y"), 0);
  EXPECT_EQ(doc.IsBoundAt(h3, L"y"), 1);
  // GetValueAt only reads stored results: x has not been computed, and the call does not compute
  // it.
  EXPECT_EQ(doc.GetValueAt(h2, L"x"), nullptr);  // not computed yet
  EXPECT_EQ(first_x->invocations(), 0);

  doc.GetAllValues(h3);
  ASSERT_NE(doc.GetValueAt(h2, L"x"), nullptr);
  EXPECT_EQ(AsNumber(doc.GetValueAt(h2, L"x")->Get(L"x")), 1);
  ASSERT_NE(doc.GetValueAt(h3, L"x"), nullptr);
  // At h3, the node's own x = 5 hides the x = 1 at h1.
  EXPECT_EQ(AsNumber(doc.GetValueAt(h3, L"x")->Get(L"x")), 5);
}

// ---------------------------------------------------------------------------
// Faulty host input

TEST(FacadeFaults, ActionWithoutResultOrWithABadFollowUpThrowsNamingItsNode) {
  struct Case {
    const char* name;
    Body compute;
  };
  // Two kinds of invalid result: no dictionary at all, and a "%next" entry that is not an action.
  const Case cases[] = {
      {"no dictionary", [](const EnvironmentRef&) { return DictionaryRef{}; }},
      {"%next not an Action",
       [](const EnvironmentRef&) {
         return Values({{L"%next", Number(1)}});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Depman doc;
    NoticeRecorder log;
    doc.RegisterNotify(log.Target());
    auto faulty = MakeAction(depman::List::Names({L"x"}), c.compute, L"faulty");
    doc.AddAfter(0, faulty, 42, 0);

    try {
      doc.GetAllValues(42);
      ADD_FAILURE() << "no exception";
    } catch (const std::logic_error& e) {
      // The message names the node by its handle, here the chosen 42.
      EXPECT_THAT(e.what(), HasSubstr("node 42"));
    }
    // The bracket closed, nothing was stored: the next request runs it again.
    EXPECT_THAT(log.Take(), ElementsAre(Notice{42, kComputing}, Notice{42, kNotComputing}));
    EXPECT_EQ(doc.Ready(42), nullptr);
    // The failed result was not stored, so a second request runs the action again and throws
    // again. That makes two invocations.
    EXPECT_THROW(doc.GetAllValues(42), std::logic_error);
    EXPECT_EQ(faulty->invocations(), 2);
  }
}

TEST(FacadeFaults, DefinitionsThatAreNotStringsAreSkipped) {
  Depman doc;
  // Only the Text entry names a definition. The null and the number are skipped without an error.
  auto defs = std::make_shared<depman::List>();
  defs->Append(nullptr);
  defs->Append(Text(L"x"));
  defs->Append(Number(1));
  auto odd = MakeAction(
      defs,
      [](const EnvironmentRef&) {
        return Values({{L"x", Number(2)}});
      },
      L"odd");
  const int32_t hx = doc.AddAfter(0, odd, 0);
  const int32_t hy = doc.AddAfter(hx, TenTimesX(), 0);
  EXPECT_EQ(AsNumber(doc.GetValue(hy, L"y")), 20);

  // Replacing the action releases the old one once, and the reader picks up the new x.
  doc.Update(hx, Constant(L"x", 3), 0);  // withdraws the odd list
  EXPECT_EQ(odd->releases(), 1);
  EXPECT_EQ(AsNumber(doc.GetValue(hy, L"y")), 30);
  doc.Remove(hx);
  // Once its only definer is removed, x is no longer bound at the reader.
  EXPECT_EQ(doc.IsBoundAt(hy, L"x"), 0);
}

// ---------------------------------------------------------------------------
// Calls back into the document from host code

TEST(FacadeReentrancy, EditFromInsideAnActionThrowsAndLeavesTheDocumentUsable) {
  struct Case {
    const char* name;
    std::function<void(Depman&)> edit;
  };
  // Every structural edit, including Unload, is tried from inside a running action.
  const Case cases[] = {
      {"AddAfter", [](Depman& doc) { doc.AddAfter(1, Constant(L"n", 0), 0); }},
      {"AddAfter with handle", [](Depman& doc) { doc.AddAfter(1, Constant(L"n", 0), 9, 0); }},
      {"AddBefore", [](Depman& doc) { doc.AddBefore(1, Constant(L"n", 0), 0); }},
      {"Update", [](Depman& doc) { doc.Update(1, Constant(L"x", 5), 0); }},
      {"Remove", [](Depman& doc) { doc.Remove(1); }},
      {"ClearChain", [](Depman& doc) { doc.ClearChain(1, 0); }},
      {"Unload", [](Depman& doc) { doc.Unload(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Depman doc;
    NoticeRecorder log;
    doc.RegisterNotify(log.Target());
    const int32_t hx = doc.AddAfter(0, Constant(L"x", 1), 0);
    // The meddler does not read x. The hx notices below come from the sweep reaching hx before hy.
    const int32_t hy = doc.AddAfter(hx, Meddler([&doc, &c] { c.edit(doc); }), 0);
    log.Take();

    EXPECT_THROW(doc.GetAllValues(hy), std::logic_error);
    // The computing bracket for hy closes even though the edit threw inside it.
    EXPECT_THAT(log.Take(), ElementsAre(Notice{hx, kComputing}, Notice{hx, kNotComputing},
                                        Notice{hy, kComputing}, Notice{hy, kNotComputing}));
    // The edit did not happen: both nodes are still there, and the document accepts a normal
    // Update afterwards.
    EXPECT_THAT(HandleValues(doc.GetHandles()), ElementsAre(hx, hy));
    doc.Update(hy, TenTimesX(), 0);
    EXPECT_EQ(AsNumber(doc.GetValue(hy, L"y")), 10);
  }
}

TEST(FacadeReentrancy, AskingForTheValueOfTheNodeBeingComputedThrows) {
  Depman doc;
  // hy starts at 0 and is captured by reference. The lambda reads it only when the action runs,
  // after AddAfter has stored the real handle.
  int32_t hy = 0;
  hy = doc.AddAfter(0, Meddler([&doc, &hy] { doc.GetValue(hy, L"y"); }), 0);
  // Asking for the value of the node that is being computed throws logic_error instead of
  // recursing.
  EXPECT_THROW(doc.GetAllValues(hy), std::logic_error);
  doc.Update(hy, Constant(L"y", 2), 0);
  EXPECT_EQ(AsNumber(doc.GetValue(hy, L"y")), 2);
}

TEST(FacadeReentrancy, EditFromAnInvalidationNoticeThrowsAfterTheEditCompletes) {
  Depman doc;
  const int32_t hx = doc.AddAfter(0, Constant(L"x", 1), 0);
  const int32_t hy = doc.AddAfter(hx, TenTimesX(), 0);
  doc.GetAllValues(hy);
  doc.RegisterNotify(std::make_shared<depman::Notify>([&doc, hx](int32_t, Status s) {
    // The Remove is attempted from inside the invalid notice that Update sends.
    if (s == kInvalid) doc.Remove(hx);
  }));

  // The throw comes from the edit inside the notice. The Update itself has already replaced x.
  EXPECT_THROW(doc.Update(hx, Constant(L"x", 2), 0), std::logic_error);
  // Unregistering first keeps the later query's notices from calling the handler again.
  doc.RegisterNotify(depman::NotifyRef{});
  EXPECT_THAT(HandleValues(doc.GetHandles()), ElementsAre(hx, hy));
  // The new x = 2 is used and hx is still present, so only the nested Remove was refused.
  EXPECT_EQ(AsNumber(doc.GetValue(hy, L"y")), 20);  // the update did happen
}

TEST(FacadeReentrancy, EditFromAComputingNoticeThrowsBeforeTheActionRuns) {
  Depman doc;
  auto x = Constant(L"x", 1);
  const int32_t hx = doc.AddAfter(0, x, 0);
  doc.RegisterNotify(std::make_shared<depman::Notify>([&doc](int32_t h, Status s) {
    // Tries to insert while the computing notice for hx is being handled.
    if (s == kComputing) doc.AddAfter(h, Constant(L"n", 0), 0);
  }));

  EXPECT_THROW(doc.GetAllValues(hx), std::logic_error);
  // The throw happens before x's action runs, so it is never invoked.
  EXPECT_EQ(x->invocations(), 0);
  doc.RegisterNotify(depman::NotifyRef{});
  EXPECT_THAT(HandleValues(doc.GetHandles()), ElementsAre(hx));
  // After unregistering, the same node computes normally.
  EXPECT_EQ(AsNumber(doc.GetValue(hx, L"x")), 1);
}

}  // namespace
}  // namespace depman::test

namespace depman::test {
namespace {

// A host that asks for a later node's value while an earlier one is being
// computed: the sweep that was computing goes on with the nodes the inner
// request has not computed, and computes none of them twice.
TEST(FacadeReentrancy, AQueryFromAComputingNoticeLeavesTheSweepWhole) {
  Depman doc;
  std::vector<ProbeRef> actions;
  std::vector<int32_t> handles;
  for (const wchar_t* name : {L"a", L"b", L"c", L"d"}) {
    actions.push_back(Constant(name, 1));
    handles.push_back(doc.AddAfter(handles.empty() ? 0 : handles.back(), actions.back(), 0));
  }
  bool asked = false;
  doc.RegisterNotify(std::make_shared<depman::Notify>([&](int32_t h, Status s) {
    // `asked` makes the nested query happen only once, on the first computing notice for the first
    // node.
    if (s != kComputing || h != handles[0] || asked) return;
    asked = true;
    // A nested request for c, made while a is computing, computes up to c itself.
    EXPECT_EQ(AsNumber(doc.GetValue(handles[2], L"c")), 1);
  }));

  EXPECT_EQ(AsNumber(doc.GetValue(handles[3], L"d")), 1);
  EXPECT_TRUE(asked);
  // b, c and d each run exactly once across the nested and outer sweeps. The count for a is not
  // checked.
  for (std::size_t i = 1; i < actions.size(); ++i) EXPECT_EQ(actions[i]->invocations(), 1) << i;
}

}  // namespace
}  // namespace depman::test

namespace depman::test {
namespace {

// A target that replaces itself from inside a notice: the running target
// stays whole until it returns, and later notices go to the new one.
TEST(FacadeNotify, ATargetMayReplaceItselfFromInsideANotice) {
  Depman doc;
  const int32_t hx = doc.AddAfter(0, Constant(L"x", 1), 0);
  doc.AddAfter(hx, TenTimesX(), 0);
  std::vector<std::string> seen;
  auto second =
      std::make_shared<depman::Notify>([&seen](int32_t, Status) { seen.push_back("second"); });
  // The label lives in shared storage, and the outer reference is dropped below. Afterwards only
  // the first target's capture keeps it alive.
  auto label = std::make_shared<std::string>("first");
  doc.RegisterNotify(
      std::make_shared<depman::Notify>([&doc, &seen, second, label](int32_t, Status) {
        // Replaces the running target, then reads its own capture. This only works if the running
        // target is still alive until it returns.
        doc.RegisterNotify(second);
        seen.push_back(*label);  // the captures of the running target are still there
      }));
  label.reset();

  // Handle 2 is the y node, so the sweep sends several notices: the first reaches the first
  // target, and the rest reach the second.
  doc.GetAllValues(2);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), "first");
  // The first target is called exactly once, because the replacement takes effect from the next
  // notice on.
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "first"), 1);
  EXPECT_EQ(seen.back(), "second");
}

}  // namespace
}  // namespace depman::test
