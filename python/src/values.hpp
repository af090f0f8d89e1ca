// Python values in the library's object model. A Python object travels as it
// is, inside a PyValue; a str becomes the library's String, so the default
// change test keeps results whose strings come out equal.
#pragma once

#include <depman/depman.hpp>

#include "python_ref.hpp"

namespace depman::python {

// A host object holding one Python object (never None: None is none).
class PyValue final : public Object {
 public:
  explicit PyValue(py::object value) : m_value(std::move(value)) {}
  ~PyValue() override;

  const py::object& Value() const noexcept { return m_value; }

  // str() of the object.
  std::wstring ToString() const override;
  // Python ==, for ChangeTest::VALUES; two float NaNs count as equal. An ==
  // that raises throws py::error_already_set, a host failure.
  bool Equals(const Object& other) const override;

 private:
  py::object m_value;
};

// The host object for a Python value: none for None, an action for an Action
// instance, a String for a str, else a PyValue.
ObjectRef ToHost(py::handle value);
// The Python value for a host object: the inverse of ToHost, a read-only
// mapping for a dictionary, and the natural Python value for the library's
// boxes and lists.
py::object ToPython(const ObjectRef& value);

}  // namespace depman::python
