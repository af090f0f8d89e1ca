// The extension module depman._depman; the package depman re-exports it.
#include <system_error>

#include "bindings.hpp"

PYBIND11_MODULE(_depman, module) {
  namespace python = depman::python;
  module.doc() = "An in-process dependency manager for calculation documents.";
  // A file DumpNodes cannot open is an OSError to Python, as for open().
  pybind11::register_exception_translator([](std::exception_ptr failure) {
    try {
      if (failure) std::rethrow_exception(failure);
    } catch (const std::system_error& error) {
      PyErr_SetString(PyExc_OSError, error.what());
    }
  });
  python::BindEnums(module);
  python::BindResults(module);
  python::BindActions(module);
  python::BindDocument(module);
}
