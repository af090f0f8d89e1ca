// Whole-document evaluation, batches of edits and ready notices, through the
// public API.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <depman/depman.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/notice_recorder.hpp"
#include "support/probe_action.hpp"
#include "work_counters.hpp"

namespace depman::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A column where each line reads the one above: line k (handle k) defines
// c<k> = c<k-1> + 1, line 1 defines c1 = 1.
struct Column {
  explicit Column(int lines) {
    doc.RegisterNotify(notices.Target());
    for (int k = 1; k <= lines; ++k) {
      const std::wstring name = L"c" + std::to_wstring(k);
      const std::wstring above = L"c" + std::to_wstring(k - 1);
      cells.push_back(NumberCell(name, [k, above](const EnvironmentRef& env) {
        return k == 1 ? 1.0 : ReadNumber(env, above) + 1;
      }));
      doc.AddAfter(k - 1, cells.back(), k, 0);
    }
  }
  std::vector<int> Invocations() const {
    std::vector<int> counts;
    for (const ProbeRef& cell : cells) counts.push_back(cell->invocations());
    return counts;
  }

  Depman doc;
  NoticeRecorder notices;
  std::vector<ProbeRef> cells;
};

TEST(EvaluateAll, BringsNodesBehindTheFrontierUpToDateOnce) {
  Column column(4);
  column.doc.GetValue(4, L"c4");
  // A second definer of c2 in front, then the removal of line 2: line 3 is
  // invalidated behind the frontier, which GetAllValues(4) would not revisit.
  column.doc.AddBefore(1, Constant(L"c2", 10), 9, 0);
  column.doc.Remove(2);
  column.doc.EvaluateAll();
  EXPECT_THAT(column.Invocations(), ElementsAre(1, 1, 2, 2));
  EXPECT_EQ(AsNumber(column.doc.Ready(4)->Get(L"c4")), 12);
  column.doc.EvaluateAll();  // nothing left to do
  EXPECT_THAT(column.Invocations(), ElementsAre(1, 1, 2, 2));
}

TEST(EvaluateAll, LeavesLazyNodesAloneAndStopsAtAFailure) {
  Depman doc;
  auto lazy = Constant(L"a", 1);
  auto failing = MakeAction(nullptr, [](const EnvironmentRef&) -> DictionaryRef {
    throw std::runtime_error("action failed");
  });
  auto before = Constant(L"b", 2);
  auto after = Constant(L"c", 3);
  doc.AddAfter(0, lazy, 1, 1);
  doc.AddAfter(1, before, 2, 0);
  doc.AddAfter(2, failing, 3, 0);
  doc.AddAfter(3, after, 4, 0);
  EXPECT_THROW(doc.EvaluateAll(), std::runtime_error);
  EXPECT_EQ(lazy->invocations(), 0);
  EXPECT_EQ(before->invocations(), 1);
  EXPECT_EQ(after->invocations(), 0);
  EXPECT_NE(doc.Ready(2), nullptr);
}

// An Update whose old action cannot tell its names changes nothing but the
// lazy flag; a node that stops being lazy that way is evaluated all the same.
TEST(EvaluateAll, ReachesANodeThatAFailedUpdateMadeEager) {
  Depman doc;
  auto lazy = Constant(L"a", 1);
  doc.AddAfter(0, lazy, 1, 1);
  lazy->set_on_get_defs([] { throw std::runtime_error("names unknown"); });
  EXPECT_THROW(doc.Update(1, Constant(L"b", 2), 0), std::runtime_error);
  doc.EvaluateAll();
  EXPECT_EQ(lazy->invocations(), 1);
  EXPECT_NE(doc.Ready(1), nullptr);
  lazy->set_on_get_defs(nullptr);
}

// The NODE_INVALID notices of `notices`, as handles.
std::vector<int32_t> Invalidated(NoticeRecorder& notices) {
  return HandlesWith(notices.Take(), Status::NODE_INVALID);
}

TEST(Batches, NotifyEachInvalidatedNodeOnceInDocumentOrderAtTheOutermostEnd) {
  Column column(5);
  column.doc.GetValue(5, L"c5");
  column.notices.Clear();
  column.doc.BeginBatch();
  column.doc.BeginBatch();
  column.doc.Update(3, Constant(L"c3", 7), 0);  // invalidates 4, 5 (twice over)
  column.doc.Update(1, Constant(L"c1", 2), 0);  // invalidates 2
  column.doc.EndBatch();
  EXPECT_THAT(column.notices.received(), IsEmpty());
  column.doc.EndBatch();
  EXPECT_THAT(Invalidated(column.notices), ElementsAre(2, 4, 5));
  EXPECT_EQ(AsNumber(column.doc.GetValue(5, L"c5")), 9);
}

TEST(Batches, ARemovedNodeIsNotNotifiedAndAReadSendsTheHeldNoticesFirst) {
  Column column(4);
  column.doc.GetValue(4, L"c4");
  column.notices.Clear();
  {
    Batch batch(column.doc);
    column.doc.Update(1, Constant(L"c1", 5), 0);  // invalidates 2
    column.doc.Remove(2);                         // invalidates 3; 2 is gone
    EXPECT_THAT(column.notices.received(), IsEmpty());
    EXPECT_EQ(column.doc.Ready(4), nullptr);
    EXPECT_THAT(Invalidated(column.notices), ElementsAre(3, 4));
    column.doc.Update(4, Constant(L"c4", 1), 0);  // invalidates nobody
  }
  EXPECT_THAT(column.notices.received(), IsEmpty());
}

