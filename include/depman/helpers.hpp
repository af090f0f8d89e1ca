/// @file
/// Helpers that keep a host short and hard to misuse, built on the public
/// interface only.
///
/// - Values: MakeValue boxes a plain value as a host object, As unboxes one,
///   Read looks a name up through an action's environment and unboxes it.
///   Numbers travel as Box<T> of their own type (no conversion between
///   arithmetic types), text as String.
/// - Results and actions: MakeResult builds a result dictionary from
///   {name, value} pairs; MakeAction makes an action from a callable and the
///   names it declares, and refuses (std::logic_error) a result key that it
///   did not declare.
/// - Edits: Append, Prepend, InsertAfter, InsertBefore, Replace and Erase take
///   a Lazy flag that cannot be mistaken for a handle. The ones that name a
///   node throw std::out_of_range ("depman: no node has handle 7"), changing
///   nothing, when no node has that handle (always so after Unload); the plain
///   edits of Depman ignore such a handle. Otherwise each behaves exactly as
///   the Depman edit it calls, failures included.
#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "depman/contracts.hpp"
#include "depman/depman.hpp"
#include "depman/host.hpp"

namespace depman {

/// Whether a node is lazy: an enumeration, so it cannot be mistaken for a handle.
enum class Lazy : bool { kNo = false, kYes = true };

namespace detail {

template <class T>
concept Character = std::same_as<T, char> || std::same_as<T, wchar_t> || std::same_as<T, char8_t> ||
    std::same_as<T, char16_t> || std::same_as<T, char32_t>;

/// An arithmetic type that boxes as itself; a character is not a number (box
/// text as a string instead).
template <class T>
concept BoxedNumber = std::is_arithmetic_v<T> && !Character<T>;

}  // namespace detail

/// A host object for a plain value: an arithmetic value (double, bool,
/// int32_t, ...) becomes a Box of its own type; std::wstring,
/// std::wstring_view and const wchar_t* become a String; an ObjectRef (or a
/// share of any host object) passes through. Throws std::invalid_argument for
/// a null `const wchar_t*`, which has no characters to take.
template <class T>
ObjectRef MakeValue(T value) {
  if constexpr (std::is_pointer_v<T> && std::is_convertible_v<T, std::wstring_view>) {
    if (value == nullptr) throw std::invalid_argument("depman: MakeValue of a null string");
    return std::make_shared<String>(std::wstring(value));
  } else if constexpr (detail::BoxedNumber<T>) {
    return std::make_shared<Box<T>>(value);
  } else if constexpr (std::is_same_v<T, std::wstring>) {
    return std::make_shared<String>(std::move(value));
  } else if constexpr (std::is_convertible_v<T, std::wstring_view>) {
    return std::make_shared<String>(std::wstring(std::wstring_view(value)));
  } else {
    static_assert(std::is_convertible_v<T, ObjectRef>,
                  "MakeValue boxes numbers and wide strings; other values must be host objects");
    return value;
  }
}

/// The value of a host object as T: the value of a Box<T>, or the characters
/// of a String for T = std::wstring; nullopt when `value` is none or of
/// another type.
template <class T>
std::optional<T> As(const ObjectRef& value) {
  static_assert(std::is_same_v<T, std::wstring> || detail::BoxedNumber<T>,
                "As reads numbers (Box<T>) and std::wstring (String)");
  if constexpr (std::is_same_v<T, std::wstring>) {
    if (const auto* text = dynamic_cast<const String*>(value.get())) return text->Value();
  } else {
    if (const auto* box = dynamic_cast<const Box<T>*>(value.get())) return box->Value();
  }
  return std::nullopt;
}

/// The value under `name` as the running action sees it: looks `name` up
/// through `env` (so it becomes a dependency, exactly as with Lookup) and
/// reads the entry `name` of the dictionary found, as by As. nullopt when no
/// earlier node defines it or its value is of another type; the dependency
/// is recorded either way.
template <class T>
std::optional<T> Read(Environment& env, std::wstring_view name) {
  const DictionaryRef values = env.Lookup(name);
  const ObjectRef* value = values != nullptr ? values->Find(name) : nullptr;
  return value != nullptr ? As<T>(*value) : std::nullopt;
}

/// The same, for an action that holds its environment by share.
template <class T>
std::optional<T> Read(const EnvironmentRef& env, std::wstring_view name) {
  return Read<T>(*env, name);
}

/// One entry of MakeResult: a name and a value boxed as by MakeValue.
/// Built implicitly from `{name, value}`; it keeps a view of the name, so it
/// lives no longer than the expression that builds it.
struct ResultEntry {
  /// The entry `entry_name` holding `entry_value`, boxed as by MakeValue.
  template <class T>
  ResultEntry(std::wstring_view entry_name, T entry_value)
      : name(entry_name), value(MakeValue(std::move(entry_value))) {}

