// Actions written in Python: the trampoline that lets a Python subclass of
// depman.Action stand where the library expects an Action, and the handover
// that keeps the Python half alive for as long as the library holds it.
#pragma once

#include <depman/depman.hpp>

#include "python_ref.hpp"

namespace depman::python {

// The C++ side of a Python subclass of depman.Action: each call goes to the
// Python method of the same name (invoke, get_defs, release). A subclass that
// does not define get_defs defines no names; one without release does nothing
// when released; one without invoke cannot be evaluated.
class PyAction final : public Action {
 public:
  DictionaryRef Invoke(const EnvironmentRef& env) override;
  ListRef GetDefs() override;
  void Release() override;
  // str() of the Python object when its class defines __str__, else the
  // class's name.
  std::wstring ToString() const override;

  // What depman.Action's own methods do when a subclass does not override them.
  DictionaryRef DefaultInvoke() const;
  ListRef DefaultGetDefs() const { return nullptr; }
  void DefaultRelease() const {}
};

// Whether `value` is a depman.Action (a Python subclass or ConstAction).
bool IsAction(py::handle value);
// The library's reference to the action `value`, or none for None. The
// reference holds the Python object too, so that an action created inline
// and then held only by the document keeps its Python methods; the object
// is let go under the GIL when the library drops the last reference.
// Anything else raises TypeError.
ActionRef ToAction(py::handle value);

}  // namespace depman::python
