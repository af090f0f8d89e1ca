// The registry's names: one entry per name in use, with the nodes that
// define it and the nodes that read it, found through an open-addressing
// table keyed by the name's characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "block_pool.hpp"
#include "doc_order_set.hpp"
#include "same_name.hpp"

namespace depman {

class ActionChain;
class Position;

// A node that reads a name, with its lowest-numbered link that did.
struct DependentLink {
  Position* node;
  ActionChain* link;
  // The invalidation walk that last went past this pair: a walk that meets
  // a pair its own call has walked already stops there (see DepManager).
  std::uint64_t walked = 0;
};

inline Position* NodeOf(Position* p) noexcept { return p; }
inline Position* NodeOf(const DependentLink& d) noexcept { return d.node; }

// Everything the registry records for one name, kept in one heap block with
// the name's characters, so that a name is hashed once per lookup and stored
// once however many nodes use it.
class NameEntry {
 public:
  NameEntry(const NameEntry&) = delete;
  NameEntry& operator=(const NameEntry&) = delete;

  std::wstring_view name() const noexcept { return {characters(), m_length}; }
  std::size_t hash() const noexcept { return m_hash; }
  bool unused() const noexcept { return definers.empty() && dependents.empty() && readers == 0; }

  // The nodes that define the name, in document order.
  DocOrderSet<Position*> definers;
  // Each node that reads the name with its lowest-numbered link that did, in
  // document order.
  DocOrderSet<DependentLink> dependents;
  // Chain links holding this entry among the names they read.
  std::uint32_t readers = 0;

 private:
  friend class NameTable;

  NameEntry(std::size_t hash, std::size_t length) noexcept
      : m_length(static_cast<std::uint32_t>(length)), m_hash(hash) {}
  // Makes the entry of `name` in `block`, of BlockSize(name.size()) bytes.
  static NameEntry* Make(void* block, std::wstring_view name, std::size_t hash) noexcept;
  static std::size_t BlockSize(std::size_t length) noexcept {
    return sizeof(NameEntry) + length * sizeof(wchar_t);
  }
  // The characters follow the entry in its block.
  const wchar_t* characters() const noexcept { return reinterpret_cast<const wchar_t*>(this + 1); }

  std::uint32_t m_length;  // beside `readers`, so that the two share eight bytes
  std::size_t m_hash;
};

// Owns the entries and finds them by name. Linear probing over a power-of-two
// array of slots, at most four fifths full; erasing shifts the entries
// after the gap back, so no tombstones accumulate. Beside each slot, 16 bits
// of its entry's hash let a probe pass other entries without reading them.
//
// Entries of names up to kPooledLength characters (nearly all of them) take
// their blocks from a pool of the table's own; longer ones from the heap.
class NameTable {
 public:
  NameTable();
  NameTable(const NameTable&) = delete;
  NameTable& operator=(const NameTable&) = delete;
  ~NameTable();

  // The entry of `name`, or none.
  NameEntry* find(std::wstring_view name) const noexcept;
  // The entry of `name`, made if there is none.
  NameEntry* intern(std::wstring_view name);
  // Frees `entry`, which must be in the table.
  void erase(const NameEntry* entry) noexcept;
  std::size_t size() const noexcept { return m_size; }

  // Calls `f` with every entry, in no particular order.
  template <class F>
  void for_each(F&& f) const {
    for (const NameEntry* slot : m_slots) {
      if (slot != nullptr) f(*slot);
    }
  }

 private:
  static constexpr std::size_t kFirstCapacity = 16;
  static constexpr std::size_t kPooledLength = 8;

  std::size_t mask() const noexcept { return m_slots.size() - 1; }
  // The tag of a hash: never 0, which marks an empty slot.
  static std::uint16_t TagOf(std::size_t hash) noexcept {
    return static_cast<std::uint16_t>((hash >> 48) | 1);
  }
  NameEntry* make_entry(std::wstring_view name, std::size_t hash);
  void free_entry(NameEntry* entry) noexcept;
  void place(std::size_t i, NameEntry* entry) noexcept;
  // The slot holding `name`, or the empty slot where it would go.
  std::size_t probe(std::wstring_view name, std::size_t hash) const noexcept;
  void grow();

  BlockPool m_short_entries;
  std::vector<NameEntry*> m_slots;    // owned: freed by free_entry
  std::vector<std::uint16_t> m_tags;  // TagOf each slot's entry; 0 for an empty slot
  std::size_t m_size = 0;
};

}  // namespace depman
