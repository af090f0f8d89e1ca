// Depman: the host's side of a document. Translates handles to nodes, guards
// against edits from inside callbacks and relays notifications; the edits
// themselves are the Document's.
#include <stdexcept>
#include <string>
#include <utility>

#include "depman/depman.hpp"
#include "document.hpp"
#include "dot_graph.hpp"
#include "dump.hpp"
#include "function_notify.hpp"
#include "queries.hpp"

namespace depman {

// Marks the facade busy while it may call host code (actions, notification
// targets). An edit refuses to start after Unload, or while the facade is
// busy: a host callback that edited the document would pull nodes, chains or
// registry entries from under the operation that called it.
class Depman::EditScope {
 public:
  // A batch bracket is refused from a callback, like an edit, but accepted
  // after Unload, where it does nothing.
  enum Kind { kQuery, kEdit, kBatch };

  EditScope(Depman& owner, Kind kind, const char* operation) : m_owner(owner) {
    if (kind == kEdit && owner.m_doc == nullptr) {
      throw std::logic_error(std::string("depman: ") + operation + " after Unload");
    }
    if (kind != kQuery && owner.m_busy > 0) {
      throw std::logic_error(std::string("depman: ") + operation +
                             " from a callback of another depman operation");
    }
    ++m_owner.m_busy;
  }
  EditScope(const EditScope&) = delete;
  EditScope& operator=(const EditScope&) = delete;
  ~EditScope() {
    // Targets replaced from inside a notice are let go once no call is running.
    if (--m_owner.m_busy == 0) m_owner.m_retired_notify.clear();
  }

