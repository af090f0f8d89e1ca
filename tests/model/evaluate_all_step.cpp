// EvaluateAll against the model: every eager node the model can compute comes
// up to date, each link runs at most once, and a failure leaves the nodes
// before the first failing one evaluated.
#include <map>
#include <utility>

#include "driver.hpp"

namespace depman::model {

void Driver::evaluate_all() {
  ++m_operations;
  const std::string what = "op " + std::to_string(m_operations) + " EvaluateAll";
  begin(what);
  const Snapshot before = ready_snapshot();
  const Outcome outcome = run([&] { m_dm->EvaluateAll(); });
  const bool failed = m_harness.plan().fired();
  check_read_in_batch(true, failed);
  check_ready_notices(before, failed);
  check_evaluate_all(outcome, before);
  settle_query_injection(outcome);
  if (outcome == Outcome::kOk) {
    m_harness.begin(what + " again");
    if (run([&] { m_dm->EvaluateAll(); }) != Outcome::kOk || !m_harness.ran().empty() ||
        !m_harness.notices().empty()) {
      m_harness.fault("evaluating everything again computed or notified");
    }
  }
  check_state();
}

void Driver::check_evaluate_all(Outcome outcome, const Snapshot& before) {
  std::map<std::pair<int32_t, std::size_t>, int> runs;
  for (const auto& [node, step] : m_harness.ran()) {
    if (++runs[{node, step}] == 2) {
      m_harness.fault("node " + std::to_string(node) + " link " + std::to_string(step) +
                      " ran twice in one EvaluateAll");
    }
    if (auto it = before.find(node); it != before.end() && it->second != nullptr) {
      m_harness.fault("node " + std::to_string(node) + " ran although its result was ready");
    }
  }
  if (outcome == Outcome::kInjected) return;
  const std::vector<Cell>& cells = m_model.cells();
  const std::vector<NodeValue> values = m_model.evaluate();
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (cells[i].lazy || cells[i].spec == nullptr) continue;
    const std::string node = "node " + std::to_string(cells[i].handle);
    const bool is_stale = stale(static_cast<int>(i));
    if (values[i].kind == NodeValue::kError || is_stale) {
      // The first node that may fail: the ones before it were evaluated.
      if (outcome != Outcome::kOk) return;
      if (!is_stale) m_harness.fault("EvaluateAll succeeded, though " + node + " fails");
    } else if (m_dm->Ready(cells[i].handle) == nullptr) {
      m_harness.fault("EvaluateAll left " + node + " without a result");
    }
  }
  if (outcome == Outcome::kOther) m_harness.fault("unexpected failure: " + m_last_error);
}

}  // namespace depman::model
