/*
 * Drives the library's dependency manager one operation at a time and checks each against a
 * reference model of cells. Each operation starts a traced step, snapshots the ready results, runs
 * the library call through run() to sort its exceptions into outcomes, and settles any host
 * failure the harness's fault plan injected. It then brings the model, the recorded reads and the
 * map of head actions in line with what the library must have done, and finishes with check_edit
 * or check_query and then check_state. Checks report to the harness instead of throwing. Shared
 * state carries across calls: the stale region kept while dependencies are disabled, the batch
 * depth and held notices, and the count of operations used in each step's label.
 */
#include "driver.hpp"

#include <algorithm>
#include <set>
#include <stdexcept>

#include "test_value.hpp"

namespace depman::model {
namespace {

// Narrows each wide character by truncation; the result only labels trace and report text.
std::string Text(const std::wstring& w) { return std::string(w.begin(), w.end()); }

std::string Text(const std::optional<Value>& value) {
  if (!value) return "<not a test value>";
  switch (value->kind) {
    case ValueKind::kString:
      return Text(value->text);
    case ValueKind::kNumber:
      return "#" + Text(value->text);
    case ValueKind::kToken:
      return "token " + Text(value->text);
  }
  return {};
}

// The value `object` stands for; none for none or an object no test action makes.
std::optional<Value> Read(const ObjectRef& object) {
  return object != nullptr ? ReadObject(*object) : std::nullopt;
}

std::string Describe(const Values& values) {
  std::string text = "{";
  for (const auto& [name, value] : values) text += " " + Text(name) + "=" + Text(value);
  return text + " }";
}

std::string Describe(const Dictionary& dictionary) {
  std::string text = "{";
  for (const auto& [name, value] : dictionary) text += " " + Text(name) + "=" + Text(Read(value));
  return text + " }";
}

// The counts are compared first, so a dictionary with an extra entry differs even when every
// expected entry matches; a missing entry reads as none, which never equals a Value.
bool Equal(const Dictionary& dictionary, const Values& values) {
  if (dictionary.Count() != values.size()) return false;
  for (const auto& [name, value] : values) {
    if (Read(dictionary.Get(name)) != value) return false;
  }
  return true;
}

std::string SideName(Driver::Side side) {
  return side == Driver::Side::kAfter ? "After" : "Before";
}

// A cell without an action registers no names.
std::vector<Name> Registered(const RecipeRef& spec) {
  return spec != nullptr ? spec->registered() : std::vector<Name>{};
}

std::string SpecName(const RecipeRef& spec) {
  return spec != nullptr ? "action " + std::to_string(spec->id) : "no action";
}

// Every cell reachable from `roots` through the results they read.
std::set<std::size_t> Closure(std::vector<std::size_t> roots,
                              const std::vector<NodeValue>& values) {
  // Depth-first over an explicit stack; a failed insert means the cell was already reached, so
  // shared and circular reads are walked once. Example: roots {3}, cell 3 reads {1, 2} and cell 2
  // reads {1}: the result is {1, 2, 3}.
  std::set<std::size_t> reached;
  while (!roots.empty()) {
    const std::size_t cell = roots.back();
    roots.pop_back();
    if (!reached.insert(cell).second) continue;
    roots.insert(roots.end(), values[cell].reads.begin(), values[cell].reads.end());
  }
  return reached;
}

}  // namespace

Driver::Driver(DriverOptions options)
    : m_options(options),
      m_dm(std::make_unique<Depman>()),
      m_function_notify(options.function_notify) {
  // The notify callback is registered before anything else, and the same change test goes to both
  // the library and the harness so that both judge a rerun's inputs alike.
  register_notify();
  if (options.ready_notices) m_dm->SetReadyNotices(true);
  m_dm->SetChangeTest(options.change_test);
  m_harness.change_test(options.change_test);
}

// The document goes first: it may still hold actions, which report to the harness.
Driver::~Driver() { m_dm.reset(); }

void Driver::register_notify() {
  // The callbacks capture the harness rather than the driver; the destructor releases the document
  // first, so the harness still exists while any callback can fire.
  Harness* harness = &m_harness;
  // Either a generic function that receives boxed objects and must unbox a handle and a status, or
  // a typed Notify; switch_notify flips between the two.
  if (m_function_notify) {
    m_dm->RegisterNotify(Engine::MakeFunction([harness](ObjectRef h, ObjectRef s) {
      auto handle = std::dynamic_pointer_cast<Box<int32_t>>(h);
      auto status = std::dynamic_pointer_cast<Box<Status>>(s);
      if (handle == nullptr || status == nullptr) {
        harness->fault("Invoke2 received something other than a handle and a status");
        return;
      }
      harness->notice(handle->Value(), status->Value());
    }));
  } else {
    m_dm->RegisterNotify(
        std::make_shared<Notify>([harness](int32_t h, Status s) { harness->notice(h, s); }));
  }
}

void Driver::begin(std::string description) {
  // While tracing, the model's description precedes the step's label.
  if (std::ostream* trace = m_harness.tracing()) *trace << m_model.describe();
  m_harness.begin(std::move(description));
}

// InjectedFault becomes kInjected; a logic_error becomes kOther with its message kept in
// m_last_error for the caller to report; any other std::exception is reported at once and also
// gives kOther.
Driver::Outcome Driver::run(const std::function<void()>& call) {
  try {
    call();
    return Outcome::kOk;
  } catch (const InjectedFault&) {
    return Outcome::kInjected;
  } catch (const std::logic_error& e) {
    m_last_error = e.what();
    return Outcome::kOther;
  } catch (const std::exception& e) {
    m_harness.fault(std::string("unexpected exception: ") + e.what());
    return Outcome::kOther;
  }
}

// Whether an injected failure happened during the operation; it must have
// reached the caller unchanged.
bool Driver::settle_injection(Outcome outcome) {
  // The returned flag tells callers whether the operation may have been cut short, which decides
  // how much of the library's state they can predict.
  const bool fired = m_harness.plan().fired();
  // The library drops a failing notification that closes a compute bracket
  // while another error (a broken action's) is already on its way out.
  if (fired && outcome != Outcome::kInjected && outcome != Outcome::kOther) {
    m_harness.fault("an injected host failure did not reach the caller");
  }
  if (!fired && outcome == Outcome::kInjected) {
    m_harness.fault("an injected failure was reported by an operation that did not cause it");
  }
  return fired;
}

// A query cut short by a host failure leaves links that had to run without
// a result; they run again, possibly with the inputs of an earlier run.
void Driver::settle_query_injection(Outcome outcome) {
  if (!settle_injection(outcome)) return;
  // Every cell starts a new epoch, since any link of any node may have been left without a result;
  // fired is cleared so the next operation starts unflagged.
  for (const Cell& cell : m_model.cells()) m_harness.next_epoch(cell.handle);
  m_harness.plan().clear_fired();
}

// None while notices are held: Ready would send them.
Driver::Snapshot Driver::ready_snapshot() const {
  Snapshot snapshot;
  if (notices_held()) return snapshot;
  // The snapshot keeps result pointers, so later checks compare identity: a node that kept its
  // result must hand back the same dictionary.
  for (const Cell& cell : m_model.cells()) snapshot[cell.handle] = m_dm->Ready(cell.handle);
  return snapshot;
}

std::shared_ptr<TestAction> Driver::head_for(const RecipeRef& spec, int32_t handle) {
  if (spec == nullptr) return nullptr;
  // The head action is link 0 of its chain; a null recipe means the node gets no action.
  return std::make_shared<TestAction>(m_harness, spec, handle, 0);
}

// A head action that its node no longer has: no link may hold it or the
// successor it hands out any longer.
void Driver::retire(const std::shared_ptr<TestAction>& head) {
  // Follows the chain of successors that are handed out again, checking each one's link count.
  for (const TestAction* action = head.get(); action != nullptr; action = action->shared_next()) {
    if (action->links() != 0) {
      m_harness.fault("an action that left the document is still held by " +
                      std::to_string(action->links()) + " links");
    }
  }
}

bool Driver::stale(int index) const {
  switch (m_stale) {
    case Stale::kNone:
      return false;
    case Stale::kAll:
      return true;
    case Stale::kAfterMarker:
      // Compares positions by the marker's current index, so inserting or removing cells before
      // the marker moves the region with it.
      return index > m_model.index_of(m_stale_marker);
  }
  // Any unlisted state counts as stale.
  return true;
}

// Results after cell `index` may be stale from now on (-1: every result).
void Driver::note_stale_after(int index) {
  // The region only grows: kAll stays, and a new index replaces the marker only when it lies
  // earlier. Example: marker at index 5; note_stale_after(2) moves it to index 2,
  // note_stale_after(7) leaves it.
  if (m_stale == Stale::kAll) return;
  if (index < 0) {
    m_stale = Stale::kAll;
  } else if (m_stale == Stale::kNone || index < m_model.index_of(m_stale_marker)) {
    m_stale = Stale::kAfterMarker;
    m_stale_marker = m_model.cells()[index].handle;
  }
}

// Cell `index` is about to be removed; if it marks the stale region, the
// cell before it takes over.
void Driver::forget_stale_marker(int index) {
  // If the marker's own cell goes and it was first, no cell remains before it to mark the region,
  // so every result becomes stale.
  if (m_stale != Stale::kAfterMarker || m_model.cells()[index].handle != m_stale_marker) return;
  if (index == 0) {
    m_stale = Stale::kAll;
  } else {
    m_stale_marker = m_model.cells()[index - 1].handle;
  }
}

// Whether GetAllValues of cell `index` may fail: some node it may evaluate fails.
bool Driver::may_fail_through(int index, const std::vector<NodeValue>& values) const {
  // Evaluating a node may evaluate any node up to it; a stale node counts as possibly failing
  // because the model cannot predict it.
  for (int i = 0; i <= index; ++i) {
    if (values[i].kind == NodeValue::kError || stale(i)) return true;
  }
  return false;
}

int32_t Driver::add(Side side, int32_t anchor, RecipeRef spec, bool lazy,
                    std::optional<int32_t> newhandle) {
  // The handle the library must issue is the given one or one above the model's largest, and it is
  // compared with what Add returned.
  const int32_t handle = newhandle ? *newhandle : m_model.max_handle() + 1;
  ++m_operations;
  begin("op " + std::to_string(m_operations) + " Add" + SideName(side) + "(" +
        std::to_string(anchor) + ", " + SpecName(spec) + ", handle " + std::to_string(handle) +
        (newhandle ? " given" : " issued") + (lazy ? ", lazy)" : ")"));
  const Snapshot before = ready_snapshot();
  auto head = head_for(spec, handle);
  // Noting the install before the call lets the action count the link it expects to be held by.
  if (head != nullptr) head->note_install();
  int32_t issued = handle;
  const Outcome outcome = run([&] {
    const bool after = side == Side::kAfter;
    if (newhandle) {
      after ? m_dm->AddAfter(anchor, head, *newhandle, lazy)
            : m_dm->AddBefore(anchor, head, *newhandle, lazy);
    } else {
      issued = after ? m_dm->AddAfter(anchor, head, lazy) : m_dm->AddBefore(anchor, head, lazy);
    }
  });
  if (outcome == Outcome::kOther) m_harness.fault("the edit failed: " + m_last_error);
  const bool failed = settle_injection(outcome);
  if (issued != handle) {
    m_harness.fault("issued handle " + std::to_string(issued) + ", expected " +
                    std::to_string(handle));
  }
  // A new action whose names cannot be read is not kept.
  const FaultPlan& plan = m_harness.plan();
  // Only a failure of the new head's own GetDefs keeps the node without its action; any other
  // failure leaves the action installed.
  const bool dropped = failed && head != nullptr && plan.fired_who() == head.get() &&
                       plan.fired_kind() == Callback::kGetDefs;
  const Cell cell{handle, dropped ? nullptr : spec, lazy};
  side == Side::kAfter ? m_model.add_after(anchor, cell) : m_model.add_before(anchor, cell);
  const auto index = static_cast<std::size_t>(m_model.index_of(handle));
  m_recorded.install(handle, cell.spec);
  // Walking from the cell after the new one covers the readers of the names it registers;
  // account_invalidation compares that reach with the notices sent.
  account_invalidation(handle, walk_from(index + 1, Registered(cell.spec)), failed);
  if (cell.spec != nullptr) {
    m_heads[handle] = head;
  } else {
    // A dropped or null head must not be held by any link.
    retire(head);
  }
  m_harness.plan().clear_fired();
  // With dependencies disabled nothing after the new cell is walked, so results after it may be
  // stale.
  if (!m_deps_enabled) note_stale_after(m_model.index_of(handle));
  check_edit(handle, m_model.cells(), before, failed);
  check_state();
  return handle;
}

void Driver::add_taken_handle(Side side, int32_t anchor, RecipeRef spec, bool lazy,
                              int32_t taken) {
  ++m_operations;
  begin("op " + std::to_string(m_operations) + " Add" + SideName(side) + "(" +
        std::to_string(anchor) + ", " + SpecName(spec) + ", handle " + std::to_string(taken) +
        " taken" + (lazy ? ", lazy)" : ")"));
  // The handle already names a node, so Add must throw invalid_argument without notifying or
  // calling the action.
  auto head = head_for(spec, taken);
  bool rejected = false;
  try {
    side == Side::kAfter ? m_dm->AddAfter(anchor, head, taken, lazy)
                         : m_dm->AddBefore(anchor, head, taken, lazy);
  } catch (const std::invalid_argument&) {
    rejected = true;
  } catch (const std::exception& e) {
    m_harness.fault(std::string("unexpected exception: ") + e.what());
  }
  if (!rejected) m_harness.fault("a handle that names a node was given to a second one");
  if (!m_harness.notices().empty()) m_harness.fault("the rejected add sent notices");
  if (head != nullptr && head->calls() != 0) m_harness.fault("the rejected add called its action");
  check_state();
}

void Driver::update(int32_t handle, RecipeRef spec, bool lazy) {
  ++m_operations;
  begin("op " + std::to_string(m_operations) + " Update(" + std::to_string(handle) + ", " +
        SpecName(spec) + (lazy ? ", lazy)" : ")"));
  // An index of -1 means the handle names no node, and Update must then do nothing observable.
  const int index = m_model.index_of(handle);
  const Snapshot before = ready_snapshot();
  auto head = head_for(spec, handle);
  // The install is noted only when a node exists to receive the action.
  if (head != nullptr && index >= 0) head->note_install();
  const Outcome outcome = run([&] { m_dm->Update(handle, head, lazy); });
  if (outcome == Outcome::kOther) m_harness.fault("the edit failed: " + m_last_error);
  const bool failed = settle_injection(outcome);
  if (index < 0) {
    if (head != nullptr && head->calls() != 0) {
      m_harness.fault("Update of a handle that names no node called the action");
    }
    if (!m_harness.notices().empty()) m_harness.fault("Update of no node sent notifications");
    check_state();
    return;
  }
  m_model.set_lazy(handle, lazy);  // set before the action is replaced, even if that fails
  const FaultPlan& plan = m_harness.plan();
  auto it = m_heads.find(handle);
  std::shared_ptr<TestAction> old = it != m_heads.end() ? it->second : nullptr;
  // When the failed callback was a GetDefs, whose call it was decides between the node keeping its
  // old action and the node ending with none.
  const bool names_failed = failed && plan.fired_kind() == Callback::kGetDefs;
  if (names_failed && old != nullptr && plan.fired_who() == old.get()) {
    // The old action's names could not be withdrawn: the node keeps it.
    if (head != nullptr) head->undo_install();
  } else {
    // A failure of the new head's GetDefs leaves the node with no action at all.
    const bool dropped = names_failed && head != nullptr && plan.fired_who() == head.get();
    // The old names are withdrawn and the new ones registered, each from the node.
    std::vector<Name> names = Registered(m_model.cells()[index].spec);
    const std::vector<Name> added = Registered(dropped ? nullptr : spec);
    names.insert(names.end(), added.begin(), added.end());
    m_model.update(handle, dropped ? nullptr : spec, lazy);
    m_recorded.install(handle, dropped ? nullptr : spec);
    account_invalidation(handle, walk_from(static_cast<std::size_t>(index) + 1, names), failed);
    if (old != nullptr) {
      m_heads.erase(handle);
      retire(old);
    }
    if (head != nullptr && !dropped) {
      m_heads[handle] = head;
    } else {
      retire(head);
    }
    if (!m_deps_enabled) note_stale_after(index);
  }
  m_harness.plan().clear_fired();
  check_edit(handle, m_model.cells(), before, failed);
  check_state();
}

void Driver::remove(int32_t handle) {
  ++m_operations;
  begin("op " + std::to_string(m_operations) + " Remove(" + std::to_string(handle) + ")");
  const int index = m_model.index_of(handle);
  // The order is copied before removal so check_edit can still place the removed node.
  const std::vector<Cell> order = m_model.cells();
  const Snapshot before = ready_snapshot();
  const Outcome outcome = run([&] { m_dm->Remove(handle); });
  if (outcome == Outcome::kOther) m_harness.fault("the edit failed: " + m_last_error);
  const bool failed = settle_injection(outcome);
  const FaultPlan& plan = m_harness.plan();
  auto it = m_heads.find(handle);
  std::shared_ptr<TestAction> old = it != m_heads.end() ? it->second : nullptr;
  // If the old action's GetDefs failed, the library refuses the removal and the node stays.
  const bool refused = failed && old != nullptr && plan.fired_who() == old.get() &&
                       plan.fired_kind() == Callback::kGetDefs;
  if (index >= 0 && !refused) {
    // The marker is handed on before the model drops the cell, while its index is still valid.
    forget_stale_marker(index);
    // index - 1 marks everything from the removed position on; for the first cell it gives -1, so
    // every result becomes stale.
    if (!m_deps_enabled) note_stale_after(index - 1);
    const std::vector<Name> names = Registered(m_model.cells()[index].spec);
    m_model.remove(handle);
    m_recorded.forget(handle);
    // The walk starts at index, not index + 1, because the cell that followed the removed one now
    // sits there.
    account_invalidation(handle, walk_from(static_cast<std::size_t>(index), names), failed);
    // A removed node's held notice goes with it, even when a new node takes
    // its handle later in the batch.
    m_held.owed.surely.erase(handle);
    m_held.owed.maybe.erase(handle);
    if (old != nullptr) {
      m_heads.erase(handle);
      retire(old);
    }
    m_removed_handles.push_back(handle);
  }
  m_harness.plan().clear_fired();
  check_edit(handle, order, before, failed);
  check_state();
}

void Driver::clear_chain(int32_t handle, int32_t depth) {
  ++m_operations;
  begin("op " + std::to_string(m_operations) + " ClearChain(" + std::to_string(handle) + ", " +
        std::to_string(depth) + ")");
  const Snapshot before = ready_snapshot();
  const Outcome outcome = run([&] { m_dm->ClearChain(handle, depth); });
  if (outcome == Outcome::kOther) m_harness.fault("the edit failed: " + m_last_error);
  const bool failed = settle_injection(outcome);
  // Cleared links run again, so their next run belongs to a new epoch.
  m_harness.next_epoch(handle);
  m_harness.plan().clear_fired();
  const int index = m_model.index_of(handle);
  if (index >= 0 && !m_deps_enabled) note_stale_after(index);
  if (index >= 0) {
    const RecipeRef& spec = m_model.cells()[index].spec;
    // The clearing kind says whether recorded reads were dropped surely, possibly or not at all;
    // for a possible clearing only the maybe part of the reach remains, so those notices are
    // allowed but not required.
    const RecordedReads::Clearing clearing = m_recorded.clear(handle, spec, depth);
    Reach reach;
    if (clearing != RecordedReads::Clearing::kNone) {
      reach = walk_from(static_cast<std::size_t>(index) + 1, Registered(spec));
      if (clearing == RecordedReads::Clearing::kPossible) reach.surely.clear();
    }
    // A clearing cut short may have dropped nothing: its chain is unknown.
    if (failed) m_recorded.settle(handle, spec, false, true);
    account_invalidation(handle, reach, failed);
  }
  check_edit(handle, m_model.cells(), before, failed);
  check_state();
}

// After an edit: nothing ran; NODE_INVALID reached only nodes after the
// edited one; and, unless a host failure cut the edit short, a node kept
// its ready result exactly when it was not reported invalid.
void Driver::check_edit(int32_t edited, const std::vector<Cell>& order, const Snapshot& before,
                        bool failed) {
  // No edit may run an action; inside a batch it may not notify either, since notices are held.
  if (!m_harness.ran().empty()) m_harness.fault("an edit ran an action");
  if (m_batch_depth > 0 && !m_harness.notices().empty()) {
    m_harness.fault("an edit inside a batch sent a notification");
  }
  // Positions come from the order before the edit, so a removed node can still be placed.
  const auto position = [&order](int32_t handle) {
    for (std::size_t i = 0; i < order.size(); ++i) {
      if (order[i].handle == handle) return static_cast<int>(i);
    }
    return -1;
  };
  const int edited_at = position(edited);
  std::set<int32_t> invalidated;
  for (const auto& [handle, status] : m_harness.notices()) {
    const std::string node = "node " + std::to_string(handle);
    if (status != Status::NODE_INVALID) {
      m_harness.fault("an edit sent a compute notification for " + node);
      continue;
    }
    invalidated.insert(handle);
    const int at = position(handle);
    if (at < 0) {
      m_harness.fault("NODE_INVALID for " + node + ", which is not in the document");
    } else if (edited_at < 0 || at <= edited_at) {
      m_harness.fault("NODE_INVALID for " + node + ", at or before the edited node");
    }
  }
  // Inside a batch Ready would send the held notices (check_release instead).
  if (failed || m_batch_depth > 0) return;
  for (const auto& [handle, was] : before) {
    // Skipped: the edited node, nodes that had no ready result before and nodes no longer in the
    // model.
    if (handle == edited || was == nullptr || m_model.index_of(handle) < 0) continue;
    const DictionaryRef now = m_dm->Ready(handle);
    const std::string node = "node " + std::to_string(handle);
    if (invalidated.count(handle) != 0 && now != nullptr) {
      m_harness.fault(node + " was reported invalid but is still ready");
    } else if (invalidated.count(handle) == 0 && now != was) {
      m_harness.fault(node + " lost or changed its result without NODE_INVALID");
    }
  }
}

// After a query: it invalidated nothing and ran no action it did not need:
// none after the node asked for, none whose result was ready, and no lazy
// node that neither the node asked for nor an eager node before it reads.
void Driver::check_query(int32_t handle, const Snapshot& before) {
  for (const auto& notice : m_harness.notices()) {
    // Inside a batch a read first sends the held notices (check_read_in_batch).
    if (notice.second == Status::NODE_INVALID && m_batch_depth == 0) {
      m_harness.fault("a query sent NODE_INVALID");
    }
  }
  if (m_harness.ran().empty()) return;
  const int index = m_model.index_of(handle);
  if (index < 0) {
    m_harness.fault("a query of a handle that names no node ran actions");
    return;
  }
  const std::vector<Cell>& cells = m_model.cells();
  // The node asked for and every eager node before it are roots; the closure over the results they
  // read is the set of lazy nodes a query may run. Example: lazy 0, eager 1 reading 0, lazy 2
  // asked: roots {2, 1} reach 0.
  std::vector<std::size_t> roots{static_cast<std::size_t>(index)};
  for (int i = 0; i < index; ++i) {
    if (!cells[i].lazy) roots.push_back(static_cast<std::size_t>(i));
  }
  const std::set<std::size_t> needed = Closure(roots, m_model.evaluate());
  for (const auto& [ran, step] : m_harness.ran()) {
    const int at = m_model.index_of(ran);
    const std::string node = "node " + std::to_string(ran);
    if (at < 0 || at > index) {
      m_harness.fault(node + " ran, which comes after the node asked for");
    } else if (auto it = before.find(ran); it != before.end() && it->second != nullptr) {
      m_harness.fault(node + " ran although its result was ready");
    } else if (cells[at].lazy && at != index && needed.count(at) == 0) {
      m_harness.fault("lazy " + node + " ran although nothing asked for it");
    }
  }
}

void Driver::check_result(const DictionaryRef& result, const NodeValue& expected, int32_t handle) {
  const std::string node = "node " + std::to_string(handle);
  switch (expected.kind) {
    case NodeValue::kNoAction:
      if (result != nullptr) m_harness.fault(node + " has no action but has a result");
      return;
    case NodeValue::kError:
      if (result != nullptr) m_harness.fault(node + " has a result; its evaluation should fail");
      return;
    case NodeValue::kValues:
      if (result == nullptr) {
        m_harness.fault(node + " has no result");
      } else if (!Equal(*result, expected.values)) {
        m_harness.fault(node + " has " + Describe(*result) + ", expected " +
                        Describe(expected.values));
      }
      return;
  }
}

void Driver::get_all_values(int32_t handle) {
  ++m_operations;
  const std::string what =
      "op " + std::to_string(m_operations) + " GetAllValues(" + std::to_string(handle) + ")";
  begin(what);
  const Snapshot before = ready_snapshot();
  DictionaryRef result;
  const Outcome outcome = run([&] { result = m_dm->GetAllValues(handle); });
  // Checked before settle_query_injection, which clears the fired flag these checks need.
  check_read_in_batch(m_model.index_of(handle) >= 0, m_harness.plan().fired());
  check_ready_notices(before, m_harness.plan().fired());
  settle_query_injection(outcome);
  check_query(handle, before);
  const int index = m_model.index_of(handle);
  const std::vector<NodeValue> values = m_model.evaluate();
  if (index < 0) {
    if (outcome != Outcome::kOk || result != nullptr) {
      m_harness.fault("GetAllValues of a handle that names no node gave something");
    }
  } else if (outcome == Outcome::kOther) {
    if (!may_fail_through(index, values)) m_harness.fault("unexpected failure: " + m_last_error);
  } else if (outcome == Outcome::kOk) {
    // A stale result skips the value comparison, but it must still be the node's ready result.
    if (!stale(index)) check_result(result, values[index], handle);
    if (m_dm->Ready(handle) != result) {
      m_harness.fault("the result GetAllValues returned is not the node's ready result");
    }
    // Asking again changes nothing and runs nothing.
    m_harness.begin(what + " again");
    DictionaryRef again;
    const Outcome repeated = run([&] { again = m_dm->GetAllValues(handle); });
    if (repeated != Outcome::kOk || again != result || !m_harness.ran().empty() ||
        !m_harness.notices().empty()) {
      m_harness.fault("asking again recomputed, notified or changed the result");
    }
  }
  check_state();
}

void Driver::get_value(int32_t handle, const Name& name) {
  ++m_operations;
  begin("op " + std::to_string(m_operations) + " GetValue(" + std::to_string(handle) + ", " +
        Text(name) + ")");
  const Snapshot before = ready_snapshot();
  ObjectRef value;
  const Outcome outcome = run([&] { value = m_dm->GetValue(handle, name); });
  check_read_in_batch(m_model.index_of(handle) >= 0, m_harness.plan().fired());
  check_ready_notices(before, m_harness.plan().fired());
  settle_query_injection(outcome);
  check_query(handle, before);
  const int index = m_model.index_of(handle);
  const std::vector<NodeValue> values = m_model.evaluate();
  if (index < 0) {
    if (outcome != Outcome::kOk || value != nullptr) {
      m_harness.fault("GetValue of a handle that names no node gave something");
    }
  } else if (outcome == Outcome::kOther) {
    if (!may_fail_through(index, values)) m_harness.fault("unexpected failure: " + m_last_error);
  } else if (outcome == Outcome::kOk && !stale(index)) {
    const NodeValue& expected = values[index];
    auto it = expected.values.find(name);
    // A name missing from the expected values must read as none; a node whose evaluation fails
    // never matches.
    const bool match = expected.kind != NodeValue::kError &&
                       (it == expected.values.end() ? value == nullptr : Read(value) == it->second);
    if (!match) m_harness.fault("wrong value");
  }
  check_state();
}

void Driver::get_value_at(int32_t handle, const Name& name) {
  ++m_operations;
  begin("op " + std::to_string(m_operations) + " GetValueAt(" + std::to_string(handle) + ", " +
        Text(name) + ")");
  DictionaryRef result;
  // Inside a batch it sends the held notices first, and one may fail.
  const Outcome outcome = run([&] { result = m_dm->GetValueAt(handle, name); });
  // The fired flag is taken before settle_query_injection clears it.
  const bool failed = m_harness.plan().fired();
  settle_query_injection(outcome);
  const int index = m_model.index_of(handle);
  check_read_in_batch(index >= 0, failed);
  DictionaryRef expected;
  if (index >= 0 && !failed) {
    // The expected answer is the ready result of the nearest definer of the name at or before the
    // node, or none when there is no definer.
    const int definer = m_model.definer_at_or_before(static_cast<std::size_t>(index), name);
    if (definer >= 0) expected = m_dm->Ready(m_model.cells()[definer].handle);
  }
  if (!failed && result != expected) {
    m_harness.fault("not the ready result of the node whose name is seen");
  }
  if (!m_harness.ran().empty() || (m_batch_depth == 0 && !m_harness.notices().empty())) {
    m_harness.fault("GetValueAt computed or notified");
  }
  check_state();
}

void Driver::is_bound_at(int32_t handle, const Name& name) {
  ++m_operations;
  begin("op " + std::to_string(m_operations) + " IsBoundAt(" + std::to_string(handle) + ", " +
        Text(name) + ")");
  const int index = m_model.index_of(handle);
  const bool bound =
      index >= 0 && m_model.definer_at_or_before(static_cast<std::size_t>(index), name) >= 0;
  // IsBoundAt answers 1 or 0.
  if (m_dm->IsBoundAt(handle, name) != (bound ? 1 : 0)) m_harness.fault("wrong answer");
  if (!m_harness.notices().empty()) m_harness.fault("IsBoundAt notified");
  check_state();
}

void Driver::ready(int32_t handle) {
  ++m_operations;
  begin("op " + std::to_string(m_operations) + " Ready(" + std::to_string(handle) + ")");
  DictionaryRef result;
  const Outcome outcome = run([&] { result = m_dm->Ready(handle); });
  const bool failed = m_harness.plan().fired();
  settle_query_injection(outcome);
  check_read_in_batch(m_model.index_of(handle) >= 0, failed);
  if (m_model.index_of(handle) < 0 && result != nullptr) {
    m_harness.fault("Ready of a handle that names no node gave a result");
  }
  if (!m_harness.ran().empty() || (m_batch_depth == 0 && !m_harness.notices().empty())) {
    m_harness.fault("Ready computed or notified");
  }
  check_state();  // compares every ready result with the model
}

void Driver::set_deps(bool enabled) {
  ++m_operations;
  begin("op " + std::to_string(m_operations) + (enabled ? " EnableDeps" : " DisableDeps"));
  // The switch itself is not checked; later edits note the stale region while dependencies are
  // off.
  enabled ? m_dm->EnableDeps() : m_dm->DisableDeps();
  m_deps_enabled = enabled;
}

void Driver::resync() {
  ++m_operations;
  begin("op " + std::to_string(m_operations) + " EnableDeps and ClearChain(h, 0) of all");
  m_dm->EnableDeps();
  m_deps_enabled = true;
  bool failed = false;
  for (const Cell& cell : m_model.cells()) {
    // A failed ClearChain leaves that node's recorded reads unknown, and its cell still starts a
    // new epoch.
    const bool cleared = !settle_injection(run([&] { m_dm->ClearChain(cell.handle, 0); }));
    failed = !cleared || failed;
    m_recorded.clear(cell.handle, cell.spec, 0);
    if (!cleared) m_recorded.settle(cell.handle, cell.spec, false, true);
    m_harness.plan().clear_fired();
    m_harness.next_epoch(cell.handle);
  }
  // The stale region is dropped only when every ClearChain succeeded.
  if (!failed) m_stale = Stale::kNone;  // a refused ClearChain may leave a stale result
  if (!m_harness.ran().empty()) m_harness.fault("ClearChain ran an action");
  check_state();
}

void Driver::arm_failure(int64_t n) {
  ++m_operations;
  begin("op " + std::to_string(m_operations) + " fail callback " + std::to_string(n) + " from now");
  // Without injected failures enabled the step is only traced.
  if (m_options.inject_failures) m_harness.plan().arm(n);
}

void Driver::switch_notify() {
  ++m_operations;
  begin("op " + std::to_string(m_operations) + " RegisterNotify");
  m_function_notify = !m_function_notify;
  register_notify();
}

void Driver::sweep() {
  std::vector<int32_t> handles;
  for (const Cell& cell : m_model.cells()) handles.push_back(cell.handle);
  // The handles are copied first so the loop does not walk the model's cells while queries run.
  for (int32_t handle : handles) get_all_values(handle);
}

// Between operations: no bracket open, the document in the model's order,
// every ready result the model's, and each action held by as many links as
// it should be.
void Driver::check_state() {
  for (int32_t open : m_harness.open_brackets()) {
    m_harness.fault("the compute bracket of node " + std::to_string(open) + " stayed open");
  }
  const std::vector<Cell>& cells = m_model.cells();
  const ListRef handles = m_dm->GetHandles();
  // An element that is not a boxed handle counts as out of order.
  bool same_order = handles->Count() == cells.size();
  for (std::size_t i = 0; same_order && i < cells.size(); ++i) {
    const auto* handle = dynamic_cast<const Box<int32_t>*>((*handles)[i].get());
    same_order = handle != nullptr && handle->Value() == cells[i].handle;
  }
  if (!same_order) m_harness.fault("GetHandles differs from the document order");
  // GetLastHandle is 0 for an empty document.
  if (m_dm->GetLastHandle() != (cells.empty() ? 0 : cells.back().handle)) {
    m_harness.fault("wrong GetLastHandle");
  }
  // Ready would release held notices, so the comparison with the model waits until none are held.
  if (!notices_held()) {
    settle_recorded_reads(m_model.evaluate());
    // Every few operations: each check asks about every node and name.
    if (++m_checks_since_queries == kQueriesEvery) {
      m_checks_since_queries = 0;
      check_queries();
    }
  }
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (cells[i].spec == nullptr) continue;
    auto head = m_heads.find(cells[i].handle);
    // A head must be held by exactly one link; each successor it hands out again by at most one.
    if (head == m_heads.end() || head->second->links() != 1) {
      m_harness.fault("the action of node " + std::to_string(cells[i].handle) +
                      " is not held by exactly one link");
      continue;
    }
    for (const TestAction* next = head->second->shared_next(); next; next = next->shared_next()) {
      if (next->links() < 0 || next->links() > 1) {
        m_harness.fault("a successor action is held by " + std::to_string(next->links()) +
                        " links");
      }
    }
  }
}

