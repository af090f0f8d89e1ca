// Result dictionaries as Python sees them: read-only mappings over the
// library's Dictionary, and the conversion of what an action's invoke returns.
#pragma once

#include <depman/depman.hpp>

#include "python_ref.hpp"

namespace depman::python {

// A read-only view of a result dictionary; the dictionary never changes once
// an action has returned it, so the view needs no copy.
class ResultView {
 public:
  explicit ResultView(DictionaryRef values) : m_values(std::move(values)) {}

  const Dictionary& Values() const noexcept { return *m_values; }

 private:
  DictionaryRef m_values;
};

// The Python object for a result: a ResultView, or None for none.
py::object ToResult(DictionaryRef values);
// The dictionary for a mapping from str to values; none for None. A key that
// is not a str raises TypeError.
DictionaryRef ToDictionary(py::handle mapping);

}  // namespace depman::python
