/*
 * Keeps a plain ordered vector of cells, each a handle with an optional recipe and a lazy flag,
 * and recomputes every cell from scratch to predict what the library should produce. Edits find
 * cells by a linear handle search. An unknown handle makes update, set_lazy and remove do nothing,
 * while the add calls fall back to a fixed position. evaluate walks the cells front to back, so
 * each cell's lookups see only results already computed for earlier cells, resolved through
 * definer_before. describe renders the whole sequence as text so that two models can be compared.
 */
#include "reference_model.hpp"

#include <algorithm>

namespace depman::model {

// Linear scan that returns the first cell with this handle, or -1 when none has it. Duplicates are
// not rejected, so a repeated handle always resolves to its earliest cell.
int ReferenceModel::index_of(int32_t handle) const {
  for (std::size_t i = 0; i < m_cells.size(); ++i) {
    if (m_cells[i].handle == handle) return static_cast<int>(i);
  }
  return -1;
}

void ReferenceModel::add_after(int32_t anchor, Cell cell) {
  // Tracks the largest handle ever added; removing a cell never lowers it.
  m_max_handle = std::max(m_max_handle, cell.handle);
  const int at = index_of(anchor);
  // An unknown anchor places the cell second, or first when the model is empty. With cells [5, 8]
  // and anchor 99, position is min(1, 2) = 1, giving [5, new, 8].
  const std::size_t position = at >= 0 ? at + 1 : std::min<std::size_t>(1, m_cells.size());
  m_cells.insert(m_cells.begin() + static_cast<std::ptrdiff_t>(position), std::move(cell));
}

void ReferenceModel::add_before(int32_t anchor, Cell cell) {
  m_max_handle = std::max(m_max_handle, cell.handle);
  const int at = index_of(anchor);
  // An unknown anchor puts the cell at the front.
  const std::size_t position = at >= 0 ? at : 0;
  m_cells.insert(m_cells.begin() + static_cast<std::ptrdiff_t>(position), std::move(cell));
}

void ReferenceModel::update(int32_t handle, RecipeRef spec, bool lazy) {
  const int at = index_of(handle);
  if (at < 0) return;
  m_cells[at].spec = std::move(spec);
  m_cells[at].lazy = lazy;
}

void ReferenceModel::set_lazy(int32_t handle, bool lazy) {
  const int at = index_of(handle);
  if (at >= 0) m_cells[at].lazy = lazy;
}

void ReferenceModel::remove(int32_t handle) {
  const int at = index_of(handle);
  if (at >= 0) m_cells.erase(m_cells.begin() + at);
}

bool ReferenceModel::defines(std::size_t index, const Name& name) const {
  const RecipeRef& spec = m_cells[index].spec;
  // A cell without a recipe, or whose recipe is marked as defining no names, defines nothing.
  if (spec == nullptr || spec->defs_none) return false;
  return std::find(spec->defs.begin(), spec->defs.end(), name) != spec->defs.end();
}

int ReferenceModel::definer_before(std::size_t index, const Name& name) const {
  // Counts down from index - 1 to 0 so that the nearest earlier definer wins. For index 0 the body
  // never runs and the result is -1.
  for (std::size_t i = index; i-- > 0;) {
    if (defines(i, name)) return static_cast<int>(i);
  }
  return -1;
}

int ReferenceModel::definer_at_or_before(std::size_t index, const Name& name) const {
  // The cell itself is checked first, then the nearest cell before it.
  return defines(index, name) ? static_cast<int>(index) : definer_before(index, name);
}

namespace {

// Joins the names with no separator, so a list of two names prints the same as one name made of
// the same characters.
std::string Names(const std::vector<Name>& names) {
  std::string text;
  for (const Name& name : names) text += std::string(name.begin(), name.end());
  return text;
}

}  // namespace

std::string ReferenceModel::describe() const {
  std::string text;
  for (const Cell& cell : m_cells) {
    // One line per cell in document order. A cell without a recipe says so and skips the rest of
    // its line.
    text += "  node " + std::to_string(cell.handle) + (cell.lazy ? " lazy" : "");
    if (cell.spec == nullptr) {
      text += " no action\n";
      continue;
    }
    const ActionRecipe& spec = *cell.spec;
    text += " action " + std::to_string(spec.id) + " defs [" +
            (spec.defs_none ? "none" : Names(spec.defs)) + "]";
    for (const Step& step : spec.steps) {
      text += " | reads " + Names(step.lookups) + " gives " + Names(step.outputs) +
              (step.fresh_next ? " fresh" : "");
    }
    if (spec.returns == ValueKind::kNumber) text += " numbers";
    if (spec.returns == ValueKind::kToken) text += " tokens";
    if (spec.flaw != Flaw::kNone) text += " FLAWED";
    text += "\n";
  }
  return text;
}

std::vector<NodeValue> ReferenceModel::evaluate() const {
  std::vector<NodeValue> values;
  values.reserve(m_cells.size());
  // values holds results only up to the cell being evaluated, which is why evaluate_cell may index
  // earlier with any definer below index.
  for (std::size_t i = 0; i < m_cells.size(); ++i) values.push_back(evaluate_cell(i, values));
  return values;
}

// Runs the cell's links in order, as the library would from scratch: each
// link's lookups see the final results of the earlier cells; a lookup whose
// definer fails makes this cell fail too.
NodeValue ReferenceModel::evaluate_cell(std::size_t index,
                                        const std::vector<NodeValue>& earlier) const {
  NodeValue result;
  const RecipeRef& spec = m_cells[index].spec;
  if (spec == nullptr) return result;
  bool failed = false;
  // Set only when the previous step asked for a fresh successor. It seeds the next step's digest
  // and is then cleared, so it never reaches two steps later.
  std::optional<uint64_t> carried;
  uint64_t digest = 0;
  for (std::size_t step = 0; step < spec->steps.size(); ++step) {
    std::vector<Input> inputs;
    for (const Name& name : spec->steps[step].lookups) {
      // Lookups resolve strictly before this cell, so a cell never reads its own definitions. A
      // name nobody defines gives an empty input and records no read.
      const int definer = definer_before(index, name);
      if (definer < 0) {
        inputs.emplace_back();
        continue;
      }
      result.reads.push_back(static_cast<std::size_t>(definer));
      const NodeValue& source = earlier[definer];
      // A failed definer is remembered, but the remaining lookups and steps still run, so reads
      // lists every definer consulted.
      if (source.kind == NodeValue::kError) failed = true;
      auto it = source.values.find(name);
      inputs.push_back(it == source.values.end() ? Input() : Input(it->second));
    }
    digest = FoldInputs(StepSeed(*spec, step, carried), inputs);
    carried.reset();
    if (spec->steps[step].fresh_next) carried = digest;
  }
  // Only the last step's digest feeds the outputs. A flawed recipe yields an error even when all
  // its inputs were good.
  if (failed || spec->flaw != Flaw::kNone) {
    result.kind = NodeValue::kError;
  } else {
    result.kind = NodeValue::kValues;
    result.values = OutputValues(*spec, digest);
  }
  return result;
}

}  // namespace depman::model
