/*
 * Holds the first dependency in place and the rest in a heap Rest. Once the count passes
 * kLinearDeps, lookup switches from a linear scan to a hash index. The remembered list records the
 * indexes of the other dependencies whose value is cached, in the order they were remembered, and
 * order_remembered sorts it when asked.
 */
#include "dependencies.hpp"

#include <algorithm>

namespace depman {

std::size_t Dependencies::find(const NameEntry* name) const {
  if (m_rest != nullptr && m_rest->index != nullptr) {
    auto it = m_rest->index->find(name);
    // The index covers every dependency, the first included, because it is built from all of them.
    return it == m_rest->index->end() ? size() : it->second;
  }
  const std::size_t n = size();
  for (std::size_t i = 0; i < n; ++i) {
    if ((*this)[i].name == name) return i;
  }
  return n;
}

std::size_t Dependencies::push_back(NameEntry* name) {
  if (m_first.name == nullptr) {
    m_first.name = name;
    return 0;
  }
  if (m_rest == nullptr) m_rest = std::make_unique<Rest>();
  const std::size_t index = size();
  m_rest->deps.push_back({name, RememberedValue()});
  if (m_rest->index != nullptr) {
    m_rest->index->emplace(name, index);
  } else if (size() > kLinearDeps) {
    auto by_name = std::make_unique<std::unordered_map<const NameEntry*, std::size_t>>();
    for (std::size_t i = 0; i < size(); ++i) by_name->emplace((*this)[i].name, i);
    m_rest->index = std::move(by_name);
  }
  return index;
}

void Dependencies::clear() noexcept {
  m_first = Dependency();
  m_rest.reset();
}

void Dependencies::remember(std::size_t i, RememberedValue value) {
  Dependency& dep = (*this)[i];
  // m_first.cached() tracks index 0, and a dependency that is already cached is not listed again.
  if (i != 0 && !dep.cached()) {
    InlineVector<std::uint32_t, 2>& list = m_rest->remembered;
    if (!list.empty() && i < list[list.size() - 1]) m_rest->in_order = false;
    list.push_back(static_cast<std::uint32_t>(i));
  }
  dep.value = std::move(value);
}

std::size_t Dependencies::remembered(std::size_t k) const noexcept {
  // The first dependency has the lowest index: it leads when remembered.
  if (m_first.cached()) {
    if (k == 0) return 0;
    --k;
  }
  return m_rest->remembered[k];
}

void Dependencies::order_remembered() noexcept {
  if (m_rest == nullptr || m_rest->in_order) return;
  std::sort(m_rest->remembered.begin(), m_rest->remembered.end());
  m_rest->in_order = true;
}

void Dependencies::forget_values() noexcept {
  m_first.value = RememberedValue();
  if (m_rest == nullptr) return;
  // The list holds full indexes, while deps starts at index 1, hence the offset of one.
  for (std::uint32_t i : m_rest->remembered) m_rest->deps[i - 1].value = RememberedValue();
  m_rest->remembered.clear();
  m_rest->in_order = true;
}

}  // namespace depman
