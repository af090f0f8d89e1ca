// The parts of the module, each binding the names of one concern.
#pragma once

#include <depman/depman.hpp>

#include "python_ref.hpp"

namespace depman::python {

void BindEnums(py::module_& module);     // Status, ResolveMode, ChangeTest
void BindResults(py::module_& module);   // Result
void BindActions(py::module_& module);   // Environment, Action, ConstAction
void BindDocument(py::module_& module);  // Depman, Stats, the batch scope

}  // namespace depman::python
