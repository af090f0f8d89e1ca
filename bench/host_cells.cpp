#include "host_cells.hpp"

#include <utility>

namespace bench {
namespace {

// Reads a name through the environment that depman hands to a running action.
class EnvironmentReader final : public InputReader {
 public:
  explicit EnvironmentReader(depman::Environment& env) : m_env(env) {}
  depman::ObjectRef Read(const std::wstring& name) override {
    depman::DictionaryRef values = m_env.Lookup(name);
    return values != nullptr ? values->Get(name) : nullptr;
  }

 private:
  depman::Environment& m_env;
};

// One entry, sized for it.
depman::DictionaryRef ResultOf(const std::wstring& name, depman::ObjectRef value) {
  auto result = std::make_shared<depman::Dictionary>(1);
  result->Set(name, std::move(value));
  return result;
}

// Defines one name: the cell's value, computed from the names it looks up.
class CellAction final : public depman::Action {
 public:
  CellAction(const CellSpec& cell, double constant, depman::ListRef defs)
      : m_cell(cell), m_constant(constant), m_defs(std::move(defs)) {}

  depman::DictionaryRef Invoke(const depman::EnvironmentRef& env) override {
    EnvironmentReader reader(*env);
    return ResultOf(m_cell.name, Compute(m_cell, m_constant, reader));
  }
  depman::ListRef GetDefs() override { return m_defs; }
  void Release() override {}

 private:
  const CellSpec& m_cell;  // the workload outlives its documents
  double m_constant;
  depman::ListRef m_defs;
};

depman::ActionRef MakeCellAction(const CellSpec& cell, double value, const depman::ListRef& defs) {
  return std::make_shared<CellAction>(cell, value,
                                      defs != nullptr ? defs : depman::List::Names({cell.name}));
}

}  // namespace

const Host& CellsHost() {
  static const Host host{"depman", MakeCellAction, ResultOf};
  return host;
}

}  // namespace bench
