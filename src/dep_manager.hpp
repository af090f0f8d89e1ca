// The dependency engine of one document: the registry of who defines each
// name and which chain links read it, and name resolution over it. It owns
// the invalidation walk and the evaluation frontier, which it runs for the
// nodes and the document.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "block_pool.hpp"
#include "depman/contracts.hpp"
#include "depman/stats.hpp"
#include "evaluation_frontier.hpp"
#include "inline_vector.hpp"
#include "invalidation_walk.hpp"
#include "lent_environments.hpp"
#include "names.hpp"
#include "node.hpp"

namespace depman {

class ActionChain;

class DepManager {
 public:
  using DefinerSet = DocOrderSet<Position*>;

  DepManager();
  DepManager(const DepManager&) = delete;
  DepManager& operator=(const DepManager&) = delete;
  virtual ~DepManager();

  // Names. An entry exists while a node defines the name, a node reads it or
  // a link holds it.
  NameEntry* find_name(std::wstring_view name) const { return m_names.find(name); }
  NameEntry* intern(std::wstring_view name) { return m_names.intern(name); }
  void release_if_unused(NameEntry* entry);

  // Definitions.
  // Records `pos` as a definer of `name`; its entry, or none when `pos`
  // defined the name already.
  NameEntry* add_def(std::wstring_view name, Position* pos);
  void remove_def(std::wstring_view name, Position* pos);
  // The same for a name whose entry is at hand; the entry is freed if
  // nothing uses it any more.
  void remove_def(NameEntry* entry, Position* pos);
  DefinerSet::const_iterator find_def(const DefinerSet& defs, Position* pos,
                                      ResolveMode mode) const;
  // The result of the definer of `name` seen from `position`; with `force`
  // a definer without a ready result is evaluated first.
  DictionaryRef resolve(std::wstring_view name, Position* position, ResolveMode mode, bool force);
  DictionaryRef resolve(const NameEntry* entry, Position* position, ResolveMode mode, bool force);
  // The result that `entry` finds strictly before `position`, evaluating its
  // definer if needed, lent rather than shared: valid until the definer is
  // evaluated again or the document is edited.
  const Dictionary* resolve_lent(const NameEntry* entry, Position* position);
  int32_t is_bound(std::wstring_view name, Position* position, ResolveMode mode) const;
  // The first definer of `name` strictly after `r`, or none.
  Position* find_next_def(std::wstring_view name, Position* r) const;

  // Dependents and invalidation.
  void add_dep(std::wstring_view name, Position* pos, ActionChain* ac);
  void add_dep(NameEntry* entry, Position* pos, ActionChain* ac);
  void remove_dep(std::wstring_view name, Position* pos, ActionChain* ac);
  void remove_dep(NameEntry* entry, Position* pos, ActionChain* ac);
  // Invalidates every link that may see another value now that the
  // definitions of `names` at `r` changed, then notifies their nodes.
  void invalidateChains(const List& names, Position* r) { m_walk.from_names(names, r); }
  // The same for names whose entries are at hand, without looking them up.
  void invalidate_registered(const InlineVector<NameEntry*, 1>& names, Position* r) {
    m_walk.from_entries(names, r);
  }

  // Held notices (see InvalidationWalk).
  void hold_notices(bool on) noexcept { m_walk.hold_notices(on); }
  void release_notices() { m_walk.release_notices(); }
  void end_walk_stretch() noexcept { m_walk.end_stretch(); }

  // The evaluation frontier (see EvaluationFrontier).
  void eval_to(Position* pos) { m_frontier.eval_to(pos); }
  void eval_all(Position* first) { m_frontier.eval_all(first); }
  void needs_eval(Position* pos) { m_frontier.needs_eval(pos); }
  void on_remove(Position* pos) { m_frontier.on_remove(pos); }
  void mark_stale(Position* pos) { m_frontier.mark_stale(pos); }
  void mark_fresh(Position* pos) noexcept { m_frontier.mark_fresh(pos); }
  void forget(Position* pos) noexcept {
    m_frontier.forget(pos);
    m_walk.forget(pos);
  }

  // Whether a node whose result the change test kept is sent NODE_READY.
  void set_ready_notices(bool on) noexcept { m_ready_notices = on; }
  bool ready_notices() const noexcept { return m_ready_notices; }

  // What the change test compares, from the next change test on.
  void set_change_test(ChangeTest test) noexcept { m_change_test = test; }
  ChangeTest change_test() const noexcept { return m_change_test; }

  // What the engine counted for the host (see Stats).
  Stats& stats() noexcept { return m_stats; }
  const Stats& stats() const noexcept { return m_stats; }
  // Whether no name has a definer or a dependent left.
  bool empty() const noexcept;

  // Where the document's nodes and chain links live (see BlockPool).
  BlockPool& node_pool() noexcept { return m_node_pool; }
  BlockPool& link_pool() noexcept { return m_link_pool; }
  // The environments that running actions borrow.
  LentEnvironments& environments() noexcept { return m_environments; }

 private:
  // Lets tests read the evaluation frontier.
  friend class TestAccess;

  // What resolve returns, as the definer's own pointer to its result (valid
  // until the definer is evaluated again or the document is edited).
  const DictionaryRef* resolve_ref(const NameEntry* entry, Position* position, ResolveMode mode,
                                   bool force);
  // The node whose definition of `entry` `position` sees, or none.
  Position* definer_of(const NameEntry* entry, Position* position, ResolveMode mode) const;

  // First, so that they outlive everything that may still give blocks back.
  BlockPool m_node_pool;
  BlockPool m_link_pool;
  LentEnvironments m_environments;
  NameTable m_names;
  EvaluationFrontier m_frontier;
  Stats m_stats;
  InvalidationWalk m_walk{m_names, m_frontier, m_stats};
  ChangeTest m_change_test = ChangeTest::STRINGS;
  bool m_ready_notices = false;
};

}  // namespace depman
