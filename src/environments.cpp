#include "environments.hpp"

#include <cstdint>

#include "action_chain.hpp"
#include "dep_manager.hpp"
#include "dependencies.hpp"
#include "node.hpp"
#include "string_test.hpp"
#include "work_counters.hpp"

namespace depman {
namespace {

// What the change test remembers of a value found: none, the value itself,
// or that it was some other value, which never counts as the same as
// anything (not even itself), so it is not kept. In string mode every value
// but a string is such a value.
RememberedValue Remembered(const ObjectRef* found, ChangeTest mode) {
  if (found == nullptr || *found == nullptr) return RememberedValue::Missing();
  if (mode == ChangeTest::VALUES || IsString(**found)) return RememberedValue::Of(*found);
  return RememberedValue::Other();
}

bool SameStrings(const Object& a, const Object& b) noexcept {
  return IsString(b) && IsString(a) &&
         static_cast<const String&>(a).Value() == static_cast<const String&>(b).Value();
}

// Whether the value `name` has in `d` (none when `d` is none or lacks it) is
// the same as the one remembered: none for none; in string mode a string
// with the same characters; in value mode what the remembered value's Equals
// says (which may throw).
bool SameValue(const RememberedValue& before, const Dictionary* d, std::wstring_view name,
               ChangeTest mode) {
  if (before.other()) return false;
  const ObjectRef* found = d != nullptr ? d->Find(name) : nullptr;
  const Object* now = found != nullptr ? found->get() : nullptr;
  if (before.missing() || now == nullptr) return before.missing() && now == nullptr;
  if (mode == ChangeTest::VALUES) return before.value().Equals(*now);
  return SameStrings(before.value(), *now);
}

}  // namespace

DictionaryRef PositionalEnv::Lookup(std::wstring_view name) {
  return m_depman->resolve(name, m_pos, ResolveMode::BEFORE, true);
}

DictionaryRef PositionalEnv::Lookup(const NameEntry* name) {
  return m_depman->resolve(name, m_pos, ResolveMode::BEFORE, true);
}

const Dictionary* PositionalEnv::Find(const NameEntry* name) {
  return m_depman->resolve_lent(name, m_pos);
}

std::pair<DictionaryRef, std::size_t> DepTrackingEnv::LookupRecorded(std::wstring_view name) {
  // Recorded first, so that the name counts even when the lookup fails.
  const std::size_t index = m_chain->add_dep(name);
  DictionaryRef d = LookupAgain(m_chain->deps()[index].name);
  return {std::move(d), index};
}

DictionaryRef DepTrackingEnv::LookupAgain(const NameEntry* name) {
  return m_chain->position()->positional_env().Lookup(name);
}

const Dictionary* DepTrackingEnv::FindAgain(const NameEntry* name) {
  return m_chain->position()->positional_env().Find(name);
}

DictionaryRef CachingEnv::Lookup(std::wstring_view name) {
  if (m_env.chain() == nullptr) return nullptr;  // the link is gone
  ++m_env.chain()->position()->manager()->stats().lookups;
  auto [d, index] = m_env.LookupRecorded(name);
  m_env.chain()->deps().remember(index, Remembered(d != nullptr ? d->Find(name) : nullptr, mode()));
  return d;
}

int32_t CachingEnv::NodeHandle() const {
  const ActionChain* link = m_env.chain();
  return link != nullptr ? link->position()->handle() : 0;
}

ChangeTest CachingEnv::mode() const { return m_env.chain()->position()->manager()->change_test(); }

bool CachingEnv::values_changed() {
  Dependencies& deps = m_env.chain()->deps();
  if (!deps.any_remembered()) return true;
  deps.order_remembered();
  const ChangeTest test = mode();
  std::uint64_t steps = 0;
  const auto changed = [&deps, &steps] {
    Work().change_test_steps += steps + deps.remembered_count();
    deps.forget_values();
  };
  // Positions and indexes, not references: looking a name up again
  // evaluates other nodes, never this link, but an action that kept this
  // environment may look names up meanwhile and grow the table.
  for (std::size_t k = 0; k < deps.remembered_count(); ++k) {
    ++steps;
    const std::size_t i = deps.remembered(k);
    // Looked up even when the answer is known: the lookup may evaluate the
    // definer, and it must do so now, before this node's own computation.
    const Dictionary* d = m_env.FindAgain(deps[i].name);
    bool same;
    try {
      same = SameValue(deps[i].value, d, deps[i].name->name(), test);
    } catch (...) {
      // A failing Equals: the link counts as changed, so that its next
      // evaluation runs the action rather than failing the same way.
      changed();
      throw;
    }
    if (!same) {
      changed();
      return true;
    }
  }
  Work().change_test_steps += steps;
  return false;
}

}  // namespace depman
