// A document for tests of the dependency engine, of evaluation and of nodes:
// a depman::Document whose nodes notify one NoticeRecorder, with handles
// given in order, and read access to the engine's evaluation frontier.
#pragma once

#include <cstdint>
#include <exception>
#include <utility>

#include "dep_manager.hpp"
#include "depman/contracts.hpp"
#include "document.hpp"
#include "node.hpp"
#include "notice_recorder.hpp"

namespace depman {

// What tests read of the engine beyond its interface.
class TestAccess {
 public:
  static Position* eval_frontier(const DepManager& dm) { return dm.m_frontier.position(); }
};

}  // namespace depman

namespace depman::test {

class TestDocument {
 public:
  TestDocument() = default;
  TestDocument(const TestDocument&) = delete;
  TestDocument& operator=(const TestDocument&) = delete;

  // Adds a node at the end of the document; handles count up from 1. With
  // no action the node has no chain.
  Position* Append(ActionRef action, bool lazy = false) {
    return Append(m_next_handle++, std::move(action), lazy);
  }
  Position* Append(int32_t handle, ActionRef action, bool lazy = false) {
    return m_doc.insert(m_doc.last(), Document::Side::kAfter, handle, action, lazy);
  }
  // Adds a node directly before `where`.
  Position* InsertBefore(Position* where, ActionRef action, bool lazy = false) {
    return m_doc.insert(where, Document::Side::kBefore, m_next_handle++, action, lazy);
  }
  // Withdraws the node's action, invalidating its dependents, and deletes it.
  void Destroy(Position* node) { m_doc.remove(node); }
  // Withdraws every node's action without invalidating anything.
  void WithdrawAll() {
    if (std::exception_ptr failure = m_doc.withdraw_all()) std::rethrow_exception(failure);
  }
  // Sends the nodes' later notifications to `target` (none for none)
  // instead of the recorder.
  void set_notify(NotifyRef target) { m_notify = std::move(target); }

  Position* first() const { return m_doc.first(); }
  DepManager& dm() { return m_doc.engine(); }
  NoticeRecorder& notices() { return m_notices; }

 private:
  NoticeRecorder m_notices;
  NotifyRef m_notify = m_notices.Target();
  Document m_doc{m_notify};  // after the target it notifies
  int32_t m_next_handle = 1;
};

}  // namespace depman::test
