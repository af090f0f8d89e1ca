/*
 * Converts values both ways between Python and the library's Object model. ToHost maps None to
 * none and str to String, passes objects IsAction accepts to ToAction, and wraps the rest in a
 * PyValue; ToPython reverses this, giving Result views for dictionaries, new lists for lists and
 * unboxed scalars, else the object's string.
 */
#include "values.hpp"

#include <cmath>

#include "actions.hpp"
#include "results.hpp"

namespace depman::python {

namespace {

bool IsNan(py::handle value) {
  return PyFloat_Check(value.ptr()) && std::isnan(PyFloat_AS_DOUBLE(value.ptr()));
}

// The library's own value types, for results that C++ code put together.
py::object BoxToPython(const Object& value) {
  // Tried in order; a value matching no box yields an empty object, which tests false in ToPython.
  if (const auto* number = dynamic_cast<const Box<double>*>(&value)) {
    return py::float_(number->Value());
  }
  if (const auto* integer = dynamic_cast<const Box<int32_t>*>(&value)) {
    return py::int_(integer->Value());
  }
  if (const auto* flag = dynamic_cast<const Box<bool>*>(&value)) return py::bool_(flag->Value());
  if (const auto* status = dynamic_cast<const Box<Status>*>(&value)) {
    return py::cast(status->Value());
  }
  return py::object();
}

}  // namespace

// Drops the reference under the GIL, then releases the emptied handle so m_value's own destructor
// decrements nothing without the GIL.
PyValue::~PyValue() {
  WithGil([this] { m_value = py::object(); });
  // Without an interpreter the reference can only be abandoned.
  m_value.release();
}

std::wstring PyValue::ToString() const {
  py::gil_scoped_acquire gil;
  return py::str(m_value).cast<std::wstring>();
}

bool PyValue::Equals(const Object& other) const {
  const auto* that = dynamic_cast<const PyValue*>(&other);
  if (that == nullptr) return false;
  py::gil_scoped_acquire gil;
  // RichCompareBool already counts one object as equal to itself; this covers two distinct NaN
  // floats, which == calls unequal and which would otherwise count as changed.
  if (IsNan(m_value) && IsNan(that->m_value)) return true;
  const int equal = PyObject_RichCompareBool(m_value.ptr(), that->m_value.ptr(), Py_EQ);
  if (equal < 0) throw py::error_already_set();
  return equal == 1;
}

ObjectRef ToHost(py::handle value) {
  if (value.is_none()) return nullptr;
  if (PyUnicode_Check(value.ptr())) return std::make_shared<String>(value.cast<std::wstring>());
  if (IsAction(value)) return ToAction(value);
  return std::make_shared<PyValue>(py::reinterpret_borrow<py::object>(value));
}

py::object ToPython(const ObjectRef& value) {
  if (value == nullptr) return py::none();
  if (const auto* held = dynamic_cast<const PyValue*>(value.get())) return held->Value();
  if (const auto* text = dynamic_cast<const String*>(value.get())) return py::cast(text->Value());
  if (auto dictionary = std::dynamic_pointer_cast<Dictionary>(value)) {
    return ToResult(std::move(dictionary));
  }
  if (auto action = std::dynamic_pointer_cast<Action>(value)) return py::cast(action);
  if (const auto* list = dynamic_cast<const List*>(value.get())) {
    py::list items;
    for (const auto& item : *list) items.append(ToPython(item));
    return items;
  }
  if (py::object boxed = BoxToPython(*value)) return boxed;
  return py::str(py::cast(value->ToString()));
}

}  // namespace depman::python
