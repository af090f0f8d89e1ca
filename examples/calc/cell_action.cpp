/*
 * Runs a parsed cell program as a depman action: Invoke evaluates the statements in order into one
 * result dictionary, keyed by each statement's target or by kBareValueKey. CellNames gives the
 * evaluator names from that partial result first, then through the depman environment. Failures
 * become values: a syntax error or an EvalError turns into a CalcError naming this node's handle
 * and the statement's target, while an error value read from another cell is returned as it is.
 */
#include "cell_action.hpp"

#include <cstdint>
#include <optional>
#include <utility>

#include "evaluator.hpp"
#include "value.hpp"

namespace calc {
namespace {

// One String per target, in the program's order; the list is sized to the target count before
// appending.
depman::ListRef NamesOf(const CellProgram& program) {
  auto names = std::make_shared<depman::List>(program.targets.size());
  for (const std::wstring& target : program.targets) {
    names->Append(std::make_shared<depman::String>(target));
  }
  return names;
}

// A name is read from the cell's own earlier statements first, then from the
// document: the environment resolves it to the nearest earlier cell that
// defines it and records the dependency.
class CellNames final : public NameReader {
 public:
  CellNames(const depman::Dictionary& own, depman::Environment& document)
      : m_own(own), m_document(document) {}

  Value Read(const std::wstring& name) override {
    // A name assigned by an earlier statement of this same cell is taken from the partial result
    // and shadows any other cell's definition.
    if (depman::ObjectRef value = m_own.Get(name)) return Unwrap(name, value);
    const depman::DictionaryRef definer = m_document.Lookup(name);
    depman::ObjectRef value = definer ? definer->Get(name) : nullptr;
    // Reached both when no cell defines the name and when the definer's dictionary holds nothing
    // under it.
    if (!value) throw EvalError(L"unknown name '" + name + L"'");
    return Unwrap(name, value);
  }

 private:
  static Value Unwrap(const std::wstring& name, const depman::ObjectRef& value) {
    // Numbers are tried before strings; a CalcError is rethrown inside an EvalError so Run can
    // hand the original error object on.
    if (const std::optional<double> number = depman::As<double>(value)) return *number;
    if (std::optional<std::wstring> text = depman::As<std::wstring>(value)) return *std::move(text);
    if (auto error = std::dynamic_pointer_cast<CalcError>(value)) throw EvalError(error);
    throw EvalError(L"'" + name + L"' holds " + value->ToString() + L", not a number or string");
  }

  const depman::Dictionary& m_own;
  depman::Environment& m_document;
};

}  // namespace

CellAction::CellAction(std::shared_ptr<const CellProgram> program, std::wstring text)
    : m_program(std::move(program)), m_text(std::move(text)), m_defs(NamesOf(*m_program)) {}

depman::DictionaryRef CellAction::Invoke(const depman::EnvironmentRef& env) {
  // Sized to the statement count, one entry per statement.
  auto result = std::make_shared<depman::Dictionary>(m_program->statements.size());
  for (const Statement& statement : m_program->statements) {
    const std::wstring_view key = statement.target ? *statement.target : kBareValueKey;
    // The partially filled result goes to Run, so each statement can read the ones before it.
    result->Set(key, Run(statement, result, env));
  }
  return result;
}

depman::ObjectRef CellAction::Run(const Statement& statement, const depman::DictionaryRef& result,
                                  const depman::EnvironmentRef& env) const {
  // An error value names the cell it arose in: the node this action runs for.
  const int32_t origin_cell = env->NodeHandle();
  const std::wstring origin_name = statement.target.value_or(L"");
  // A statement with no expression failed to parse; its stored syntax error becomes the value.
  if (!statement.expr) {
    return std::make_shared<CalcError>(statement.syntax_error, origin_cell, origin_name);
  }
  try {
    // CellNames holds references to `*result` and `*env`, valid only for this call.
    CellNames names(*result, *env);
    return ToObject(Evaluate(*statement.expr, names));
  } catch (const EvalError& error) {
    // An error read from another cell is returned unchanged, so it keeps naming the cell where it
    // first arose.
    if (error.read()) return error.read();
    return std::make_shared<CalcError>(error.message(), origin_cell, origin_name);
  }
}

}  // namespace calc
