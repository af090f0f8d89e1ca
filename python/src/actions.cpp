/*
 * Lets a Python subclass of depman.Action stand wherever the library expects an Action. PyAction's
 * Invoke, GetDefs and Release each take the GIL and look for a Python override of invoke, get_defs
 * or release. When one exists they call it and convert its return value; otherwise they fall back
 * to the Default methods. The Python-visible methods of depman.Action go through the Base helpers,
 * which send a PyAction straight to those defaults. ToAction gives the library a shared pointer to
 * the C++ Action whose ownership is tied to the Python object.
 */
#include "actions.hpp"

#include "bindings.hpp"
#include "environment_view.hpp"
#include "results.hpp"
#include "values.hpp"

namespace depman::python {

namespace {

// Yields an empty function when the Python class does not override `name`. The cast to const
// Action* matches the type under which the class is registered.
py::function OverrideOf(const PyAction* action, const char* name) {
  return py::get_override(static_cast<const Action*>(action), name);
}

std::string TypeName(py::handle value) { return py::str(py::type::of(value).attr("__qualname__")); }

// None means "defines no names" and stays a null list. Every element must be a str, so the list
// only ever holds Strings.
ListRef ToNames(py::handle names) {
  if (names.is_none()) return nullptr;
  auto list = std::make_shared<List>();
  for (py::handle name : names) {
    if (!PyUnicode_Check(name.ptr())) {
      throw py::type_error("get_defs must give str names, not " + TypeName(name));
    }
    list->Append(std::make_shared<String>(name.cast<std::wstring>()));
  }
  return list;
}

py::object FromNames(const ListRef& names) {
  if (names == nullptr) return py::none();
  py::list result;
  // A none element becomes the empty string rather than None.
  for (const auto& name : *names) result.append(py::cast(name ? name->ToString() : L""));
  return result;
}

// depman.Action's own methods: a subclass's override when called through
// super() must not come back to that override.
DictionaryRef BaseInvoke(Action& action, const EnvironmentRef& env) {
  // Only a PyAction has Default methods. Any other Action, such as ConstAction, runs its own C++
  // implementation, which never leads back to a Python override.
  if (auto* own = dynamic_cast<PyAction*>(&action)) return own->DefaultInvoke();
  return action.Invoke(env);
}

ListRef BaseGetDefs(Action& action) {
  if (auto* own = dynamic_cast<PyAction*>(&action)) return own->DefaultGetDefs();
  return action.GetDefs();
}

void BaseRelease(Action& action) {
  if (auto* own = dynamic_cast<PyAction*>(&action)) return own->DefaultRelease();
  action.Release();
}

}  // namespace

DictionaryRef PyAction::Invoke(const EnvironmentRef& env) {
  py::gil_scoped_acquire gil;
  // The override's return value must convert through ToDictionary, which is where a non-mapping
  // result would fail.
  if (py::function invoke = OverrideOf(this, "invoke")) {
    return ToDictionary(WithEnvironment(env, invoke));
  }
  return DefaultInvoke();
}

ListRef PyAction::GetDefs() {
  py::gil_scoped_acquire gil;
  if (py::function get_defs = OverrideOf(this, "get_defs")) return ToNames(get_defs());
  return DefaultGetDefs();
}

void PyAction::Release() {
  py::gil_scoped_acquire gil;
  if (py::function release = OverrideOf(this, "release")) {
    release();
    return;
  }
  DefaultRelease();
}

std::wstring PyAction::ToString() const {
  py::gil_scoped_acquire gil;
  const py::object self = py::cast(static_cast<const Action*>(this));
  const py::object type = py::type::of(self);
  // The test compares attributes by identity, so it is true only when some class in the MRO
  // replaces object.__str__.
  const bool has_text =
      !type.attr("__str__").is(py::module_::import("builtins").attr("object").attr("__str__"));
  return py::str(has_text ? py::str(self) : type.attr("__qualname__")).cast<std::wstring>();
}

DictionaryRef PyAction::DefaultInvoke() const {
  py::gil_scoped_acquire gil;
  // Always raises. This happens when a subclass lacks invoke, or when an override calls
  // super().invoke().
  throw py::type_error(std::string("depman.Action subclass ") +
                       TypeName(py::cast(static_cast<const Action*>(this))) +
                       " does not define invoke(self, env)");
}

bool IsAction(py::handle value) { return py::isinstance<Action>(value); }

ActionRef ToAction(py::handle value) {
  if (value.is_none()) return nullptr;
  if (!IsAction(value)) {
    throw py::type_error("expected a depman.Action or None, not " + TypeName(value));
  }
  auto& action = value.cast<Action&>();
  // The aliasing constructor points at the C++ Action but shares ownership of the Python object.
  // The Python half, with its methods, therefore lives as long as any library reference does.
  return ActionRef(ShareObject(py::reinterpret_borrow<py::object>(value)), &action);
}

void BindActions(py::module_& module) {
  BindEnvironment(module);
  py::class_<Action, PyAction, std::shared_ptr<Action>>(
      module, "Action",
      "A node's computation. Subclass it and define invoke(self, env), returning a "
      "mapping from name to value; get_defs(self), the names it defines (or None); "
      "release(self), called when a chain link that held it goes.")
      .def(py::init<>())
      .def(
          "invoke",
          [](Action& action, const EnvironmentView& env) {
            return ToResult(BaseInvoke(action, env.Ref()));
          },
          py::arg("env"))
      .def("get_defs", [](Action& action) { return FromNames(BaseGetDefs(action)); })
      .def("release", &BaseRelease);

  // Deriving from Action in Python lets IsAction and ToAction accept a ConstAction. Its value is
  // converted by ToHost once, at construction.
  py::class_<ConstAction, Action, std::shared_ptr<ConstAction>>(
      module, "ConstAction", "An action whose result holds one constant under \"%result\".")
      .def(py::init([](py::handle value) { return std::make_shared<ConstAction>(ToHost(value)); }),
           py::arg("value"));
}

}  // namespace depman::python
