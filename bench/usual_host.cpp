#include "usual_host.hpp"

#include <memory>
#include <stdexcept>
#include <utility>

#include "formulas.hpp"

namespace bench {
namespace {

[[noreturn]] void Unreadable(const std::wstring& name, const char* expected) {
  throw std::runtime_error("benchmark document: " + depman::ToStrng(name) + " holds no " +
                           expected);
}

// Reads an input as hosts usually do: the dictionary that defines the name,
// the value under it, and a checked cast to the type the formula reads.
class EnvironmentInputs {
 public:
  explicit EnvironmentInputs(depman::Environment& env) : m_env(env) {}

  double Number(const std::wstring& name) {
    auto box = std::dynamic_pointer_cast<depman::Box<double>>(ValueOf(name));
    if (box == nullptr) Unreadable(name, "number");
    return box->Value();
  }
  const std::wstring& Text(const std::wstring& name, depman::ObjectRef& hold) {
    auto text = std::dynamic_pointer_cast<depman::String>(ValueOf(name));
    if (text == nullptr) Unreadable(name, "string");
    hold = text;
    return text->Value();
  }

 private:
  depman::ObjectRef ValueOf(const std::wstring& name) {
    depman::DictionaryRef values = m_env.Lookup(name);
    return values != nullptr ? values->Get(name) : nullptr;
  }

  depman::Environment& m_env;
};

depman::DictionaryRef ResultOf(const std::wstring& name, depman::ObjectRef value) {
  auto result = std::make_shared<depman::Dictionary>();
  result->Set(name, std::move(value));
  return result;
}

class UsualCellAction final : public depman::Action {
 public:
  // `cell.constant` is the value the action computes with.
  explicit UsualCellAction(CellSpec cell)
      : m_cell(std::move(cell)), m_defs(depman::List::Names({m_cell.name})) {}

  depman::DictionaryRef Invoke(const depman::EnvironmentRef& env) override {
    CountComputation(m_cell.formula);
    EnvironmentInputs inputs(*env);
    return ResultOf(m_cell.name, Calculate(m_cell, m_cell.constant, inputs));
  }
  depman::ListRef GetDefs() override { return m_defs; }
  void Release() override {}

 private:
  CellSpec m_cell;
  depman::ListRef m_defs;
};

// Builds its own GetDefs list even when replacing an action: usual hosts do not share them.
depman::ActionRef MakeUsualAction(const CellSpec& cell, double value, const depman::ListRef&) {
  CellSpec copy = cell;
  copy.constant = value;
  return std::make_shared<UsualCellAction>(std::move(copy));
}

}  // namespace

const Host& UsualHost() {
  static const Host host{"depman-usual", MakeUsualAction, ResultOf};
  return host;
}

}  // namespace bench
