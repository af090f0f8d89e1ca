#include "node.hpp"

#include <exception>
#include <new>
#include <utility>

#include "action_chain.hpp"
#include "dep_manager.hpp"

namespace depman {

PositionBase::~PositionBase() = default;

PositionBase::PositionBase() = default;
// A node normally has no chain left here (its owner withdrew it), unless the
// withdrawal failed; the chain goes now, before the list part is gone. The
// registry's list of nodes that may need work lets go of the node last.
Position::~Position() {
  destroy_chain();
  manager()->forget(this);
}

void* Position::operator new(std::size_t size, DepManager& d) {
  return d.node_pool().allocate(size);
}

void Position::operator delete(void* block, DepManager& d) noexcept {
  d.node_pool().deallocate(block);
}

void Position::operator delete(Position* node, std::destroying_delete_t) noexcept {
  DestroyInPool(node->manager()->node_pool(), node);
}

void PositionBase::destroy_chain() noexcept {
  if (m_chain != nullptr) manager()->mark_fresh(self());
  m_chain.reset();
}

void PositionBase::initialize(DepManager* d, const NotifyRef& n, int32_t h) {
  m_manager = d;
  m_notify = &n;
  m_handle = h;
  m_chain.reset();
  m_compute_depth = 0;
  m_lazy = false;
}

namespace {

// Runs `step`; keeps its failure in `failure` (the first one wins) so that
// the steps after it still run and leave the node consistent.
template <class Step>
void Attempt(std::exception_ptr& failure, Step&& step) {
  try {
    step();
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
}

}  // namespace

// The registrations always follow the chain, even when a host callback fails
// half way (an invalidation notice, an action's Release): the first such
// failure is rethrown once the node is consistent again.
void PositionBase::update(const ActionRef& a, bool bInvalidate) {
  std::exception_ptr failure = withdraw(bInvalidate);
  if (a != nullptr) install(a, bInvalidate, failure);
  if (failure) std::rethrow_exception(failure);
}

std::exception_ptr PositionBase::withdraw(bool bInvalidate) {
  if (m_chain == nullptr) return nullptr;
  ListRef old_defs = m_chain->GetDefs();  // if this fails, nothing has changed
  std::exception_ptr failure;
  Attempt(failure, [&] { registerDefs(old_defs, false, bInvalidate); });
  manager()->mark_fresh(self());
  Attempt(failure, [&] { ActionChain::dispose(std::move(m_chain)); });
  return failure;
}

void PositionBase::install(const ActionRef& a, bool bInvalidate, std::exception_ptr& failure) {
  m_chain.reset(new (*manager()) ActionChain(self(), a));
  manager()->mark_stale(self());
  ListRef defs;
  try {
    defs = m_chain->GetDefs();
  } catch (...) {
    // Names unknown: the node cannot keep the action.
    if (!failure) failure = std::current_exception();
    manager()->mark_fresh(self());
    Attempt(failure, [&] { ActionChain::dispose(std::move(m_chain)); });
    return;
  }
  Attempt(failure, [&] { registerDefs(defs, true, bInvalidate); });
}

// The node withdraws exactly the entries it registered (the definitions in
// effect), not what its action reports now. An entry that nobody reads has
// nothing to invalidate and may be freed by the withdrawal, so only the
// others are kept for the walk.
void PositionBase::registerDefs(const ListRef& defs, bool bRegister, bool bInvalidate) {
  InlineVector<NameEntry*, 1> changed;
  for (NameEntry* entry : m_registered) {
    if (!entry->dependents.empty()) changed.push_back(entry);
    manager()->remove_def(entry, self());
  }
  m_registered.clear();
  if (bRegister && defs != nullptr) {
    for (const ObjectRef& item : *defs) {
      const auto* name = dynamic_cast<const String*>(item.get());
      if (name == nullptr) continue;  // not a name: nothing to register
      // None when the list names it twice.
      if (NameEntry* added = manager()->add_def(name->Value(), self())) {
        m_registered.push_back(added);
        changed.push_back(added);
      }
    }
  }
  if (bInvalidate && !changed.empty()) manager()->invalidate_registered(changed, self());
}

void PositionBase::clear_and_invalidate(int32_t depth, bool bInvalidate) {
  // The names are read first: if that fails, nothing has changed.
  const ListRef defs = bInvalidate ? GetDefs() : nullptr;
  std::exception_ptr failure;
  bool cleared = true;  // a clearing that fails half way has dropped something
  try {
    cleared = clear(depth);
  } catch (...) {
    failure = std::current_exception();
  }
  if (cleared && defs != nullptr)
    Attempt(failure, [&] { manager()->invalidateChains(*defs, self()); });
  if (failure) std::rethrow_exception(failure);
}

DictionaryRef PositionBase::ready() const { return m_chain ? m_chain->ready() : nullptr; }

const DictionaryRef* PositionBase::ready_lent() const noexcept {
  return m_chain ? m_chain->ready_lent() : nullptr;
}

DictionaryRef PositionBase::eval(bool force) {
  const DictionaryRef* result = eval_lent(force);
  return result != nullptr ? *result : nullptr;
}

const DictionaryRef* PositionBase::eval_lent(bool force) {
  if (m_chain == nullptr) return nullptr;
  if (!force && m_lazy) return m_chain->ready_lent();
  const DictionaryRef& result = m_chain->eval();
  manager()->mark_fresh(self());
  return &result;
}

bool PositionBase::clear(int32_t depth) {
  if (m_chain == nullptr) return false;
  manager()->mark_stale(self());
  return m_chain->clear(depth);
}

ListRef PositionBase::GetDefs() const { return m_chain ? m_chain->GetDefs() : nullptr; }

std::string PositionBase::ToStrng() const { return m_chain ? m_chain->ToStrng() : std::string(); }

void PositionBase::send(Status s) const {
  if (m_notify != nullptr && *m_notify != nullptr) {
    (*m_notify)->Invoke(m_handle, s);
  }
}

void PositionBase::StartCompute() {
  // Notify before counting: if the callback fails, the bracket never opened.
  if (m_compute_depth == 0) send(Status::NODE_COMPUTING);
  ++m_compute_depth;
}

void PositionBase::EndCompute() {
  // Count before notifying: a failing callback leaves the depth balanced.
  --m_compute_depth;
  if (m_compute_depth == 0) send(Status::NODE_NOT_COMPUTING);
}

compute_loc::compute_loc(Position* r) : m_pos(r) { m_pos->StartCompute(); }

void compute_loc::close() {
  Position* pos = std::exchange(m_pos, nullptr);  // closed even if the notice fails
  pos->EndCompute();
}

compute_loc::~compute_loc() {
  if (m_pos == nullptr) return;
  // The computation failed: its own error is the one to report.
  try {
    m_pos->EndCompute();
  } catch (...) {
  }
}

}  // namespace depman
