/*
 * Keeps one entry per name in a block holding the entry and then its characters, short names drawn
 * from the table's pool and longer ones from the heap. Lookups go through probe(), which walks
 * slots linearly from the hash's home and uses the 16-bit tags to skip other names. intern() grows
 * the table before it can pass four fifths full, and erase() frees an entry and moves later
 * entries back so every probe chain stays unbroken.
 */
#include "names.hpp"

#include <cstring>
#include <functional>
#include <new>
#include <utility>

namespace depman {
namespace {

std::size_t HashOf(std::wstring_view name) noexcept { return std::hash<std::wstring_view>{}(name); }

}  // namespace

NameEntry* NameEntry::Make(void* block, std::wstring_view name, std::size_t hash) noexcept {
  // The characters are copied directly after the entry, which is where characters() reads them
  // (this + 1).
  auto* entry = new (block) NameEntry(hash, name.size());
  std::memcpy(static_cast<char*>(block) + sizeof(NameEntry), name.data(),
              name.size() * sizeof(wchar_t));
  return entry;
}

NameTable::NameTable() : m_short_entries(NameEntry::BlockSize(kPooledLength), alignof(NameEntry)) {}

NameTable::~NameTable() {
  for (NameEntry* entry : m_slots) {
    if (entry != nullptr) free_entry(entry);
  }
}

NameEntry* NameTable::make_entry(std::wstring_view name, std::size_t hash) {
  // free_entry() repeats this length test, so a block returns to where it came from: 8 characters
  // go to the pool, 9 to the heap.
  void* block = name.size() <= kPooledLength
                    ? m_short_entries.allocate(NameEntry::BlockSize(name.size()))
                    : ::operator new(NameEntry::BlockSize(name.size()));
  return NameEntry::Make(block, name, hash);
}

void NameTable::free_entry(NameEntry* entry) noexcept {
  const bool pooled = entry->m_length <= kPooledLength;
  entry->~NameEntry();
  if (pooled) {
    m_short_entries.deallocate(entry);
  } else {
    ::operator delete(static_cast<void*>(entry));
  }
}

std::size_t NameTable::probe(std::wstring_view name, std::size_t hash) const noexcept {
  const std::uint16_t tag = TagOf(hash);
  std::size_t i = hash & mask();
  // This ends because the table is never full, so an empty slot is always found.
  for (; m_tags[i] != 0; i = (i + 1) & mask()) {
    if (m_tags[i] == tag && m_slots[i]->hash() == hash && SameName(m_slots[i]->name(), name)) {
      break;
    }
  }
  return i;
}

void NameTable::place(std::size_t i, NameEntry* entry) noexcept {
  m_tags[i] = TagOf(entry->hash());
  m_slots[i] = entry;
}

NameEntry* NameTable::find(std::wstring_view name) const noexcept {
  // With no slots, mask() would wrap around and there would be nothing to index.
  if (m_size == 0) return nullptr;
  return m_slots[probe(name, HashOf(name))];
}

NameEntry* NameTable::intern(std::wstring_view name) {
  const std::size_t hash = HashOf(name);
  if (m_size != 0) {
    if (NameEntry* found = m_slots[probe(name, hash)]) return found;
  }
  // Growth happens before insertion: 16 slots hold 12 names, and the 13th (65 > 64) doubles the
  // table first. The probe is then run again, since slots have moved.
  if ((m_size + 1) * 5 > m_slots.size() * 4) grow();
  NameEntry* entry = make_entry(name, hash);
  place(probe(name, hash), entry);
  ++m_size;
  return entry;
}

void NameTable::grow() {
  // Doubling keeps the capacity a power of two, which mask() needs.
  const std::size_t capacity = m_slots.empty() ? kFirstCapacity : m_slots.size() * 2;
  std::vector<NameEntry*> slots(capacity);
  std::vector<std::uint16_t> tags(capacity, 0);
  std::swap(slots, m_slots);
  std::swap(tags, m_tags);
  for (NameEntry* entry : slots) {
    if (entry == nullptr) continue;
    // Entries are all distinct, so a rehash only needs the first empty slot.
    std::size_t i = entry->hash() & mask();
    while (m_tags[i] != 0) i = (i + 1) & mask();
    place(i, entry);
  }
}

void NameTable::erase(const NameEntry* entry) noexcept {
  std::size_t gap = probe(entry->name(), entry->hash());
  free_entry(m_slots[gap]);
  m_slots[gap] = nullptr;
  m_tags[gap] = 0;
  --m_size;
  // Close the gap: an entry after it moves back unless its home slot lies
  // cyclically after the gap and no later than where it sits.
  for (std::size_t i = (gap + 1) & mask(); m_tags[i] != 0; i = (i + 1) & mask()) {
    const std::size_t home = m_slots[i]->hash() & mask();
    // With gap 5 and i 7, home 6 stays and home 4 moves. On a 16-slot wrap with gap 14 and i 1,
    // home 15 stays.
    const bool stays = gap <= i ? (gap < home && home <= i) : (gap < home || home <= i);
    if (!stays) {
      place(gap, m_slots[i]);
      m_slots[i] = nullptr;
      m_tags[i] = 0;
      gap = i;
    }
  }
  // An emptied table lets go of its slots.
  if (m_size == 0) {
    // The next intern() then finds no slots and grows back to kFirstCapacity.
    std::vector<NameEntry*>().swap(m_slots);
    std::vector<std::uint16_t>().swap(m_tags);
  }
}

}  // namespace depman
