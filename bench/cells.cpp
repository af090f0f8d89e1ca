/*
 * Counts every cell computation in one process-wide array indexed by formula, and adapts an
 * InputReader to the Number and Text reads that Calculate() expects. Compute() counts the cell
 * once, then hands the arithmetic to Calculate(). Callers measure work by copying the counts
 * before a run and subtracting them afterwards.
 */
#include "cells.hpp"

#include <numeric>
#include <stdexcept>

#include "formulas.hpp"

namespace bench {
namespace {

// Never reset. Callers keep a copy taken before a run and subtract it, as TotalSince does.
ComputeCounts g_counts{};

// Turns a missing definition into an exception that names the cell, instead of dereferencing a
// null reference.
const depman::Object& Require(const depman::ObjectRef& value, const std::wstring& name) {
  if (value == nullptr) {
    throw std::runtime_error("benchmark document: nothing defines " + depman::ToStrng(name));
  }
  return *value;
}

// Reads through an InputReader. The documents are built so that every input
// holds the type its formula reads, so the casts need no check.
class ReaderInputs {
 public:
  explicit ReaderInputs(InputReader& reader) : m_reader(reader) {}

  double Number(const std::wstring& name) {
    const depman::ObjectRef value = m_reader.Read(name);
    return static_cast<const depman::Box<double>&>(Require(value, name)).Value();
  }
  // The returned reference points into the object that `hold` keeps alive, so the caller must keep
  // `hold` for as long as it uses the string.
  const std::wstring& Text(const std::wstring& name, depman::ObjectRef& hold) {
    hold = m_reader.Read(name);
    return static_cast<const depman::String&>(Require(hold, name)).Value();
  }

 private:
  InputReader& m_reader;
};

}  // namespace

void CountComputation(Formula formula) { ++g_counts[static_cast<std::size_t>(formula)]; }

depman::ObjectRef Compute(const CellSpec& cell, double constant, InputReader& reader) {
  CountComputation(cell.formula);
  ReaderInputs inputs(reader);
  return Calculate(cell, constant, inputs);
}

const ComputeCounts& ComputeCount() { return g_counts; }

// Totals each array, then subtracts. Counts only grow, so `later` must be the snapshot taken
// second, or the unsigned difference wraps.
std::uint64_t TotalSince(const ComputeCounts& later, const ComputeCounts& earlier) {
  return std::accumulate(later.begin(), later.end(), std::uint64_t{0}) -
         std::accumulate(earlier.begin(), earlier.end(), std::uint64_t{0});
}

}  // namespace bench
