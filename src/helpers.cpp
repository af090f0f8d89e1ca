// The out-of-line part of depman/helpers.hpp: the declared names of an action
// made by MakeAction and the check of its results against them.
#include "depman/helpers.hpp"

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>

namespace depman::detail {
namespace {

// Keys beginning with '%' are accepted from any action without being declared.
bool IsLibraryKey(std::wstring_view key) { return key.starts_with(L'%'); }

std::string UndeclaredKeyMessage(std::wstring_view key, int32_t handle, const List& declared) {
  std::string message = "depman: the action of node " + std::to_string(handle) +
                        " returned the undeclared key \"" + ToStrng(key) + "\"; it declares ";
  if (declared.Count() == 0) return message + "no names";
  for (std::size_t i = 0; i < declared.Count(); ++i) {
    if (i > 0) message += ", ";
    message += "\"" + ToStrng(declared[i]->ToString()) + "\"";
  }
  return message;
}

}  // namespace

// The list keeps the names in their given order for the error message; only m_sorted is sorted,
// after the list is built, so the message shows them as declared.
DeclaredNames::DeclaredNames(std::vector<std::wstring> names) : m_sorted(std::move(names)) {
  m_list = std::make_shared<List>(m_sorted.size());
  for (const std::wstring& name : m_sorted) m_list->Append(std::make_shared<String>(name));
  std::sort(m_sorted.begin(), m_sorted.end());
}

// Each result key must be a library key or be found by binary search among the sorted names; the
// first other key throws, naming the node and every declared name.
void DeclaredNames::Check(const Dictionary& result, int32_t handle) const {
  for (const auto& entry : result) {
    const std::wstring_view name = entry.first;
    if (IsLibraryKey(name) ||
        std::binary_search(m_sorted.begin(), m_sorted.end(), name, std::less<>())) {
      continue;
    }
    throw std::logic_error(UndeclaredKeyMessage(name, handle, *m_list));
  }
}

}  // namespace depman::detail
