// Sharing Python objects with the library: depman copies and drops its values
// and actions wherever its own bookkeeping says, so a Python reference held on
// the C++ side is counted and let go only with the GIL held.
#pragma once

#include <pybind11/pybind11.h>

#include <memory>

namespace depman::python {

namespace py = pybind11;

// Runs `drop` with the GIL held, taking it only when this thread lacks it.
// After the interpreter has finalized there is nothing left to drop into.
template <class F>
void WithGil(F&& drop) {
  if (!Py_IsInitialized()) return;
  if (PyGILState_Check()) {
    drop();
  } else {
    py::gil_scoped_acquire gil;
    drop();
  }
}

// A Python reference that the library may copy and drop freely: the copies
// share one py::object, released under the GIL when the last copy goes.
using SharedPyObject = std::shared_ptr<py::object>;

inline SharedPyObject ShareObject(py::object object) {
  return SharedPyObject(new py::object(std::move(object)),
                        [](py::object* held) { WithGil([held] { delete held; }); });
}

}  // namespace depman::python