 private:
  Depman& m_owner;
};

Depman::Depman() : m_doc(std::make_unique<Document>(m_notify_outer)) {}

Depman::~Depman() {
  try {
    m_notify_outer.reset();  // a document going away notifies nobody
    Unload();
  } catch (...) {
    // Everything is freed regardless; a destructor has nobody to report to.
  }
}

Position* Depman::GetPosition(int32_t h) const {
  return m_doc != nullptr ? m_doc->find(h) : nullptr;
}

void Depman::RegisterNotify(const Engine::FunctionRef& f) {
  if (f == nullptr) {
    RegisterNotify(NotifyRef());
    return;
  }
  auto adapter = std::make_shared<FNotify>(f);
  RegisterNotify(
      std::make_shared<Notify>([adapter](int32_t h, Status s) { adapter->Invoke(h, s); }));
}

// A target replaced while a call is running may be the one sending a notice
// right now: it is kept until the call ends.
void Depman::RegisterNotify(const NotifyRef& n) {
  NotifyRef old = std::exchange(m_notify_outer, n);
  if (m_busy > 0 && old != nullptr) m_retired_notify.push_back(std::move(old));
}

void Depman::AddAfter(int32_t h, const ActionRef& a, int32_t newhandle, int32_t lazy) {
  EditScope scope(*this, EditScope::kEdit, "AddAfter");
  m_doc->insert(GetPosition(h), Document::Side::kAfter, newhandle, a, lazy != 0);
}

int32_t Depman::AddAfter(int32_t h, const ActionRef& a, int32_t lazy) {
  EditScope scope(*this, EditScope::kEdit, "AddAfter");
  const int32_t newhandle = m_doc->issue_handle();
  m_doc->insert(GetPosition(h), Document::Side::kAfter, newhandle, a, lazy != 0);
  return newhandle;
}

void Depman::AddBefore(int32_t h, const ActionRef& a, int32_t newhandle, int32_t lazy) {
  EditScope scope(*this, EditScope::kEdit, "AddBefore");
  m_doc->insert(GetPosition(h), Document::Side::kBefore, newhandle, a, lazy != 0);
}

int32_t Depman::AddBefore(int32_t h, const ActionRef& a, int32_t lazy) {
  EditScope scope(*this, EditScope::kEdit, "AddBefore");
  const int32_t newhandle = m_doc->issue_handle();
  m_doc->insert(GetPosition(h), Document::Side::kBefore, newhandle, a, lazy != 0);
  return newhandle;
}

void Depman::Remove(int32_t h) {
  if (m_doc == nullptr) return;  // after Unload no handle names a node
  EditScope scope(*this, EditScope::kEdit, "Remove");
  if (Position* node = GetPosition(h)) m_doc->remove(node);
}

void Depman::Update(int32_t h, const ActionRef& a, int32_t lazy) {
  EditScope scope(*this, EditScope::kEdit, "Update");
  if (Position* node = GetPosition(h)) m_doc->update(node, a, lazy != 0);
}

ObjectRef Depman::GetValue(int32_t h, std::wstring_view name) {
  const DictionaryRef* values = Evaluate(h);
  return values != nullptr && *values != nullptr ? (*values)->Get(name) : nullptr;
}

DictionaryRef Depman::GetValueAt(int32_t h, std::wstring_view name) {
  Position* node = GetPosition(h);
  if (node == nullptr) return nullptr;
  ReleaseHeldNotices();
  return m_doc->ready_definer_result(node, name);
}

int32_t Depman::IsBoundAt(int32_t h, std::wstring_view name) {
  Position* node = GetPosition(h);
  return node != nullptr && m_doc->is_bound(node, name) ? 1 : 0;
}

DictionaryRef Depman::GetAllValues(int32_t h) {
  const DictionaryRef* values = Evaluate(h);
  return values != nullptr ? *values : nullptr;
}

const DictionaryRef* Depman::Evaluate(int32_t h) {
  Position* node = GetPosition(h);
  if (node == nullptr) return nullptr;
  EditScope scope(*this, EditScope::kQuery, "GetAllValues");
  ReleaseHeldNotices();
  return m_doc->evaluate(node);
}

void Depman::EvaluateAll() {
  if (m_doc == nullptr) return;
  EditScope scope(*this, EditScope::kQuery, "EvaluateAll");
  ReleaseHeldNotices();
  m_doc->evaluate_all();
}

void Depman::ReleaseHeldNotices() {
  if (m_batch_depth == 0 || m_doc == nullptr) return;
  EditScope scope(*this, EditScope::kQuery, "a read inside a batch");
  m_doc->release_notices();
}

void Depman::BeginBatch() {
  EditScope scope(*this, EditScope::kBatch, "BeginBatch");
  if (++m_batch_depth == 1 && m_doc != nullptr) m_doc->hold_notices(true);
}

void Depman::EndBatch() {
  EditScope scope(*this, EditScope::kBatch, "EndBatch");
  if (m_batch_depth == 0) throw std::logic_error("depman: EndBatch without an open batch");
  if (--m_batch_depth > 0 || m_doc == nullptr) return;
  m_doc->hold_notices(false);
  m_doc->release_notices();
}

Batch::~Batch() {
  try {
    m_doc.EndBatch();
  } catch (...) {
    // A destructor has nobody to report to; EndBatch reports to its caller.
  }
}

void Depman::SetChangeTest(ChangeTest test) {
  if (test != ChangeTest::STRINGS && test != ChangeTest::VALUES) {
    throw std::invalid_argument("depman: SetChangeTest with an unknown ChangeTest " +
                                std::to_string(static_cast<int32_t>(test)));
  }
  m_change_test = test;
  if (m_doc != nullptr) m_doc->engine().set_change_test(test);
}

ChangeTest Depman::GetChangeTest() const { return m_change_test; }

void Depman::SetReadyNotices(bool on) {
  if (m_doc != nullptr) m_doc->engine().set_ready_notices(on);
}

DictionaryRef Depman::Ready(int32_t h) {
  Position* node = GetPosition(h);
  if (node == nullptr) return nullptr;
  ReleaseHeldNotices();
  return node->ready();
}

ListRef Depman::GetHandles() {
  if (m_doc == nullptr) return std::make_shared<List>();
  auto handles = std::make_shared<List>(static_cast<std::size_t>(m_doc->size()));
  for (Position* p = m_doc->first(); p != nullptr; p = p->next()) {
    handles->Append(std::make_shared<Box<int32_t>>(p->handle()));
  }
  return handles;
}

int32_t Depman::GetLastHandle() {
  Position* last = m_doc != nullptr ? m_doc->last() : nullptr;
  return last != nullptr ? last->handle() : 0;
}

bool Depman::Contains(int32_t h) const { return GetPosition(h) != nullptr; }

void Depman::ClearChain(int32_t h, int32_t depth) {
  if (m_doc == nullptr) return;
  EditScope scope(*this, EditScope::kEdit, "ClearChain");
  if (Position* node = GetPosition(h)) m_doc->clear_chain(node, depth);
}

void Depman::Unload() {
  if (m_doc == nullptr) return;
  EditScope scope(*this, EditScope::kEdit, "Unload");
  m_batch_depth = 0;
  // Every action goes, and the nodes with them, whatever fails on the way.
  const std::exception_ptr failure = m_doc->withdraw_all();
  m_doc.reset();
  if (failure) std::rethrow_exception(failure);
}

void Depman::DisableDeps() {
  if (m_doc != nullptr) m_doc->set_invalidation(false);
}

void Depman::EnableDeps() {
  if (m_doc != nullptr) m_doc->set_invalidation(true);
}

void Depman::DumpNodes(std::wstring_view filename) {
  EditScope scope(*this, EditScope::kQuery, "DumpNodes");
  // The whole text is built first, so a failing action text writes nothing.
  AppendToFile(filename, NodeDump(m_doc != nullptr ? m_doc->first() : nullptr));
}

std::vector<Precedent> Depman::GetPrecedents(int32_t h) {
  const Position* node = GetPosition(h);
  if (node == nullptr) return {};
  ReleaseHeldNotices();
  return PrecedentsOf(*node);
}

std::vector<Dependent> Depman::GetDependents(int32_t h) {
  const Position* node = GetPosition(h);
  if (node == nullptr) return {};
  ReleaseHeldNotices();
  return DependentsOf(*node);
}

std::vector<int32_t> Depman::GetDefiners(std::wstring_view name) {
  if (m_doc == nullptr) return {};
  ReleaseHeldNotices();
  return DefinersOf(m_doc->engine(), name);
}

std::string Depman::DotGraph() {
  EditScope scope(*this, EditScope::kQuery, "DotGraph");  // the actions are asked for their texts
  ReleaseHeldNotices();
  return ::depman::DotGraph(m_doc != nullptr ? m_doc->first() : nullptr);
}

Stats Depman::GetStats() const noexcept {
  return m_doc != nullptr ? m_doc->engine().stats() : Stats();
}

void Depman::ResetStats() noexcept {
  if (m_doc != nullptr) m_doc->engine().stats() = Stats();
}

}  // namespace depman
