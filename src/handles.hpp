// The map from host handle to node: an open-addressing hash table (linear
// probing, Fibonacci hashing) sized by the live handles.
//
// Handles are never reused, so a table indexed by handle would grow with
// every handle ever issued; this one doubles when 7/8 full and halves when
// less than 1/8 full, so its memory follows the live nodes. Handles issued
// one after another land in distinct slots almost always (multiplying by
// 2^64/phi spreads consecutive keys evenly), so a lookup usually reads one
// slot. Removal shifts the rest of a probe run back instead of leaving
// markers behind, so cycles of adding and removing nodes leave no debris.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace depman {

class Position;

class HandleIndex {
 public:
  HandleIndex();

  // The node named by `h`, or none.
  Position* find(int32_t h) const;
  // Names `p` (not null) by `h`, replacing any node `h` named before.
  void set(int32_t h, Position* p);
  // Forgets `h` if it still names `p`.
  void unset(int32_t h, const Position* p) noexcept;

  // The slots the table holds, live or empty.
  std::size_t capacity() const noexcept { return m_slots.size(); }

 private:
  struct Slot {
    Position* node = nullptr;  // none: the slot is empty
    int32_t handle = 0;
  };

  static constexpr std::size_t kMinSlots = 16;

  // The slot where the probe for `h` starts.
  std::size_t home(int32_t h) const noexcept;
  std::size_t next(std::size_t i) const noexcept { return (i + 1) & (m_slots.size() - 1); }
  // The slot holding `h`, or the empty slot that ends its probe.
  std::size_t slot_of(int32_t h) const noexcept;
  // Empties slot `i`, moving later entries of its probe run back into the gap.
  void erase_at(std::size_t i) noexcept;
  // Rehashes every entry into `slots` slots (a power of two).
  void rehash(std::size_t slots);

  std::vector<Slot> m_slots;
  std::size_t m_size = 0;  // live entries
  int m_shift = 0;         // 64 - log2(slots)
};

}  // namespace depman
