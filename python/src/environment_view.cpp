/*
 * Wraps an environment in a Python object that works only while one invoke call runs.
 * WithEnvironment builds the view, hands it to the callable and closes it on every exit, after
 * which Ref throws.
 */
#include "environment_view.hpp"

#include "results.hpp"

namespace depman::python {

const EnvironmentRef& EnvironmentView::Ref() const {
  if (m_env == nullptr) {
    throw std::logic_error("depman: an environment used after its invoke returned");
  }
  return m_env;
}

py::object EnvironmentView::Lookup(const std::wstring& name) const {
  return ToResult(Ref()->Lookup(name));
}

py::object WithEnvironment(const EnvironmentRef& env, const py::function& call) {
  py::object view = py::cast(EnvironmentView(env));
  // This reference is the instance Python holds, so closing it also disables any copy of the view
  // the callable kept, even when the call raises.
  auto& open = view.cast<EnvironmentView&>();
  struct Closer {
    EnvironmentView& view;
    ~Closer() { view.Close(); }
  } closer{open};
  return call(view);
}

void BindEnvironment(py::module_& module) {
  py::class_<EnvironmentView>(module, "Environment",
                              "How an action sees the document while its invoke runs.")
      .def("lookup", &EnvironmentView::Lookup, py::arg("name"),
           "The result of the nearest earlier node that defines `name` (computed first if "
           "needed), or None; the name becomes a dependency of the running node.");
}

}  // namespace depman::python
