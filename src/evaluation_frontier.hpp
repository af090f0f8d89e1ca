// The evaluation frontier: the first node that an in-order evaluation may
// have to bring up to date (everything before it is), and the nodes from
// there on whose chains may need work. Evaluating "through node N" visits only
// those, in document order.
#pragma once

#include "node.hpp"
#include "stale_list.hpp"

namespace depman {

class EvaluationFrontier {
 public:
  EvaluationFrontier() = default;
  EvaluationFrontier(const EvaluationFrontier&) = delete;
  EvaluationFrontier& operator=(const EvaluationFrontier&) = delete;

  // The frontier node, or none when every node is up to date in order.
  Position* position() const noexcept { return m_eval_frontier; }

  // Evaluates, in document order, the nodes from the frontier through `pos`
  // that may need work; the frontier moves past `pos`.
  void eval_to(Position* pos);
  // Evaluates, in document order, every node from `first` on that may need
  // work, and leaves no frontier. When a node fails, the frontier stays at or
  // before it and the failure is thrown.
  void eval_all(Position* first);
  // Moves the frontier back to `pos` if it is beyond it.
  void needs_eval(Position* pos);
  // Moves the frontier off `pos`, which is leaving the document.
  void on_remove(Position* pos);

  // Tracks the non-lazy nodes whose chain may need work (new, invalidated,
  // cleared or failed).
  void mark_stale(Position* pos);
  void mark_fresh(Position* pos) noexcept { m_stale.erase(pos); }
  // Lets go of a node that is being destroyed.
  void forget(Position* pos) noexcept { m_stale.forget(pos); }

 private:
  Position* m_eval_frontier = nullptr;
  StaleList m_stale;
};

}  // namespace depman