// Compares every ready result with the model and notes what each node has
// recorded since; Ready would send held notices, so not inside a batch then.
void Driver::settle_recorded_reads(const std::vector<NodeValue>& values) {
  const std::set<int32_t> touched = m_harness.take_touched();
  // Any failure counted since the last settle makes every node's recorded reads uncertain, as does
  // a node the harness saw touched.
  const bool failures = m_harness.plan().failures() != m_failures_settled;
  m_failures_settled = m_harness.plan().failures();
  const std::vector<Cell>& cells = m_model.cells();
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const DictionaryRef result = m_dm->Ready(cells[i].handle);
    if (result != nullptr && !stale(static_cast<int>(i))) {
      check_result(result, values[i], cells[i].handle);
    }
    m_recorded.settle(cells[i].handle, cells[i].spec, result != nullptr,
                      failures || touched.count(cells[i].handle) != 0);
  }
}

void Driver::finish() {
  ++m_operations;
  begin("op " + std::to_string(m_operations) + " Unload");
  const Outcome outcome = run([&] { m_dm->Unload(); });
  if (outcome == Outcome::kOther) m_harness.fault("Unload failed: " + m_last_error);
  // Unload must succeed; an injected failure is still settled so its flag does not carry over.
  settle_injection(outcome);
  m_harness.plan().clear_fired();
  if (!m_harness.ran().empty() || !m_harness.notices().empty()) {
    m_harness.fault("Unload ran an action or sent a notification");
  }
  // Each remaining head is checked for leftover links before the map releases them.
  for (const auto& entry : m_heads) retire(entry.second);
  m_heads.clear();  // the actions go, checking their own counts
  if (m_dm->GetHandles()->Count() != 0) m_harness.fault("nodes left after Unload");
  for (const Name& name : NamePool()) {
    if (!m_dm->GetDefiners(name).empty()) m_harness.fault("definers left after Unload");
  }
  for (const Cell& cell : m_model.cells()) {
    if (!m_dm->GetPrecedents(cell.handle).empty() || !m_dm->GetDependents(cell.handle).empty()) {
      m_harness.fault("dependencies left after Unload");
    }
  }
  // Successors made afresh on each run must all be gone once the document is unloaded.
  if (m_harness.fresh_alive() != 0) {
    m_harness.fault(std::to_string(m_harness.fresh_alive()) +
                    " successor actions outlived the document");
  }
}

}  // namespace depman::model
