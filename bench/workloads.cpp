/*
 * Builds each benchmark workload as a flat vector of CellSpec in document order, and refers to
 * cells in its edits only by their index in that vector. So each builder records an edit's input
 * and output cells either from w.cells.size() at the moment of a push or from positions it knows,
 * such as 0 for the first cell. Input makes a kInput cell with no inputs and Cell makes a formula
 * cell. AppendChain and AppendReaders lay out the shapes that several workloads share, and Groups
 * scatters its edits with a fixed stride.
 */
#include "workloads.hpp"

namespace bench {
namespace {

// Joins a prefix and a decimal index, e.g. Indexed(L"a", 12) gives L"a12".
std::wstring Indexed(const wchar_t* prefix, std::size_t i) { return prefix + std::to_wstring(i); }

CellSpec Input(std::wstring name, double value) {
  return {std::move(name), Formula::kInput, value, {}};
}

CellSpec Cell(std::wstring name, Formula formula, double constant,
              std::vector<std::wstring> inputs) {
  return {std::move(name), formula, constant, std::move(inputs)};
}

// Every cell after the first adds one to the cell before it.
void AppendChain(Workload& w, const std::wstring& prefix, std::size_t length) {
  // The head holds 1 and each link adds 1, so before any edit cell prefix i holds i + 1.
  w.cells.push_back(Input(prefix + L"0", 1));
  for (std::size_t i = 1; i < length; ++i) {
    w.cells.push_back(Cell(prefix + std::to_wstring(i), Formula::kAddConstant, 1,
                           {prefix + std::to_wstring(i - 1)}));
  }
}

// Appends `n` cells `prefix`i = `input` + i, and the edit of the first cell
// that reads all of them.
void AppendReaders(Workload& w, const wchar_t* prefix, const std::wstring& input, std::size_t n) {
  // The edit targets cell 0, so the caller's input must be the document's first cell, as x is in
  // FanOut and Rounded. Each output index is read from w.cells.size() before its push, so it
  // points at the reader just appended.
  Edit edit{0, {}};
  for (std::size_t i = 0; i < n; ++i) {
    edit.outputs.push_back(w.cells.size());
    w.cells.push_back(
        Cell(Indexed(prefix, i), Formula::kAddConstant, static_cast<double>(i), {input}));
  }
  w.edits.push_back(std::move(edit));
}

// A stride that is prime to every group count used visits each group once per
// round while jumping across the document, as a person editing here and there
// would, instead of walking it front to back.
constexpr std::size_t kGroupStride = 7919;

}  // namespace

Workload Chain(std::size_t n) {
  Workload w{.name = "W1_chain"};
  AppendChain(w, L"c", n);
  // The edit sets c0 and reads the last link, so every update pushes the change down the whole
  // chain. This expects n of at least 1.
  w.edits.push_back({0, {n - 1}});
  return w;
}

Workload FanOut(std::size_t n) {
  Workload w{.name = "W2_fan-out"};
  w.cells.push_back(Input(L"x", 1));
  AppendReaders(w, L"f", L"x", n);
  return w;
}

Workload FanIn(std::size_t n) {
  Workload w{.name = "W3_fan-in"};
  std::vector<std::wstring> inputs;
  for (std::size_t i = 0; i < n; ++i) {
    inputs.push_back(Indexed(L"a", i));
    w.cells.push_back(Input(inputs.back(), static_cast<double>(i)));
  }
  // The sum is pushed after the n inputs, so it sits at index n, which is the output of every edit
  // below.
  w.cells.push_back(Cell(L"s", Formula::kSum, 0, std::move(inputs)));
  // There is one edit per input, and the k-th update uses edits[k % n], so successive updates
  // cycle over every a_i.
  for (std::size_t i = 0; i < n; ++i) w.edits.push_back({i, {n}});
  return w;
}

Workload Ladder(std::size_t n) {
  Workload w{.name = "W4_ladder"};
  w.cells.push_back(Input(L"c0", 1));
  w.cells.push_back(Input(L"c1", 1));
  // The loop starts at 2 because c0 and c1 are the two seeds that each rung reads.
  for (std::size_t i = 2; i < n; ++i) {
    w.cells.push_back(
        Cell(Indexed(L"c", i), Formula::kLadder, 0, {Indexed(L"c", i - 1), Indexed(L"c", i - 2)}));
  }
  w.edits.push_back({0, {n - 1}});
  return w;
}

Workload Groups(std::size_t g) {
  constexpr std::size_t kGroupLength = 10;
  Workload w{.name = "W5_sparse-edit"};
  for (std::size_t i = 0; i < g; ++i)
    AppendChain(w, L"g" + std::to_wstring(i) + L"_", kGroupLength);
  for (std::size_t k = 0; k < g; ++k) {
    // When g shares no factor with 7919, k * 7919 % g takes each group number once for k in [0,
    // g). For example, with g = 100, k = 1 gives group 19 with head 190, and k = 2 gives group 38
    // with head 380.
    const std::size_t head = (k * kGroupStride % g) * kGroupLength;
    // The edit sets the group's head input and reads its tenth cell, head + 9.
    w.edits.push_back({head, {head + kGroupLength - 1}});
  }
  return w;
}

Workload Cutoff(std::size_t n) {
  // never_reruns lists the d_i cells as the ones that must not run again after an edit.
  Workload w{.name = "W6_early-cutoff", .never_reruns = Formula::kConcat};
  w.cells.push_back(Input(L"x", 1));
  w.cells.push_back(Cell(L"y", Formula::kSign, 0, {L"x"}));
  for (std::size_t i = 0; i < n; ++i) {
    w.cells.push_back(Cell(Indexed(L"d", i), Formula::kConcat, static_cast<double>(i), {L"y"}));
  }
  // x is at 0, y is at 1 and d_i is at i + 2, so n + 1 is the last d.
  w.edits.push_back({0, {n + 1}});
  return w;
}

Workload Rounded(std::size_t n) {
  Workload w{.name = "W9_value-cutoff"};
  // x starts at 1.2, and AppendReaders' edit changes this cell, index 0.
  w.cells.push_back(Input(L"x", 1.2));
  w.cells.push_back(Cell(L"y", Formula::kRound, 0, {L"x"}));
  AppendReaders(w, L"r", L"y", n);
  return w;
}

Workload RunningTotal(std::size_t n) {
  Workload w{.name = "W7_running-total"};
  w.cells.push_back(Input(L"b", 1));
  // Every line after the first is another cell named b reading b. With names resolved to the
  // nearest earlier definition, line i holds i + 1, and the edit at cell 0 reaches the last line,
  // n - 1.
  for (std::size_t i = 1; i < n; ++i)
    w.cells.push_back(Cell(L"b", Formula::kAddConstant, 1, {L"b"}));
  w.edits.push_back({0, {n - 1}});
  return w;
}

}  // namespace bench
