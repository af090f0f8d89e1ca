// The environment an action's invoke receives, valid only while that call runs.
#pragma once

#include <depman/depman.hpp>

#include "python_ref.hpp"

namespace depman::python {

class EnvironmentView {
 public:
  explicit EnvironmentView(EnvironmentRef env) : m_env(std::move(env)) {}

  // The result of the nearest earlier node that defines `name`, or None;
  // `name` becomes a dependency of the running node. RuntimeError once the
  // invoke that received this environment has returned.
  py::object Lookup(const std::wstring& name) const;
  const EnvironmentRef& Ref() const;
  // Ends the view's validity when its invoke returns.
  void Close() noexcept { m_env.reset(); }

 private:
  EnvironmentRef m_env;
};

// Hands `env` to `call` as a Python EnvironmentView, closed when `call` ends.
py::object WithEnvironment(const EnvironmentRef& env, const py::function& call);

void BindEnvironment(py::module_& module);

}  // namespace depman::python
