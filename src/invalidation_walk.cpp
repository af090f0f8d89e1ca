#include "invalidation_walk.hpp"

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

#include "depman/stats.hpp"
#include "evaluation_frontier.hpp"
#include "names.hpp"
#include "node.hpp"
#include "work_counters.hpp"

namespace depman {

InvalidationWalk::InvalidationWalk(const NameTable& names, EvaluationFrontier& frontier,
                                   Stats& stats)
    : m_names(names), m_frontier(frontier), m_stats(stats) {}

namespace {

// Walks mostly meet nodes in document order already, or as two ordered runs.
template <class Reached>
void SortInDocumentOrder(std::vector<Reached>& nodes) {
  const auto earlier = [](const Reached& a, const Reached& b) { return a.ord < b.ord; };
  const auto run_end = std::is_sorted_until(nodes.begin(), nodes.end(), earlier);
  if (run_end == nodes.end()) return;
  if (std::is_sorted(run_end, nodes.end(), earlier)) {
    std::inplace_merge(nodes.begin(), run_end, nodes.end(), earlier);
  } else {
    std::sort(nodes.begin(), nodes.end(), earlier);
  }
}

}  // namespace

// Pushes a work item for every registered name (String) of `defs`, seen
// after `pos`. A name the registry does not know has neither definers nor
// dependents, so there is nothing to walk for it.
void InvalidationWalk::push_names(const List& defs, Position* pos,
                                  std::vector<WorkItem>& work) const {
  for (const ObjectRef& item : defs) {
    if (const auto* name = dynamic_cast<const String*>(item.get())) {
      if (NameEntry* entry = m_names.find(name->Value())) work.push_back({entry, pos});
    }
  }
}

void InvalidationWalk::from_names(const List& names, Position* r) {
  Scratch scratch = start_walk();
  push_names(names, r, scratch.work);
  walk_and_invalidate(std::move(scratch));
}

void InvalidationWalk::from_entries(const InlineVector<NameEntry*, 1>& names, Position* r) {
  Scratch scratch = start_walk();
  for (NameEntry* entry : names) {
    if (entry != nullptr) scratch.work.push_back({entry, r});
  }
  walk_and_invalidate(std::move(scratch));
}

// Borrowed for one walk; a walk started from a notification of this one
// finds the scratch space empty and makes its own.
InvalidationWalk::Scratch InvalidationWalk::start_walk() {
  Scratch scratch = std::move(m_scratch);
  scratch.work.clear();
  scratch.links.clear();
  scratch.nodes.clear();
  scratch.reached.clear();
  return scratch;
}

void InvalidationWalk::walk_and_invalidate(Scratch scratch) {
  auto& [work, links, nodes, reached] = scratch;
  const uint64_t walk = walk_number();
  // A reached node whose names cannot be read (its action's GetDefs fails)
  // may pass the change on through any name. The walk still completes, and
  // every dependent after the earliest such node is invalidated too; the
  // first failure is reported once everything is marked.
  std::exception_ptr failure;
  Position* unknown_from = nullptr;

  // Walk: collect without acting, so a failing host GetDefs leaves no trace.
  // Items are taken in the order they were pushed (which one comes first
  // changes nothing that is collected): the walk then mostly moves forward
  // through the document, on nodes it has just met.
  //
  // Every walk of a name that reaches a pair (name, dependent) goes on from
  // there exactly alike: past the definers that read the name, up to the
  // first one that does not. So a walk that meets a pair this call has
  // walked already stops, and each pair is examined once per call however
  // many items reach it (a column of `x = x + 1` would otherwise walk its
  // rest again from every line).
  std::uint64_t examined = 0;
  for (std::size_t next_item = 0; next_item < work.size(); ++next_item) {
    const WorkItem item = work[next_item];
    NameEntry& entry = *item.name;
    auto it = entry.dependents.upper_bound(item.pos);
    const auto end = entry.dependents.end();  // no host code runs in this loop
    if (it == end) continue;                  // nobody after reads the name
    // The definers after the item's node, met in step with the dependents.
    auto next_def_it = entry.definers.upper_bound(item.pos);
    const auto defs_end = entry.definers.end();
    Position* next_def = next_def_it != defs_end ? *next_def_it : nullptr;
    for (; it != end; ++it) {
      Position* dependent = it->node;
      if (next_def != nullptr && value_less{}(next_def, dependent)) break;
      if (it->walked == walk) break;  // walked on from here already
      it->walked = walk;
      ++examined;
      links.push_back(it->link);
      if (dependent->reach(walk)) {
        reached.push_back(dependent);
        nodes.push_back({dependent->ord(), dependent});
      }
      if (dependent == next_def) next_def = ++next_def_it != defs_end ? *next_def_it : nullptr;
    }
    // The nodes' names are read once this item's walk is over: GetDefs is
    // host code, and the walk must not hold a place in the registry then.
    for (Position* dependent : reached) {
      try {
        push_definitions(dependent, item.name, work);
      } catch (...) {
        if (!failure) failure = std::current_exception();
        if (unknown_from == nullptr || value_less{}(dependent, unknown_from)) {
          unknown_from = dependent;
        }
      }
    }
    reached.clear();
  }
  Work().dependents_examined += examined;

  if (unknown_from != nullptr) collect_dependents_after(unknown_from, walk, links, nodes);

  // Act: every link first, then every node once, in document order. A link
  // reached twice is counted once: the second mark finds it marked. A failing
  // notification stops the notices, not the marking.
  SortInDocumentOrder(nodes);
  std::uint64_t marked = 0;
  for (ActionChain* link : links) marked += link->invalidate() ? 1 : 0;
  m_stats.invalidated_links += marked;
  for (const Reached& r : nodes) m_frontier.mark_stale(r.node);
  if (m_holding) {  // the notices wait for release_notices()
    hold(nodes);
    nodes.clear();
  }
  // Given back before notifying: the host may start another walk.
  std::vector<Reached> notify = std::move(nodes);
  m_scratch = std::move(scratch);
  try {
    for (const Reached& r : notify) {
      ++m_stats.invalid_notices;
      r.node->Invalidate();
    }
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  m_scratch.nodes = std::move(notify);
  if (failure) std::rethrow_exception(failure);
}

// While notices are held no node is evaluated, so readers only leave the
// registry and every walk from a pair goes on as it did the first time, or
// shorter, or reaches what the edit that lengthened it walked itself (a
// withdrawn definition walks its own name). The walks of one held stretch
// therefore share one number, and together examine each pair once: a batch
// is one pass over the readers it reaches. A read ends the stretch, and so
// does turning invalidation off or on: edits in between walk nothing.
uint64_t InvalidationWalk::walk_number() noexcept {
  if (!m_holding) return ++m_walks;
  if (m_held_walk == 0) m_held_walk = ++m_walks;
  return m_held_walk;
}

void InvalidationWalk::hold(const std::vector<Reached>& nodes) {
  for (const Reached& r : nodes) {
    auto it = m_held.lower_bound(r.node);
    if (it == m_held.end() || *it != r.node) m_held.insert(it, r.node);
  }
}

void InvalidationWalk::release_notices() {
  m_held_walk = 0;
  // Taken out first: a notice may run host code that releases them again.
  std::vector<Position*> notify(m_held.begin(), m_held.end());
  m_held.clear();
  for (Position* node : notify) {
    ++m_stats.invalid_notices;
    node->Invalidate();
  }
}

void InvalidationWalk::forget(Position* pos) noexcept {
  if (m_held.empty()) return;
  auto it = m_held.lower_bound(pos);
  if (it != m_held.end() && *it == pos) m_held.erase(it);
}

// Pushes a work item for each name `node` defines, as seen after it, but
// `walked`: the walk that reached the node goes on past it with that name
// already. A name that nobody reads needs none. The node's action is asked
// for its names, and when it cannot tell them the walk assumes the worst
// (see walk_and_invalidate); the names walked are the entries the node
// registered, which are the definitions in effect.
void InvalidationWalk::push_definitions(Position* node, const NameEntry* walked,
                                        std::vector<WorkItem>& work) const {
  if (node->GetDefs() == nullptr) return;
  for (NameEntry* e : node->registered()) {
    if (e != walked && !e->dependents.empty()) work.push_back({e, node});
  }
}

void InvalidationWalk::collect_dependents_after(Position* r, uint64_t walk,
                                                std::vector<ActionChain*>& links,
                                                std::vector<Reached>& nodes) const {
  m_names.for_each([&](const NameEntry& entry) {
    for (auto it = entry.dependents.upper_bound(r); it != entry.dependents.end(); ++it) {
      links.push_back(it->link);
      if (it->node->reach(walk)) nodes.push_back({it->node->ord(), it->node});
    }
  });
}

}  // namespace depman
