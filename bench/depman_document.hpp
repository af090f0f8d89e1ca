// A workload's cells in a depman document, driven only through the public
// API, with the actions of any host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <depman/depman.hpp>
#include <unordered_map>
#include <vector>

#include "host.hpp"
#include "workloads.hpp"

namespace bench {

// The actions that `host` writes for every cell of `w`, in document order.
std::vector<depman::ActionRef> MakeActions(const Workload& w, const Host& host);

// One depman document holding a workload's cells.
class DepmanDocument {
 public:
  // Adds every action after the one before it; evaluates nothing. Edits
  // replace input cells with actions that `host` makes.
  DepmanDocument(const Workload& w, const Host& host, std::vector<depman::ActionRef> actions);

  // What the change test compares from now on (STRINGS unless set).
  void SetChangeTest(depman::ChangeTest test) { m_doc.SetChangeTest(test); }
  // Brings the whole document up to date; returns the last cell's result.
  depman::DictionaryRef EvaluateAll();
  // Gives the edited input cell `value` and reads every output of the edit.
  // Returns the last output so that the reads cannot be optimized away.
  depman::ObjectRef Apply(const Edit& edit, double value);

 private:
  const Workload& m_workload;
  const Host& m_host;
  depman::Depman m_doc;
  std::vector<std::int32_t> m_handles;
  // The definition lists of the input cells, offered to the actions that replace them.
  std::unordered_map<std::size_t, depman::ListRef> m_input_defs;
};

}  // namespace bench
