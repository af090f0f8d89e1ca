// depman.Depman: the document, with Python names for the library's operations.
#include <pybind11/stl.h>

#include <optional>

#include "actions.hpp"
#include "bindings.hpp"
#include "results.hpp"
#include "values.hpp"

namespace depman::python {

namespace {

// The notification target for a Python callable taking (handle, status).
NotifyRef ToNotify(py::handle target) {
  // None unregisters any target. A non-callable raises before anything is registered.
  if (target.is_none()) return nullptr;
  if (!PyCallable_Check(target.ptr())) {
    throw py::type_error("register_notify takes a callable or None");
  }
  SharedPyObject callable = ShareObject(py::reinterpret_borrow<py::object>(target));
  // The lambda captures the shared reference, so the callable lives as long as the Notify. The GIL
  // is taken before each call into Python.
  return std::make_shared<Notify>([callable](int32_t handle, Status status) {
    py::gil_scoped_acquire gil;
    (*callable)(handle, status);
  });
}

enum class Side { kAfter, kBefore };

// add_after and add_before: the handle given, or a new one.
int32_t Add(Depman& doc, Side side, int32_t h, py::handle action, bool lazy,
            std::optional<int32_t> newhandle) {
  const ActionRef ref = ToAction(action);
  // Without newhandle the library chooses the handle and returns it. With one, the given handle is
  // passed to the overload and returned unchanged.
  if (!newhandle) {
    return side == Side::kAfter ? doc.AddAfter(h, ref, lazy) : doc.AddBefore(h, ref, lazy);
  }
  if (side == Side::kAfter) {
    doc.AddAfter(h, ref, *newhandle, lazy);
  } else {
    doc.AddBefore(h, ref, *newhandle, lazy);
  }
  return *newhandle;
}

// Unloads and lets go of the notification target: a callable that refers
// back to the document would otherwise keep both alive, out of sight of
// Python's cycle collector. A refused Unload (from a callback) keeps it.
void Unload(Depman& doc) {
  // A std::logic_error is the refusal case, so it is rethrown with the target still registered.
  // Any other failure still drops the target before propagating, as a successful Unload does
  // below.
  try {
    doc.Unload();
  } catch (const std::logic_error&) {
    throw;
  } catch (...) {
    doc.RegisterNotify(NotifyRef());
    throw;
  }
  doc.RegisterNotify(NotifyRef());
}

py::list Handles(Depman& doc) {
  py::list handles;
  // GetHandles may return none, which gives an empty Python list.
  if (const ListRef list = doc.GetHandles()) {
    for (const auto& handle : *list) handles.append(ToPython(handle));
  }
  return handles;
}

py::list Precedents(Depman& doc, int32_t h) {
  py::list precedents;
  // Each precedent becomes a (name, handle) tuple. Dependents below are (handle, name), following
  // the pair order the library returns.
  for (const auto& [name, handle] : doc.GetPrecedents(h)) {
    precedents.append(py::make_tuple(name, handle));
  }
  return precedents;
}

py::list Dependents(Depman& doc, int32_t h) {
  py::list dependents;
  for (const auto& [handle, name] : doc.GetDependents(h)) {
    dependents.append(py::make_tuple(handle, name));
  }
  return dependents;
}

std::wstring PathText(py::handle path) {
  // os.fspath accepts str and path-like objects such as pathlib.Path. The result is converted to
  // wide text for DumpNodes.
  return py::module_::import("os").attr("fspath")(path).cast<std::wstring>();
}

// The context manager that batch() returns: a batch for its block.
class BatchScope {
 public:
  // Holding the Python document keeps it alive for the whole with block. The Depman is fetched
  // again on each enter and exit.
  explicit BatchScope(py::object doc) : m_doc(std::move(doc)) {}
  void Enter() { m_doc.cast<Depman&>().BeginBatch(); }
  void Exit() { m_doc.cast<Depman&>().EndBatch(); }

