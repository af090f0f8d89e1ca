#include "document.hpp"

#include <limits>
#include <stdexcept>
#include <string>

namespace depman {
namespace {

// Runs `edit`; whether it succeeds or fails half way, `node` needs evaluating
// afterwards, so the evaluation frontier moves to it. A failed edit may also
// leave a chain that needs work where the engine does not look for one (an
// Update whose old action cannot tell its names still sets the lazy flag),
// so the node is marked as needing work: for a node that does not, that
// costs one visit.
template <class Edit>
void EditAndMarkForEvaluation(DepManager& engine, Position* node, Edit&& edit) {
  try {
    edit();
  } catch (...) {
    engine.needs_eval(node);
    engine.mark_stale(node);
    throw;
  }
  engine.needs_eval(node);
}

}  // namespace

Document::Document(const NotifyRef& notify) : m_notify(notify) {}

Document::~Document() { static_cast<void>(withdraw_all()); }

int32_t Document::issue_handle() {
  if (m_max_handle == std::numeric_limits<int32_t>::max()) {
    throw std::overflow_error("depman: no handle is left to issue");
  }
  return ++m_max_handle;
}

Position* Document::insert(Position* where, Side side, int32_t handle, const ActionRef& a,
                           bool lazy) {
  if (find(handle) != nullptr) {
    // Giving it to a second node would leave the first one in the document,
    // defining names, but out of the host's reach.
    throw std::invalid_argument("depman: handle " + std::to_string(handle) +
                                " names a node already");
  }
  auto* node = new (m_dm) Position(&m_dm, m_notify, handle);
  if (side == Side::kAfter) {
    node->insert_after(&m_nodes, where);
  } else {
    node->insert_before(&m_nodes, where);
  }
  // The list owns the node from here on.
  if (handle > m_max_handle) m_max_handle = handle;
  m_node_to_pos.set(handle, node);
  update(node, a, lazy);
  return node;
}

void Document::update(Position* node, const ActionRef& a, bool lazy) {
  node->set_lazy(lazy);
  EditAndMarkForEvaluation(m_dm, node, [&] { node->update(a, m_deps_enabled); });
}

void Document::remove(Position* node) {
  const std::exception_ptr failure = node->withdraw(m_deps_enabled);
  m_dm.on_remove(node);
  m_node_to_pos.unset(node->handle(), node);
  delete node;  // unlinks itself
  if (failure) std::rethrow_exception(failure);
}

void Document::clear_chain(Position* node, int32_t depth) {
  EditAndMarkForEvaluation(m_dm, node, [&] { node->clear_and_invalidate(depth, m_deps_enabled); });
}

std::exception_ptr Document::withdraw_all() noexcept {
  // A host failure on the way does not stop the withdrawal: every action goes
  // regardless, and the first failure is reported at the end.
  std::exception_ptr failure;
  for (Position* p = first(); p != nullptr; p = p->next()) {
    try {
      if (std::exception_ptr later = p->withdraw(false); later && !failure) failure = later;
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  return failure;
}

const DictionaryRef* Document::evaluate(Position* node) {
  m_dm.eval_to(node);
  return node->eval_lent(true);
}

DictionaryRef Document::ready_definer_result(Position* node, std::wstring_view name) {
  return m_dm.resolve(name, node, ResolveMode::AT_OR_BEFORE, false);
}

bool Document::is_bound(Position* node, std::wstring_view name) const {
  return m_dm.is_bound(name, node, ResolveMode::AT_OR_BEFORE) != 0;
}

}  // namespace depman
