/// @file
/// The key of a Dictionary entry: an immutable wide string sized for the
/// short names that results are stored under.
///
/// A key of up to kInPlace characters (7 where wchar_t has 4 bytes) is held
/// in the key's own 32 bytes; a longer key in one heap block that it owns.
/// Every result dictionary holds at least one key, and nearly every name
/// ("c12345", "total") is that short, so such a key costs no allocation of
/// its own, and a lookup compares characters that lie in the entry itself
/// rather than in another block. (libstdc++'s std::wstring holds only 3
/// wide characters in place.)
///
/// The 32 bytes are kSlots wide characters. In place, the characters come
/// first, then NULs, and the last slot holds the count of unused slots,
/// kInPlace - size(): for a key of kInPlace characters that count is the
/// terminating NUL. On the heap, the first bytes hold the block's address
/// and the size, and the last slot holds kOnHeap, a count no key in place has.
///
/// A key reads like a std::wstring_view of its characters: it converts to
/// std::wstring_view and to std::wstring implicitly and compares with either
/// and with a `const wchar_t*`, so host code written for std::wstring keys
/// keeps compiling. Two things need the host to name the type it wants: a
/// function overloaded on both std::wstring and std::wstring_view, and
/// `key + key` (a key plus a string or a view gives a std::wstring).
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstring>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <type_traits>

#include "depman/export.hpp"

namespace depman {

/// The key of a Dictionary entry. How it holds its characters, and how far it
/// reads like a std::wstring_view, is told once, in the description of
/// dictionary_key.hpp.
class DEPMAN_EXPORT DictionaryKey {
  static constexpr std::size_t kSlots = 32 / sizeof(wchar_t);

 public:
  /// The longest key held without a heap block.
  static constexpr std::size_t kInPlace = kSlots - 1;

  /// A key with the characters of `text`.
  explicit DictionaryKey(std::wstring_view text) {
    if (text.size() <= kInPlace) {
      text.copy(m_slots.data(), text.size());
      m_slots[kInPlace] = static_cast<wchar_t>(kInPlace - text.size());
    } else {
      Spill(text);
    }
  }
  /// A copy of a key on the heap gets a block of its own.
  DictionaryKey(const DictionaryKey& other) {
    if (other.OnHeap()) {
      Spill(other);
    } else {
      m_slots = other.m_slots;
    }
  }
  /// Immutable: a key is never assigned to.
  DictionaryKey& operator=(const DictionaryKey&) = delete;
  ~DictionaryKey() {
    if (OnHeap()) delete[] HeapChars();
  }

  /// The number of characters.
  std::size_t size() const noexcept {
    const std::size_t spare = Spare();
    return spare <= kInPlace ? kInPlace - spare : HeapSize();
  }
  /// Whether the key has no characters.
  bool empty() const noexcept { return size() == 0; }
  /// The characters, followed by a NUL.
  const wchar_t* data() const noexcept { return OnHeap() ? HeapChars() : m_slots.data(); }
  /// The characters, followed by a NUL (as data()).
  const wchar_t* c_str() const noexcept { return data(); }

  /// A view of the characters, valid while the key lives.
  operator std::wstring_view() const noexcept { return {data(), size()}; }
  /// A copy of the characters.
  operator std::wstring() const { return std::wstring(data(), size()); }

  /// @name Comparison
  /// Keys compare by their characters, with each other and with strings and
  /// views (a `const wchar_t*` converts to a view).
  //@{
  /// Whether the keys have the same characters.
  friend bool operator==(const DictionaryKey& a, const DictionaryKey& b) noexcept {
    return std::wstring_view(a) == std::wstring_view(b);
  }
  /// Whether the key has the characters of `b`.
  friend bool operator==(const DictionaryKey& a, std::wstring_view b) noexcept {
    return std::wstring_view(a) == b;
  }
  /// The keys in the order of their characters, as std::wstring_view orders them.
  friend std::strong_ordering operator<=>(const DictionaryKey& a, const DictionaryKey& b) noexcept {
    return std::wstring_view(a) <=> std::wstring_view(b);
  }
  /// The key and `b` in the order of their characters.
  friend std::strong_ordering operator<=>(const DictionaryKey& a, std::wstring_view b) noexcept {
    return std::wstring_view(a) <=> b;
  }
  //@}

  /// The key's characters followed by `tail`.
  friend std::wstring operator+(const DictionaryKey& key, std::wstring_view tail) {
    std::wstring text(key);
    return text.append(tail);
  }
  /// `head` followed by the key's characters.
  friend std::wstring operator+(std::wstring_view head, const DictionaryKey& key) {
    std::wstring text(head);
    return text.append(std::wstring_view(key));
  }

  /// Writes the key's characters to `out`. A template, so that only a host
  /// that streams keys needs `<ostream>`.
  template <class Traits>
  friend std::basic_ostream<wchar_t, Traits>& operator<<(std::basic_ostream<wchar_t, Traits>& out,
                                                         const DictionaryKey& key) {
    return out << std::wstring_view(key);
  }

 private:
  using Slot = std::make_unsigned_t<wchar_t>;
  static constexpr std::size_t kOnHeap = kSlots;
  static constexpr std::size_t kSizeAt = sizeof(const wchar_t*);
  static_assert(kSizeAt + sizeof(std::size_t) <= kInPlace * sizeof(wchar_t),
                "the heap block's address and size leave the last slot free");

  std::size_t Spare() const noexcept { return static_cast<Slot>(m_slots[kInPlace]); }
  bool OnHeap() const noexcept { return Spare() == kOnHeap; }

  // The address and size of a heap key are kept in the slots' bytes.
  const wchar_t* HeapChars() const noexcept {
    const wchar_t* chars;
    std::memcpy(&chars, m_slots.data(), sizeof chars);
    return chars;
  }
  std::size_t HeapSize() const noexcept {
    std::size_t size;
    std::memcpy(&size, reinterpret_cast<const char*>(m_slots.data()) + kSizeAt, sizeof size);
    return size;
  }

  // Makes this a heap key with the characters of `text`.
  void Spill(std::wstring_view text) {
    const std::size_t size = text.size();
    wchar_t* chars = new wchar_t[size + 1];
    text.copy(chars, size);
    chars[size] = L'\0';
    std::memcpy(m_slots.data(), &chars, sizeof chars);
    std::memcpy(reinterpret_cast<char*>(m_slots.data()) + kSizeAt, &size, sizeof size);
    m_slots[kInPlace] = static_cast<wchar_t>(kOnHeap);
  }

  std::array<wchar_t, kSlots> m_slots{};
};

static_assert(sizeof(DictionaryKey) == 32);

}  // namespace depman

/// Keys hash as their characters do, so a key and a view of the same
/// characters find the same bucket.
template <>
struct std::hash<depman::DictionaryKey> {
  /// The hash of the key's characters as a std::wstring_view.
  std::size_t operator()(const depman::DictionaryKey& key) const noexcept {
    return std::hash<std::wstring_view>{}(key);
  }
};
