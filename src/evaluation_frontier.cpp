#include "evaluation_frontier.hpp"

namespace depman {

// For a node that is not in the stale list an in-order evaluation changes
// nothing, so only those are visited.
void EvaluationFrontier::eval_to(Position* pos) {
  if (m_eval_frontier == nullptr || value_less{}(pos, m_eval_frontier)) return;
  // Evaluating a node takes it out of the list, and may take out nodes
  // before it (read on demand) or, through a host callback, after it; no
  // node joins meanwhile. The next node is the first one left after it.
  for (Position* node = m_stale.first_from(m_eval_frontier);
       node != nullptr && !value_less{}(pos, node); node = m_stale.first_after(node)) {
    node->eval(false);
  }
  m_eval_frontier = pos->next();
}

void EvaluationFrontier::eval_all(Position* first) {
  if (first == nullptr) return;
  // The same walk as eval_to's, from the front: nodes behind the frontier
  // that an edit invalidated (a Remove's readers) are in the list too.
  for (Position* node = m_stale.first_from(first); node != nullptr;
       node = m_stale.first_after(node)) {
    try {
      node->eval(false);
    } catch (...) {
      needs_eval(node);
      throw;
    }
  }
  m_eval_frontier = nullptr;
}

void EvaluationFrontier::needs_eval(Position* pos) {
  if (m_eval_frontier == nullptr || value_less{}(pos, m_eval_frontier)) m_eval_frontier = pos;
}

void EvaluationFrontier::on_remove(Position* pos) {
  if (m_eval_frontier == pos) m_eval_frontier = pos->next();
}

void EvaluationFrontier::mark_stale(Position* pos) {
  if (pos->lazy() || pos->chain() == nullptr || m_stale.contains(pos)) return;
  m_stale.insert(pos);
}

}  // namespace depman
