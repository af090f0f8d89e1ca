// The host object model and the UTF-8 conversions.
#include "depman/host.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <typeinfo>

#include "same_name.hpp"
#include "utf8.hpp"

#if defined(__GNUG__)
#include <cxxabi.h>
#endif

namespace depman {
namespace {

// Uses the GCC ABI demangler where available; if demangling fails, or on other compilers, the raw
// type name is returned unchanged.
std::string Demangle(const char* name) {
#if defined(__GNUG__)
  int status = 0;
  // The demangled buffer is allocated with malloc, so it is released with std::free.
  std::unique_ptr<char, void (*)(void*)> readable(
      abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
  if (status == 0 && readable) return readable.get();
#endif
  return name;
}

}  // namespace

Object::~Object() = default;

// By default an object's text is its dynamic type's readable name, converted from UTF-8.
std::wstring Object::ToString() const { return ::depman::ToString(Demangle(typeid(*this).name())); }

// By default no two objects compare equal, not even an object with itself.
bool Object::Equals(const Object& /*other*/) const { return false; }

bool String::Equals(const Object& other) const {
  const auto* text = dynamic_cast<const String*>(&other);
  return text != nullptr && text->m_value == m_value;
}

// An entry is a 32-byte key and a two-pointer value (48 bytes on a 64-bit
// machine): holding short keys in place makes it no bigger than a
// std::wstring key did.
static_assert(sizeof(Dictionary::value_type) == 32 + 2 * sizeof(void*));

// Entries start in the inline buffer; only a requested capacity larger than it allocates.
Dictionary::Dictionary(std::size_t capacity) : m_data(InlineSlot()) {
  if (capacity > m_capacity) Grow(capacity);
}

Dictionary::~Dictionary() {
  Clear();
  if (m_data != InlineSlot()) std::allocator<value_type>().deallocate(m_data, m_capacity);
}

Dictionary::value_type* Dictionary::InlineSlot() noexcept {
  return std::launder(reinterpret_cast<value_type*>(m_inline));
}

// Once Append has indexed the dictionary, lookups go through the hash index; until then the
// entries are scanned in order with SameName.
const Dictionary::value_type* Dictionary::FindEntry(std::wstring_view name) const {
  if (m_index != nullptr) {
    auto it = m_index->find(name);
    return it == m_index->end() ? nullptr : m_data + it->second;
  }
  for (const value_type& entry : *this) {
    if (SameName(entry.first, name)) return &entry;
  }
  return nullptr;
}

void Dictionary::Grow(std::size_t capacity) {
  // The capacity is stored in 32 bits, so anything larger is refused before allocating.
  if (capacity > std::numeric_limits<std::uint32_t>::max())
    throw std::length_error("depman::Dictionary: too many entries");
  value_type* entries = std::allocator<value_type>().allocate(capacity);
  try {
    // The keys are const, so the entries are copied: a failure leaves them as they were.
    std::uninitialized_copy(m_data, m_data + m_size, entries);
  } catch (...) {
    std::allocator<value_type>().deallocate(entries, capacity);
    throw;
  }
  std::destroy(m_data, m_data + m_size);
  if (m_data != InlineSlot()) std::allocator<value_type>().deallocate(m_data, m_capacity);
  m_data = entries;
  m_capacity = static_cast<std::uint32_t>(capacity);
}

void Dictionary::Append(std::wstring_view name, ObjectRef value) {
  const value_type* before = m_data;
  // Growth doubles the capacity, with a floor of four: capacity 4 grows to 8, and capacity 0 grows
  // to 4.
  if (m_size == m_capacity) Grow(std::max<std::size_t>(4, 2 * std::size_t{m_capacity}));
  ::new (static_cast<void*>(m_data + m_size)) value_type(name, std::move(value));
  ++m_size;
  if (m_index == nullptr && m_size < kIndexFrom) return;
  // The index holds views into the stored keys, so it is rebuilt whenever Grow moved the entries,
  // and when the size first reaches kIndexFrom; otherwise only the new key is added.
  if (m_index != nullptr && m_data == before) {
    m_index->emplace(m_data[m_size - 1].first, m_size - 1);
  } else {
    Reindex();
  }
}

void Dictionary::Reindex() {
  m_index = std::make_unique<std::unordered_map<std::wstring_view, std::size_t>>(m_size);
  for (std::size_t i = 0; i < m_size; ++i) m_index->emplace(m_data[i].first, i);
}

void Dictionary::Add(std::wstring_view name, ObjectRef value) {
  // Add refuses a key that is already present, whereas Set replaces its value.
  if (FindEntry(name) != nullptr) {
    throw std::invalid_argument("depman::Dictionary::Add: the key \"" + ::depman::ToStrng(name) +
                                "\" is present already");
  }
  Append(name, std::move(value));
}

ObjectRef Dictionary::Get(std::wstring_view name) const {
  const value_type* entry = FindEntry(name);
  return entry != nullptr ? entry->second : nullptr;
}

const ObjectRef* Dictionary::Find(std::wstring_view name) const {
  const value_type* entry = FindEntry(name);
  return entry != nullptr ? &entry->second : nullptr;
}

void Dictionary::Set(std::wstring_view name, ObjectRef value) {
  // FindEntry is shared with the const readers; the entry it returns lives in this dictionary's
  // own storage, so its value is replaced in place.
  if (auto* entry = const_cast<value_type*>(FindEntry(name))) {
    entry->second = std::move(value);
  } else {
    Append(name, std::move(value));
  }
}

void Dictionary::Clear() noexcept {
  // The index goes first, because its keys view the entries about to be destroyed; the storage and
  // capacity are kept.
  m_index.reset();
  std::destroy(m_data, m_data + m_size);
  m_size = 0;
}

ListRef List::Names(std::initializer_list<std::wstring_view> names) {
  auto list = std::make_shared<List>(names.size());
  for (std::wstring_view name : names) list->Append(std::make_shared<String>(std::wstring(name)));
  return list;
}

std::string ToStrng(std::wstring_view text) { return EncodeUtf8(text); }

std::wstring ToString(std::string_view utf8) { return DecodeUtf8<wchar_t>(utf8); }

}  // namespace depman
