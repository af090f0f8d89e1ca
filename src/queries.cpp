#include "queries.hpp"

#include <algorithm>
#include <cstddef>
#include <string>
#include <unordered_set>

#include "action_chain.hpp"
#include "dep_manager.hpp"
#include "dependencies.hpp"
#include "names.hpp"
#include "node.hpp"

namespace depman {
namespace {

// The handle of the node whose definition of `entry` `node` sees, or 0.
int32_t DefinerBefore(const NameEntry& entry, const Position& node) {
  const auto found = entry.definers.last_before(&node);
  return found != entry.definers.end() ? (*found)->handle() : 0;
}

// The readers of one name `node` defines that see its definition: those after
// it, up to and including the next node that defines the name (which reads
// the name from before itself).
class ReaderRun {
 public:
  ReaderRun(const NameEntry& entry, const Position& node, std::size_t definition)
      : m_entry(&entry),
        m_at(entry.dependents.upper_bound(&node)),
        m_end(entry.dependents.end()),
        m_definition(definition) {
    const auto next_definer = entry.definers.upper_bound(&node);
    m_last = next_definer != entry.definers.end() ? *next_definer : nullptr;
  }

  bool done() const noexcept {
    return m_at == m_end || (m_last != nullptr && value_less{}(m_last, m_at->node));
  }
  const Position* reader() const noexcept { return m_at->node; }
  void advance() noexcept { ++m_at; }
  Dependent current() const { return {reader()->handle(), std::wstring(m_entry->name())}; }

  // Whether `a`'s reader comes after `b`'s, in document order and then in the
  // order of the definitions: as a heap's ordering, it keeps the first on top.
  static bool Later(const ReaderRun& a, const ReaderRun& b) noexcept {
    if (a.reader() != b.reader()) return value_less{}(b.reader(), a.reader());
    return a.m_definition > b.m_definition;
  }

 private:
  using Iterator = DocOrderSet<DependentLink>::const_iterator;

  const NameEntry* m_entry;
  Iterator m_at;
  Iterator m_end;
  const Position* m_last;  // the next definer, the last reader that sees `node`'s; none for none
  std::size_t m_definition;
};

}  // namespace

std::vector<Precedent> PrecedentsOf(const Position& node) {
  std::vector<Precedent> precedents;
  ActionChain* const head = node.chain();
  if (head == nullptr) return precedents;
  // A link's own names are distinct; only a chain of several links can read
  // a name twice.
  std::unordered_set<const NameEntry*> seen;
  const bool may_repeat = head->next() != nullptr;
  for (ActionChain* link = head; link != nullptr; link = link->next()) {
    const Dependencies& deps = link->deps();
    for (std::size_t i = 0; i < deps.size(); ++i) {
      const NameEntry* name = deps[i].name;
      if (may_repeat && !seen.insert(name).second) continue;
      precedents.push_back({std::wstring(name->name()), DefinerBefore(*name, node)});
    }
  }
  return precedents;
}

std::vector<Dependent> DependentsOf(const Position& node) {
  // One run of readers per definition, merged through a heap keyed by the
  // runs' next readers: a node that defines k names costs log k per reader.
  std::vector<ReaderRun> runs;
  const auto& definitions = node.registered();
  for (std::size_t i = 0; i < definitions.size(); ++i) {
    ReaderRun run(*definitions[i], node, i);
    if (!run.done()) runs.push_back(run);
  }
  std::vector<Dependent> dependents;
  std::make_heap(runs.begin(), runs.end(), ReaderRun::Later);
  while (!runs.empty()) {
    std::pop_heap(runs.begin(), runs.end(), ReaderRun::Later);
    ReaderRun& first = runs.back();
    dependents.push_back(first.current());
    first.advance();
    if (first.done()) {
      runs.pop_back();
    } else {
      std::push_heap(runs.begin(), runs.end(), ReaderRun::Later);
    }
  }
  return dependents;
}

std::vector<int32_t> DefinersOf(const DepManager& engine, std::wstring_view name) {
  std::vector<int32_t> handles;
  if (const NameEntry* entry = engine.find_name(name)) {
    for (const Position* definer : entry->definers) handles.push_back(definer->handle());
  }
  return handles;
}

}  // namespace depman
