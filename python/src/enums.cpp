/*
 * Exposes the library's Status, ResolveMode and ChangeTest enumerations to Python under their C++
 * member names, so Python code compares and passes the same values.
 */
#include "bindings.hpp"

namespace depman::python {

// The module initializer calls this first, ahead of results, actions and the document.
void BindEnums(py::module_& module) {
  py::enum_<Status>(module, "Status", "A node's status as reported to the notification target.")
      .value("NODE_INVALID", Status::NODE_INVALID)
      .value("NODE_COMPUTING", Status::NODE_COMPUTING)
      .value("NODE_NOT_COMPUTING", Status::NODE_NOT_COMPUTING)
      .value("NODE_READY", Status::NODE_READY)
      .value("NODE_SYNC", Status::NODE_SYNC);
  py::enum_<ResolveMode>(module, "ResolveMode", "Which definition of a name a node sees.")
      .value("AT", ResolveMode::AT)
      .value("BEFORE", ResolveMode::BEFORE)
      .value("AT_OR_BEFORE", ResolveMode::AT_OR_BEFORE);
  py::enum_<ChangeTest>(module, "ChangeTest",
                        "What the change test compares to keep an invalidated result.")
      .value("STRINGS", ChangeTest::STRINGS)
      .value("VALUES", ChangeTest::VALUES);
}

}  // namespace depman::python