  /// The entry's key in the result.
  std::wstring_view name;
  /// The boxed value.
  ObjectRef value;
};

/// A result dictionary holding `entries`, in order:
/// `return MakeResult({{L"area", w * h}, {L"unit", L"m2"}});`.
/// Throws std::invalid_argument when a name is given twice.
inline DictionaryRef MakeResult(std::initializer_list<ResultEntry> entries) {
  auto result = std::make_shared<Dictionary>(entries.size());
  for (const ResultEntry& entry : entries) result->Add(entry.name, entry.value);
  return result;
}

namespace detail {

/// The names an action made by MakeAction declares, and the check of its
/// results against them.
class DEPMAN_EXPORT DeclaredNames {
 public:
  explicit DeclaredNames(std::vector<std::wstring> names);

  /// The declared names as GetDefs returns them: Strings, in the order given.
  const ListRef& list() const noexcept { return m_list; }
  /// Throws std::logic_error naming `handle` (the node the action ran for,
  /// 0 when unknown), the key and the declared names when `result` holds a
  /// key that is not declared; keys starting with '%' are the library's own
  /// and always pass.
  void Check(const Dictionary& result, int32_t handle) const;

 private:
  std::vector<std::wstring> m_sorted;  // for the check
  ListRef m_list;
};

/// An Action whose result is `compute`'s, checked against the declared names.
template <class F>
class DeclaredAction final : public Action {
 public:
  DeclaredAction(std::vector<std::wstring> names, F compute)
      : m_names(std::move(names)), m_compute(std::move(compute)) {}

  DictionaryRef Invoke(const EnvironmentRef& env) override {
    DictionaryRef result = Compute(env);
    // No dictionary at all is the library's to refuse.
    if (result != nullptr) m_names.Check(*result, env->NodeHandle());
    return result;
  }
  ListRef GetDefs() override { return m_names.list(); }
  void Release() override {}

 private:
  DictionaryRef Compute(const EnvironmentRef& env) {
    if constexpr (std::is_invocable_r_v<DictionaryRef, F&, Environment&>) {
      return m_compute(*env);
    } else {
      static_assert(std::is_invocable_r_v<DictionaryRef, F&, const EnvironmentRef&>,
                    "MakeAction wants a callable taking Environment& or const EnvironmentRef& "
                    "and returning a DictionaryRef");
      return m_compute(env);
    }
  }

  DeclaredNames m_names;
  F m_compute;
};

/// A handle that names no node, which the Depman edits read as "the front":
/// 0, unless the host gave that handle to a node itself.
inline int32_t NoNodeHandle(const Depman& doc) {
  int32_t h = 0;
  while (doc.Contains(h)) --h;
  return h;
}

/// Throws std::out_of_range when `h` names no node of `doc`.
inline void RequireNode(const Depman& doc, int32_t h) {
  if (!doc.Contains(h)) {
    throw std::out_of_range("depman: no node has handle " + std::to_string(h));
  }
}

inline int32_t LazyFlag(Lazy lazy) noexcept { return lazy == Lazy::kYes ? 1 : 0; }

}  // namespace detail

/// An action that defines `names` (its GetDefs returns exactly these, in this
/// order, built once) and whose result is what `compute` returns. `compute`
/// takes `Environment&`, or `const EnvironmentRef&` for an action that keeps
/// its environment, and returns a DictionaryRef (MakeResult builds one). A
/// result key that `names` does not declare is a host bug: Invoke throws
/// std::logic_error naming the node's handle, the key and the declared
/// names. Keys starting with '%' ("%next", "%result") are always allowed.
template <class F>
ActionRef MakeAction(std::vector<std::wstring> names, F compute) {
  return std::make_shared<detail::DeclaredAction<F>>(std::move(names), std::move(compute));
}

/// Adds a node after the last one (the only one, in an empty document);
/// returns its new handle.
inline int32_t Append(Depman& doc, const ActionRef& action, Lazy lazy = Lazy::kNo) {
  return doc.AddAfter(doc.GetLastHandle(), action, detail::LazyFlag(lazy));
}

/// Adds a node before the first one; returns its new handle.
inline int32_t Prepend(Depman& doc, const ActionRef& action, Lazy lazy = Lazy::kNo) {
  return doc.AddBefore(detail::NoNodeHandle(doc), action, detail::LazyFlag(lazy));
}

/// Adds a node right after node `h`; returns its new handle.
inline int32_t InsertAfter(Depman& doc, int32_t h, const ActionRef& action, Lazy lazy = Lazy::kNo) {
  detail::RequireNode(doc, h);
  return doc.AddAfter(h, action, detail::LazyFlag(lazy));
}

/// Adds a node right before node `h`; returns its new handle.
inline int32_t InsertBefore(Depman& doc, int32_t h, const ActionRef& action,
                            Lazy lazy = Lazy::kNo) {
  detail::RequireNode(doc, h);
  return doc.AddBefore(h, action, detail::LazyFlag(lazy));
}

/// Replaces node `h`'s action and lazy flag (Depman::Update).
inline void Replace(Depman& doc, int32_t h, const ActionRef& action, Lazy lazy = Lazy::kNo) {
  detail::RequireNode(doc, h);
  doc.Update(h, action, detail::LazyFlag(lazy));
}

/// Deletes node `h` (Depman::Remove).
inline void Erase(Depman& doc, int32_t h) {
  detail::RequireNode(doc, h);
  doc.Remove(h);
}

}  // namespace depman
