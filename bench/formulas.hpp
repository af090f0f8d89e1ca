// The arithmetic of every formula, written once for any way a host reads its
// inputs: Compute() reads through an InputReader, the usual host through its
// own environment reads, and both must give the same values.
#pragma once

#include <cmath>
#include <concepts>
#include <cstdint>
#include <depman/host.hpp>
#include <memory>
#include <stdexcept>
#include <string>

#include "cells.hpp"

namespace bench {

// How a formula reads its inputs. The documents are built so that every input
// holds the type its formula reads; a reader throws when it does not.
//   Number(name):       the number defined under `name`.
//   Text(name, hold):   the string defined under `name`; `hold` keeps it alive
//                       for as long as the caller uses the reference.
template <class T>
concept CellInputs = requires(T& inputs, const std::wstring& name, depman::ObjectRef& hold) {
  { inputs.Number(name) } -> std::same_as<double>;
  { inputs.Text(name, hold) } -> std::same_as<const std::wstring&>;
};

namespace formula_detail {

inline constexpr double kLadderModulus = 1000003;

inline depman::ObjectRef NumberValue(double value) {
  return std::make_shared<depman::Box<double>>(value);
}
inline depman::ObjectRef TextValue(std::wstring value) {
  return std::make_shared<depman::String>(std::move(value));
}

template <CellInputs Inputs>
double Sum(const CellSpec& cell, Inputs& inputs) {
  double sum = 0;
  for (const std::wstring& input : cell.inputs) sum += inputs.Number(input);
  return sum;
}

}  // namespace formula_detail

// The value of `cell`, its inputs read from `inputs`. `constant` stands in for
// the cell's own (an input's new value). Counts nothing: see CountComputation.
template <CellInputs Inputs>
depman::ObjectRef Calculate(const CellSpec& cell, double constant, Inputs& inputs) {
  using namespace formula_detail;
  switch (cell.formula) {
    case Formula::kInput:
      return NumberValue(constant);
    case Formula::kAddConstant:
      return NumberValue(inputs.Number(cell.inputs[0]) + constant);
    case Formula::kSum:
      return NumberValue(Sum(cell, inputs));
    case Formula::kLadder:
      return NumberValue(std::fmod(Sum(cell, inputs), kLadderModulus));
    case Formula::kSign:
      return TextValue(inputs.Number(cell.inputs[0]) > 0 ? L"pos" : L"neg");
    case Formula::kRound:
      return NumberValue(std::round(inputs.Number(cell.inputs[0])));
    case Formula::kConcat: {
      depman::ObjectRef hold;
      return TextValue(inputs.Text(cell.inputs[0], hold) +
                       std::to_wstring(static_cast<std::int64_t>(constant)));
    }
  }
  throw std::logic_error("benchmark document: unknown formula");
}

}  // namespace bench