// Edits made with invalidation off walk nothing, so a walk after them may
// have to go further than the batch's earlier walks went: here past a
// definer removed meanwhile, to a reader that now sees the edited node.
TEST(Batches, AWalkAfterEditsWithInvalidationOffGoesPastWhatTheyRemoved) {
  Depman doc;
  NoticeRecorder notices;
  doc.RegisterNotify(notices.Target());
  doc.AddAfter(0, Constant(L"a", 0), 1, 0);
  doc.AddAfter(1, Reader({L"b"}, List::Names({L"r1"})), 2, 0);
  doc.AddAfter(2, Constant(L"b", 3), 3, 0);
  doc.AddAfter(3, Reader({L"b"}, List::Names({L"r2"})), 4, 0);
  doc.EvaluateAll();
  notices.Clear();
  {
    Batch batch(doc);
    doc.Update(1, Constant(L"b", 1), 0);  // reaches 2; 3 still defines b for 4
    doc.DisableDeps();
    doc.Remove(3);  // 4 now reads b from 1, unnotified while invalidation is off
    doc.EnableDeps();
    doc.Update(1, Constant(L"a", 0), 0);  // b is gone for 2 and 4 alike
  }
  EXPECT_THAT(Invalidated(notices), ElementsAre(2, 4));
}

TEST(Batches, EditsThatCancelOutStillReportWhatTheyInvalidated) {
  Column column(3);
  column.doc.GetValue(3, L"c3");
  column.notices.Clear();
  column.doc.BeginBatch();
  column.doc.AddAfter(1, Constant(L"c1", 4), 7, 0);  // hides line 1 from line 2
  column.doc.Remove(7);
  column.doc.EndBatch();
  EXPECT_THAT(Invalidated(column.notices), ElementsAre(2, 3));
  EXPECT_EQ(AsNumber(column.doc.GetValue(3, L"c3")), 3);
}

TEST(Batches, AFailingNoticeAtTheEndReachesEndBatchAndIsDroppedByTheGuard) {
  Column column(3);
  column.doc.GetValue(3, L"c3");
  column.notices.FailOn(Status::NODE_INVALID);
  column.doc.BeginBatch();
  column.doc.Update(1, Constant(L"c1", 4), 0);
  EXPECT_THROW(column.doc.EndBatch(), NoticeFailure);
  {
    Batch batch(column.doc);
    column.doc.Update(1, Constant(L"c1", 5), 0);
  }
  column.notices.FailOn(std::nullopt);
  EXPECT_EQ(AsNumber(column.doc.GetValue(3, L"c3")), 7);
}

// Line 1 defines x, read by the 200 lines after it; the batch replaces line
// 1 twenty times. Edit by edit, each replacement walks the readers twice
// (withdrawal and registration); the batch examines each reader once.
TEST(Batches, ExamineEachReaderOnceWhateverTheNumberOfEdits) {
  constexpr int kReaders = 200;
  Depman doc;
  doc.AddAfter(0, Constant(L"x", 1), 1, 0);
  for (int k = 0; k < kReaders; ++k) {
    doc.AddAfter(k + 1,
                 NumberCell(L"y" + std::to_wstring(k),
                            [](const EnvironmentRef& env) { return ReadNumber(env, L"x"); }),
                 k + 2, 0);
  }
  doc.EvaluateAll();
  const std::uint64_t before = Work().dependents_examined;
  {
    Batch batch(doc);
    for (int edit = 0; edit < 20; ++edit) doc.Update(1, Constant(L"x", edit), 0);
  }
  EXPECT_EQ(Work().dependents_examined - before, static_cast<std::uint64_t>(kReaders));
  EXPECT_EQ(AsNumber(doc.GetValue(kReaders + 1, L"y199")), 19);
}

TEST(Batches, MisuseIsRefused) {
  Depman doc;
  EXPECT_THROW(doc.EndBatch(), std::logic_error);
  auto inside = std::make_shared<Notify>([&doc](int32_t, Status) { doc.BeginBatch(); });
  doc.AddAfter(0, Constant(L"a", 1), 1, 0);
  doc.RegisterNotify(inside);
  EXPECT_THROW(doc.GetValue(1, L"a"), std::logic_error);
  doc.RegisterNotify(NotifyRef());
  doc.BeginBatch();
  doc.Unload();  // ends every open batch
  EXPECT_THROW(doc.EndBatch(), std::logic_error);
  doc.BeginBatch();  // harmless after Unload
  doc.EndBatch();
}

TEST(ReadyNotices, AKeptResultIsReportedReadyOnlyWhenAskedFor) {
  for (bool on : {false, true}) {
    SCOPED_TRACE(on);
    Depman doc;
    NoticeRecorder notices;
    doc.RegisterNotify(notices.Target());
    doc.SetReadyNotices(on);
    auto reader = TextCell(
        L"y", [](const EnvironmentRef& env) { return AsText(Read(env, L"x")).value_or(L"?"); });
    doc.AddAfter(0, TextCell(L"x", [](const EnvironmentRef&) { return L"same"; }), 1, 0);
    doc.AddAfter(1, reader, 2, 0);
    doc.GetValue(2, L"y");
    doc.Update(1, TextCell(L"x", [](const EnvironmentRef&) { return L"same"; }), 0);
    notices.Clear();
    doc.GetValue(2, L"y");
    EXPECT_EQ(reader->invocations(), 1);
    EXPECT_EQ(HandlesWith(notices.Take(), Status::NODE_READY),
              on ? std::vector<int32_t>{2} : std::vector<int32_t>{});
  }
}

}  // namespace
}  // namespace depman::test
