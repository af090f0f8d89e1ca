// The three environments an action looks names up through: the node's place
// in the document, the recording of dependencies, and the change test's
// memory of the values found.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "depman/contracts.hpp"

namespace depman {

class DepManager;
class Position;
class ActionChain;
class NameEntry;

// Resolves a name at its node's place, strictly before the node, evaluating
// the defining node when its result is not ready. A node makes one for each
// lookup (see PositionBase::positional_env), so that it need not hold one.
class PositionalEnv final : public Environment {
 public:
  // The environment at node `p` of the document that `d` manages.
  PositionalEnv(DepManager* d, Position* p) noexcept : m_depman(d), m_pos(p) {}
  DictionaryRef Lookup(std::wstring_view name) override;
  // The same for a name the registry knows already.
  DictionaryRef Lookup(const NameEntry* name);
  // The same, lending the dictionary instead of sharing it: it stays valid
  // until the next evaluation or edit.
  const Dictionary* Find(const NameEntry* name);

 private:
  DepManager* m_depman;
  Position* m_pos;
};

// Records every name looked up as a dependency of its link, then passes the
// lookup on to the environment of the link's node.
class DepTrackingEnv final : public Environment {
 public:
  explicit DepTrackingEnv(ActionChain* c) : m_chain(c) {}

  DictionaryRef Lookup(std::wstring_view name) override { return LookupRecorded(name).first; }
  // The dictionary found, and the index of the name among the link's
  // dependencies.
  std::pair<DictionaryRef, std::size_t> LookupRecorded(std::wstring_view name);
  // Looks up a name recorded already, recording nothing.
  DictionaryRef LookupAgain(const NameEntry* name);
  // The same, lending the dictionary (see PositionalEnv::Find).
  const Dictionary* FindAgain(const NameEntry* name);

  // The link, or none once it is gone.
  ActionChain* chain() const noexcept { return m_chain; }
  void attach(ActionChain* c) noexcept { m_chain = c; }
  void detach() noexcept { m_chain = nullptr; }

 private:
  ActionChain* m_chain;
};

// The environment an action receives. Remembers the value found for every
// name so that, after an invalidation, the link runs again only when one of
// those values has really changed. The remembered values are kept with the
// link's dependencies, which hold every name that can be in the table.
class CachingEnv final : public Environment {
 public:
  explicit CachingEnv(ActionChain* chain) : m_env(chain) {}

  // The dictionary of the definer of `name`, or none; caches its value.
  DictionaryRef Lookup(std::wstring_view name) override;
  // The handle of the link's node; 0 once the link is gone.
  int32_t NodeHandle() const override;

  // Whether some remembered value differs from what the name finds now;
  // true as well when nothing is remembered. A change empties the table.
  // Re-reads only the remembered values, in the order of their names among
  // the link's dependencies.
  bool values_changed();
  // Binds the environment to a link, for a run of its action.
  void attach(ActionChain* chain) noexcept { m_env.attach(chain); }
  // Cuts the environment off from its link: later lookups (by an action
  // that kept the environment) find nothing.
  void detach() noexcept { m_env.detach(); }

 private:
  // What the document's change test compares.
  ChangeTest mode() const;

  DepTrackingEnv m_env;
};

}  // namespace depman
