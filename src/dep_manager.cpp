/*
 * Each NameEntry holds its definers in a document-ordered set and its dependents as node and link
 * pairs ordered by node. An entry is released once nothing uses it. Resolution finds the definer a
 * position sees and returns its ready result, or with force evaluates it inside WithStackRoom.
 */
#include "dep_manager.hpp"

#include "action_chain.hpp"
#include "stack.hpp"

namespace depman {
namespace {

// The first definer of the entry's name strictly after `pos`, or none.
Position* NextDefiner(const NameEntry& entry, const Position* pos) {
  // upper_bound skips pos itself, so a definer at pos is never its own next.
  auto it = entry.definers.upper_bound(pos);
  return it == entry.definers.end() ? nullptr : *it;
}

}  // namespace

DepManager::DepManager()
    : m_node_pool(sizeof(Position), alignof(Position)),
      m_link_pool(sizeof(ActionChain), alignof(ActionChain)) {}

DepManager::~DepManager() = default;

void DepManager::release_if_unused(NameEntry* entry) {
  if (entry->unused()) m_names.erase(entry);
}

bool DepManager::empty() const noexcept {
  // Only definers and dependents count, so an entry that exists for some other reason does not
  // make the manager non-empty.
  bool found = false;
  m_names.for_each([&found](const NameEntry& entry) {
    found = found || !entry.definers.empty() || !entry.dependents.empty();
  });
  return !found;
}

NameEntry* DepManager::add_def(std::wstring_view name, Position* pos) {
  NameEntry* entry = intern(name);
  DefinerSet& defs = entry->definers;
  auto it = defs.lower_bound(pos);
  // A duplicate definition leaves the set unchanged and returns none.
  if (it != defs.end() && *it == pos) return nullptr;
  defs.insert(it, pos);
  return entry;
}

void DepManager::remove_def(std::wstring_view name, Position* pos) {
  if (NameEntry* entry = find_name(name)) remove_def(entry, pos);
}

void DepManager::remove_def(NameEntry* entry, Position* pos) {
  DefinerSet& defs = entry->definers;
  auto it = defs.lower_bound(pos);
  if (it != defs.end() && *it == pos) defs.erase(it);
  // The entry is released if it is unused, even when pos was not among its definers.
  release_if_unused(entry);
}

DepManager::DefinerSet::const_iterator DepManager::find_def(const DefinerSet& defs, Position* pos,
                                                            ResolveMode mode) const {
  // Unless the mode is BEFORE, a definer exactly at pos wins. AT accepts nothing else, and the
  // other modes fall back to the last definer before pos.
  if (mode != ResolveMode::BEFORE) {
    auto it = defs.lower_bound(pos);
    if (it != defs.end() && *it == pos) return it;
  }
  return mode == ResolveMode::AT ? defs.end() : defs.last_before(pos);
}

DictionaryRef DepManager::resolve(std::wstring_view name, Position* position, ResolveMode mode,
                                  bool force) {
  return resolve(find_name(name), position, mode, force);
}

Position* DepManager::definer_of(const NameEntry* entry, Position* position,
                                 ResolveMode mode) const {
  if (position == nullptr || entry == nullptr) return nullptr;
  const auto found = find_def(entry->definers, position, mode);
  return found == entry->definers.end() ? nullptr : *found;
}

DictionaryRef DepManager::resolve(const NameEntry* entry, Position* position, ResolveMode mode,
                                  bool force) {
  const DictionaryRef* result = resolve_ref(entry, position, mode, force);
  return result != nullptr ? *result : nullptr;
}

const Dictionary* DepManager::resolve_lent(const NameEntry* entry, Position* position) {
  const DictionaryRef* result = resolve_ref(entry, position, ResolveMode::BEFORE, true);
  return result != nullptr ? result->get() : nullptr;
}

const DictionaryRef* DepManager::resolve_ref(const NameEntry* entry, Position* position,
                                             ResolveMode mode, bool force) {
  Position* definer = definer_of(entry, position, mode);
  if (definer == nullptr) return nullptr;
  if (const DictionaryRef* ready = definer->ready_lent()) return ready;
  // Without force, a definer with no ready result gives no result instead of being evaluated.
  if (!force) return nullptr;
  // Evaluation recurses towards the front of the document, as deep as the
  // chain of definers that are not up to date: keep it off the host's stack.
  return WithStackRoom([definer] { return definer->eval_lent(true); });
}

int32_t DepManager::is_bound(std::wstring_view name, Position* position, ResolveMode mode) const {
  return definer_of(find_name(name), position, mode) != nullptr ? 1 : 0;
}

Position* DepManager::find_next_def(std::wstring_view name, Position* r) const {
  const NameEntry* entry = find_name(name);
  return entry != nullptr ? NextDefiner(*entry, r) : nullptr;
}

void DepManager::add_dep(std::wstring_view name, Position* pos, ActionChain* ac) {
  add_dep(intern(name), pos, ac);
}

void DepManager::add_dep(NameEntry* entry, Position* pos, ActionChain* ac) {
  auto& deps = entry->dependents;
  auto it = deps.lower_bound(pos);
  // Each node has one dependent record. When the node is already there, the record keeps whichever
  // link has the lower sequence number.
  if (it == deps.end() || it->node != pos) {
    deps.insert(it, {pos, ac});
  } else if (it->link->seq_no() > ac->seq_no()) {
    it->link = ac;
  }
}

void DepManager::remove_dep(std::wstring_view name, Position* pos, ActionChain* ac) {
  if (NameEntry* entry = find_name(name)) remove_dep(entry, pos, ac);
}

void DepManager::remove_dep(NameEntry* entry, Position* pos, ActionChain* ac) {
  auto& deps = entry->dependents;
  auto it = deps.lower_bound(pos);
  // The record is removed only when ac is the link it holds, so another link of the same node
  // cannot remove it.
  if (it == deps.end() || it->node != pos || it->link != ac) return;
  deps.erase(it);
  release_if_unused(entry);
}

}  // namespace depman
