// A document: the nodes in document order, the dependency engine that keeps
// their results, and the index from host handle to node. Each edit is a fixed
// sequence of calls on the node and the engine; the host-facing layer
// (Depman) only translates handles and guards against re-entrant edits.
//
// Error policy: an edit whose host code fails (an action's GetDefs, Release
// or Invoke, a notification) finishes every step that keeps the document
// consistent, then rethrows the first failure. An edit that cannot start (the
// names of an action cannot be read) changes nothing.
#pragma once

#include <cstdint>
#include <exception>
#include <string_view>

#include "dep_manager.hpp"
#include "depman/contracts.hpp"
#include "handles.hpp"
#include "node.hpp"

namespace depman {

class Document {
 public:
  enum class Side { kAfter, kBefore };

  // An empty document whose nodes notify whatever target `notify` holds at
  // the time; `notify` must outlive the document.
  explicit Document(const NotifyRef& notify);
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;
  // Withdraws every action like withdraw_all(), dropping any failure, then
  // frees the nodes.
  ~Document();

  // The node named by `handle`, or none.
  Position* find(int32_t handle) const { return m_node_to_pos.find(handle); }
  // A handle above every handle used so far; throws std::overflow_error when
  // none is left.
  int32_t issue_handle();

  // Adds a node named `handle` with action `a` beside `where` (with none:
  // after the first node, or at the front). Throws std::invalid_argument,
  // creating nothing, when `handle` names a node already.
  Position* insert(Position* where, Side side, int32_t handle, const ActionRef& a, bool lazy);
  // Replaces the node's action (none for none) and lazy flag.
  void update(Position* node, const ActionRef& a, bool lazy);
  // Withdraws the node's names and deletes it. When its names cannot be read
  // the node stays and the failure is thrown.
  void remove(Position* node);
  // Drops the node's chain from link `depth` on, invalidating the readers of
  // its names.
  void clear_chain(Position* node, int32_t depth);
  // Withdraws every node's action without invalidating anything; the first
  // failure of a Release, once every action is gone.
  std::exception_ptr withdraw_all() noexcept;

  // Brings every non-lazy node up to date, in document order, and leaves no
  // frontier.
  void evaluate_all() { m_dm.eval_all(first()); }
  // Brings every node through `node` up to date and evaluates `node`, even
  // if lazy. Its result, lent where the node keeps it, or none.
  const DictionaryRef* evaluate(Position* node);
  // The ready result of the definer of `name` that `node` sees (its own
  // definition included); computes nothing.
  DictionaryRef ready_definer_result(Position* node, std::wstring_view name);
  // Whether `node` sees a definition of `name`, its own included.
  bool is_bound(Position* node, std::wstring_view name) const;

  // Whether edits invalidate the dependents of the names they change.
  void set_invalidation(bool on) noexcept {
    // Edits made with it off walk nothing, so a held stretch of walks does
    // not go on across them (see InvalidationWalk::walk_number).
    if (on != m_deps_enabled) m_dm.end_walk_stretch();
    m_deps_enabled = on;
  }
  // While on, the NODE_INVALID notices of edits are held back, to be sent by
  // release_notices() once per node, in document order.
  void hold_notices(bool on) noexcept { m_dm.hold_notices(on); }
  void release_notices() { m_dm.release_notices(); }

  Position* first() const noexcept { return static_cast<Position*>(m_nodes.first()); }
  Position* last() const noexcept { return static_cast<Position*>(m_nodes.last()); }
  int size() const noexcept { return m_nodes.length(); }
  DepManager& engine() noexcept { return m_dm; }
  const DepManager& engine() const noexcept { return m_dm; }

 private:
  // The engine outlives the nodes, which point into it.
  DepManager m_dm;
  NodeList m_nodes;
  // Each node keeps its own handle, so the map back is the node itself.
  HandleIndex m_node_to_pos;
  const NotifyRef& m_notify;
  int32_t m_max_handle = 0;
  bool m_deps_enabled = true;
};

}  // namespace depman
