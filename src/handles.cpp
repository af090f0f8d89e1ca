#include "handles.hpp"

#include <bit>
#include <new>
#include <utility>

namespace depman {

namespace {

// 2^64 divided by the golden ratio: consecutive keys times it fall far
// apart in the top bits.
constexpr std::uint64_t kFibonacci = 0x9E3779B97F4A7C15ull;

}  // namespace

HandleIndex::HandleIndex() { rehash(kMinSlots); }

std::size_t HandleIndex::home(int32_t h) const noexcept {
  return static_cast<std::size_t>(
      (static_cast<std::uint64_t>(static_cast<uint32_t>(h)) * kFibonacci) >> m_shift);
}

std::size_t HandleIndex::slot_of(int32_t h) const noexcept {
  std::size_t i = home(h);
  while (m_slots[i].node != nullptr && m_slots[i].handle != h) i = next(i);
  return i;
}

Position* HandleIndex::find(int32_t h) const { return m_slots[slot_of(h)].node; }

void HandleIndex::set(int32_t h, Position* p) {
  if (8 * (m_size + 1) > 7 * m_slots.size()) rehash(2 * m_slots.size());
  Slot& slot = m_slots[slot_of(h)];
  if (slot.node == nullptr) ++m_size;
  slot = Slot{p, h};
}

void HandleIndex::unset(int32_t h, const Position* p) noexcept {
  const std::size_t i = slot_of(h);
  if (m_slots[i].node != p || p == nullptr) return;
  erase_at(i);
  --m_size;
  if (m_slots.size() > kMinSlots && 8 * m_size < m_slots.size()) {
    // Shrinking only saves memory: without the memory to do it, the table
    // stays as large as it is, and forgetting the handle still succeeds.
    try {
      rehash(m_slots.size() / 2);
    } catch (const std::bad_alloc&) {
    }
  }
}

// An entry at `i` may fill the gap unless its probe starts after the gap,
// that is between the gap and `i` (cyclically).
void HandleIndex::erase_at(std::size_t gap) noexcept {
  const std::size_t mask = m_slots.size() - 1;
  for (std::size_t i = next(gap); m_slots[i].node != nullptr; i = next(i)) {
    if (((i - home(m_slots[i].handle)) & mask) >= ((i - gap) & mask)) {
      m_slots[gap] = m_slots[i];
      gap = i;
    }
  }
  m_slots[gap] = Slot{};
}

void HandleIndex::rehash(std::size_t slots) {
  std::vector<Slot> old = std::exchange(m_slots, std::vector<Slot>(slots));
  m_shift = 64 - std::countr_zero(slots);
  for (const Slot& s : old) {
    if (s.node != nullptr) m_slots[slot_of(s.handle)] = s;
  }
}

}  // namespace depman
