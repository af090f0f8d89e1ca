// The names a chain link has read, and the values the change test remembers
// for them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "depman/host.hpp"
#include "inline_vector.hpp"

namespace depman {

class NameEntry;

// What the change test remembers of the value a name found: nothing (the
// name is not in the table), that there was none, a value, or some other
// value that no value counts as equal to (in string mode, anything but a
// string). One ObjectRef holds all four, the first and last as pointers to
// two static objects that own nothing, so that a dependency takes 24 bytes
// and not 32 with a separate state: see "What the speed tricks gain" in
// bench/README.md.
class RememberedValue {
 public:
  RememberedValue() noexcept : m_value(Marker(&s_nothing)) {}
  static RememberedValue Missing() noexcept { return RememberedValue(nullptr); }
  static RememberedValue Other() noexcept { return RememberedValue(Marker(&s_other)); }
  // `value` must not be none.
  static RememberedValue Of(ObjectRef value) noexcept { return RememberedValue(std::move(value)); }

  bool remembered() const noexcept { return m_value.get() != &s_nothing; }
  bool missing() const noexcept { return m_value == nullptr; }
  bool other() const noexcept { return m_value.get() == &s_other; }
  // The value remembered; only when neither missing() nor other().
  const Object& value() const noexcept { return *m_value; }

 private:
  explicit RememberedValue(ObjectRef value) noexcept : m_value(std::move(value)) {}

  // A pointer to `marker` that owns nothing (it aliases an empty owner), so
  // copying it costs no reference count.
  static ObjectRef Marker(Object* marker) noexcept { return ObjectRef(ObjectRef(), marker); }

  static inline Object s_nothing;
  static inline Object s_other;

  ObjectRef m_value;
};

// A name a link has looked up, and while it is in the change test's table,
// what it remembers of the value the name found.
struct Dependency {
  bool cached() const noexcept { return value.remembered(); }

  NameEntry* name = nullptr;
  RememberedValue value;
};

// The names a link has read, in the order it first read them, and the
// change test's table: the dependencies whose value is remembered. Most
// links read a single name, so the first is held in place; the others, an
// index by name once there are many, and the list of the others whose value
// is remembered are on the heap. The table costs what was remembered since
// it was last emptied, however many names the link has read over time.
class Dependencies {
 public:
  // Up to this many names, a name is found by comparing it with each.
  static constexpr std::size_t kLinearDeps = 16;

  std::size_t size() const noexcept { return m_first.name == nullptr ? 0 : 1 + rest_size(); }
  Dependency& operator[](std::size_t i) noexcept { return i == 0 ? m_first : m_rest->deps[i - 1]; }
  const Dependency& operator[](std::size_t i) const noexcept {
    return i == 0 ? m_first : m_rest->deps[i - 1];
  }
  // The index of `name`, or size() when it is not there.
  std::size_t find(const NameEntry* name) const;
  // Appends `name`, its value not remembered; returns its index.
  std::size_t push_back(NameEntry* name);
  void clear() noexcept;

  // Remembers `value` for dependency `i`.
  void remember(std::size_t i, RememberedValue value);
  bool any_remembered() const noexcept { return remembered_count() != 0; }
  std::size_t remembered_count() const noexcept {
    return (m_first.cached() ? 1 : 0) + (m_rest != nullptr ? m_rest->remembered.size() : 0);
  }
  // The index of the remembered dependency at position `k` of the table:
  // in index order after order_remembered().
  std::size_t remembered(std::size_t k) const noexcept;
  void order_remembered() noexcept;
  // Forgets every remembered value.
  void forget_values() noexcept;

 private:
  struct Rest {
    std::vector<Dependency> deps;  // the dependencies after the first
    // Dependency indexes by name, once there are more than kLinearDeps.
    std::unique_ptr<std::unordered_map<const NameEntry*, std::size_t>> index;
    // The indexes (after the first) whose value is remembered; in index
    // order while `in_order`. Links that read a few names keep them in place.
    InlineVector<std::uint32_t, 2> remembered;
    bool in_order = true;
  };

  std::size_t rest_size() const noexcept { return m_rest != nullptr ? m_rest->deps.size() : 0; }

  Dependency m_first;
  std::unique_ptr<Rest> m_rest;
};

}  // namespace depman