 private:
  py::object m_doc;
};

void BindStats(py::module_& module) {
  py::class_<Stats>(module, "Stats", "The work counters of a document.")
      .def_readonly("invocations", &Stats::invocations)
      .def_readonly("change_tests", &Stats::change_tests)
      .def_readonly("reuses", &Stats::reuses)
      .def_readonly("invalidated_links", &Stats::invalidated_links)
      .def_readonly("invalid_notices", &Stats::invalid_notices)
      .def_readonly("lookups", &Stats::lookups)
      .def("__eq__", [](const Stats& a, const Stats& b) { return a == b; })
      .def("__repr__", [](const Stats& s) {
        return py::str(
                   "Stats(invocations={}, change_tests={}, reuses={}, invalidated_links={}, "
                   "invalid_notices={}, lookups={})")
            .format(s.invocations, s.change_tests, s.reuses, s.invalidated_links, s.invalid_notices,
                    s.lookups);
      });
}

void BindBatchScope(py::module_& module) {
  py::class_<BatchScope>(module, "BatchScope", "A batch around a with block.")
      .def("__enter__", [](BatchScope& scope) { scope.Enter(); })
      .def("__exit__", [](BatchScope& scope, py::args) {
        // The batch ends whether or not the block raised. Returning False lets any exception
        // propagate.
        scope.Exit();
        return false;
      });
}

void BindEdits(py::class_<Depman>& doc) {
  // Argument specs shared by the edit methods: lazy defaults to False and newhandle to None.
  const auto h = py::arg("h");
  const auto action = py::arg("action");
  const auto lazy = py::arg("lazy") = false;
  const auto newhandle = py::arg("newhandle") = py::none();
  doc.def(
         "add_after",
         [](Depman& d, int32_t at, py::handle a, bool l, std::optional<int32_t> n) {
           return Add(d, Side::kAfter, at, a, l, n);
         },
         h, action, lazy, newhandle)
      .def(
          "add_before",
          [](Depman& d, int32_t at, py::handle a, bool l, std::optional<int32_t> n) {
            return Add(d, Side::kBefore, at, a, l, n);
          },
          h, action, lazy, newhandle)
      .def("remove", &Depman::Remove, h)
      .def(
          "update",
          [](Depman& d, int32_t at, py::handle a, bool l) { d.Update(at, ToAction(a), l); }, h,
          action, lazy)
      .def("clear_chain", &Depman::ClearChain, h, py::arg("depth"))
      .def("unload", &Unload)
      .def("begin_batch", &Depman::BeginBatch)
      .def("end_batch", &Depman::EndBatch)
      .def("batch", [](py::object d) { return BatchScope(std::move(d)); })
      .def("__enter__", [](py::object d) { return d; })
      .def("__exit__", [](Depman& d, py::args) {
        Unload(d);
        return false;
      });
}

void BindReads(py::class_<Depman>& doc) {
  const auto h = py::arg("h");
  const auto name = py::arg("name");
  doc.def(
         "get_value",
         [](Depman& d, int32_t at, std::wstring_view n) { return ToPython(d.GetValue(at, n)); }, h,
         name)
      .def(
          "get_value_at",
          [](Depman& d, int32_t at, std::wstring_view n) { return ToResult(d.GetValueAt(at, n)); },
          h, name)
      .def(
          "is_bound_at",
          [](Depman& d, int32_t at, std::wstring_view n) { return d.IsBoundAt(at, n) != 0; }, h,
          name)
      .def(
          "get_all_values", [](Depman& d, int32_t at) { return ToResult(d.GetAllValues(at)); }, h)
      .def(
          "ready", [](Depman& d, int32_t at) { return ToResult(d.Ready(at)); }, h)
      .def("evaluate_all", &Depman::EvaluateAll)
      .def("get_handles", &Handles)
      .def("get_last_handle", &Depman::GetLastHandle)
      .def("get_precedents", &Precedents, h)
      .def("get_dependents", &Dependents, h)
      .def("get_definers", &Depman::GetDefiners, name)
      .def("dot_graph", [](Depman& d) { return py::str(d.DotGraph()); })
      .def(
          "dump_nodes", [](Depman& d, py::handle path) { d.DumpNodes(PathText(path)); },
          py::arg("path"));
}

void BindSettings(py::class_<Depman>& doc) {
  doc.def(
         "register_notify",
         [](Depman& d, py::handle target) { d.RegisterNotify(ToNotify(target)); },
         py::arg("target"))
      .def("disable_deps", &Depman::DisableDeps)
      .def("enable_deps", &Depman::EnableDeps)
      .def("set_change_test", &Depman::SetChangeTest, py::arg("test"))
      .def("get_change_test", &Depman::GetChangeTest)
      .def("set_ready_notices", &Depman::SetReadyNotices, py::arg("on"))
      .def("get_stats", &Depman::GetStats)
      .def("reset_stats", &Depman::ResetStats);
}

}  // namespace

// Stats and BatchScope are bound here because only Depman's methods (get_stats and batch) produce
// them.
void BindDocument(py::module_& module) {
  BindStats(module);
  BindBatchScope(module);
  py::class_<Depman> doc(module, "Depman",
                         "A calculation document: an ordered list of nodes, each with an action. "
                         "Leaving a with block unloads it.");
  doc.def(py::init<>());
  BindEdits(doc);
  BindReads(doc);
  BindSettings(doc);
}

}  // namespace depman::python
