/*
 * Builds a depman document from one action per workload cell, chaining each after the previous
 * handle. Edits are replayed by replacing an input cell's action and then reading the edit's
 * outputs.
 */
#include "depman_document.hpp"

namespace bench {

std::vector<depman::ActionRef> MakeActions(const Workload& w, const Host& host) {
  std::vector<depman::ActionRef> actions;
  actions.reserve(w.cells.size());
  for (const CellSpec& cell : w.cells) actions.push_back(host.make_action(cell, cell.constant, {}));
  return actions;
}

DepmanDocument::DepmanDocument(const Workload& w, const Host& host,
                               std::vector<depman::ActionRef> actions)
    : m_workload(w), m_host(host) {
  m_handles.reserve(actions.size());
  std::int32_t previous = 0;  // names no node: the first cell starts the document
  for (std::size_t i = 0; i < actions.size(); ++i) {
    // Only input cells are edited, so only their definition lists are kept, for their replacement
    // actions to reuse.
    if (w.cells[i].formula == Formula::kInput) m_input_defs.emplace(i, actions[i]->GetDefs());
    previous = m_doc.AddAfter(previous, actions[i], 0);
    m_handles.push_back(previous);
  }
}

// Needs at least one cell, since back() on an empty handle list is undefined.
depman::DictionaryRef DepmanDocument::EvaluateAll() { return m_doc.GetAllValues(m_handles.back()); }

depman::ObjectRef DepmanDocument::Apply(const Edit& edit, double value) {
  const CellSpec& input = m_workload.cells[edit.cell];
  // at() throws when edit.cell has no entry, that is, when the cell is not an input cell.
  m_doc.Update(m_handles[edit.cell], m_host.make_action(input, value, m_input_defs.at(edit.cell)),
               0);
  depman::ObjectRef last;
  // Each read comes after the update, so it brings that output up to date. With no outputs, null
  // is returned.
  for (std::size_t output : edit.outputs) {
    last = m_doc.GetValue(m_handles[output], m_workload.cells[output].name);
  }
  return last;
}

}  // namespace bench
