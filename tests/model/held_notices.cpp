// The checks of invalidation notices, sent at once or held by a batch: an
// edit made outside a batch notifies what its walk reaches; inside one it
// notifies nothing, and the outermost EndBatch (or a read) sends, once per
// node and in document order, what the edits made one by one would have.
#include "driver.hpp"

namespace depman::model {

Reach Driver::walk_from(std::size_t first, const std::vector<Name>& names) const {
  if (!m_deps_enabled) return {};
  return m_recorded.walk(m_model.cells(), first, names);
}

std::vector<int32_t> Driver::invalid_notices() const {
  std::vector<int32_t> handles;
  for (const auto& [handle, status] : m_harness.notices()) {
    if (status == Status::NODE_INVALID) handles.push_back(handle);
  }
  return handles;
}

namespace {

// `notified` holds every node the walks surely reach that is still in the
// document and none that they cannot reach.
std::string Mismatch(const std::set<int32_t>& notified, const Reach& reach,
                     const ReferenceModel& model) {
  for (int32_t handle : reach.surely) {
    if (notified.count(handle) == 0 && model.index_of(handle) >= 0) {
      return "node " + std::to_string(handle) + " was not notified, though it reads a change";
    }
  }
  for (int32_t handle : notified) {
    if (reach.maybe.count(handle) == 0) {
      return "node " + std::to_string(handle) + " was notified, though it reads no change";
    }
  }
  return {};
}

}  // namespace

void Driver::account_invalidation(int32_t edited, const Reach& reach, bool failed) {
  if (m_batch_depth > 0) {
    m_held.owed.add(reach);
    m_held.exact = m_held.exact && !failed;
    m_held.pending = true;
    m_held.edited.insert(edited);
    return;
  }
  if (failed) return;  // the walk or its notices were cut short
  const std::vector<int32_t> handles = invalid_notices();
  const std::string mismatch =
      Mismatch(std::set<int32_t>(handles.begin(), handles.end()), reach, m_model);
  if (!mismatch.empty()) m_harness.fault(mismatch);
}

void Driver::start_held_notices() {
  m_held = HeldNotices{};
  for (const Cell& cell : m_model.cells()) {
    if (m_dm->Ready(cell.handle) != nullptr) m_held.ready.insert(cell.handle);
  }
}

// The held notices were sent during this operation: once per node, in
// document order, to nodes still in the document, and to exactly those the
// edits made one by one would have notified. At the end of the batch, a node
// ready before it lost its result exactly when it was notified.
void Driver::check_release(bool failed, bool at_end) {
  const std::vector<int32_t> handles = invalid_notices();
  int last = -1;
  for (int32_t handle : handles) {
    const int at = m_model.index_of(handle);
    if (at < 0) {
      m_harness.fault("held NODE_INVALID for node " + std::to_string(handle) +
                      ", which is not in the document");
    } else if (at <= last) {
      m_harness.fault("held notices out of document order or twice, at node " +
                      std::to_string(handle));
    }
    last = std::max(last, at);
  }
  const std::set<int32_t> notified(handles.begin(), handles.end());
  if (m_held.exact && !failed) {
    const std::string mismatch = Mismatch(notified, m_held.owed, m_model);
    if (!mismatch.empty()) m_harness.fault("batch: " + mismatch);
  }
  if (at_end && m_held.exact && !failed) {
    for (const Cell& cell : m_model.cells()) {
      const bool ready = m_dm->Ready(cell.handle) != nullptr;
      const bool was = m_held.ready.count(cell.handle) != 0;
      if (notified.count(cell.handle) != 0 && ready) {
        m_harness.fault("node " + std::to_string(cell.handle) + " was notified but is ready");
      } else if (was && !ready && notified.count(cell.handle) == 0 &&
                 m_held.edited.count(cell.handle) == 0) {
        m_harness.fault("node " + std::to_string(cell.handle) +
                        " lost its result in the batch without NODE_INVALID");
      }
    }
  }
  start_held_notices();
}

void Driver::check_read_in_batch(bool must, bool failed) {
  if (m_batch_depth == 0) return;
  if (must || !invalid_notices().empty()) check_release(failed, false);
}

void Driver::begin_batch() {
  ++m_operations;
  begin("op " + std::to_string(m_operations) + " BeginBatch");
  if (m_batch_depth == 0) start_held_notices();
  const Outcome outcome = run([&] { m_dm->BeginBatch(); });
  if (outcome != Outcome::kOk) m_harness.fault("BeginBatch failed");
  ++m_batch_depth;
  if (!m_harness.notices().empty()) m_harness.fault("BeginBatch notified");
  check_state();
}

void Driver::end_batch() {
  ++m_operations;
  begin("op " + std::to_string(m_operations) + " EndBatch");
  const Outcome outcome = run([&] { m_dm->EndBatch(); });
  if (outcome == Outcome::kOther) m_harness.fault("EndBatch failed: " + m_last_error);
  const bool failed = settle_injection(outcome);
  m_harness.plan().clear_fired();
  --m_batch_depth;
  if (m_batch_depth == 0) {
    check_release(failed, true);
  } else if (!m_harness.notices().empty()) {
    m_harness.fault("an inner EndBatch notified");
  }
  check_state();
}

// With ready notices on, NODE_READY reached exactly the nodes whose results
// came up to date during the operation without their actions running, each
// once; with them off, no node. `before` is empty while notices were held.
void Driver::check_ready_notices(const Snapshot& before, bool failed) {
  std::set<int32_t> ran;
  for (const auto& run : m_harness.ran()) ran.insert(run.node);
  std::map<int32_t, int> ready;
  for (const auto& [handle, status] : m_harness.notices()) {
    if (status == Status::NODE_READY) ++ready[handle];
  }
  if (!m_options.ready_notices) {
    if (!ready.empty()) m_harness.fault("NODE_READY while ready notices are off");
    return;
  }
  for (const auto& [handle, count] : ready) {
    const std::string node = "node " + std::to_string(handle);
    const auto was = before.find(handle);
    if (count > 1)
      m_harness.fault("NODE_READY sent " + std::to_string(count) + " times to " + node);
    if (ran.count(handle) != 0) m_harness.fault("NODE_READY for " + node + ", whose action ran");
    if (m_dm->Ready(handle) == nullptr) m_harness.fault("NODE_READY for " + node + ", not ready");
    if (was != before.end() && was->second != nullptr) {
      m_harness.fault("NODE_READY for " + node + ", which was ready already");
    }
  }
  if (failed) return;  // a failing notice may have been the ready one
  for (const auto& [handle, was] : before) {
    if (was == nullptr && ran.count(handle) == 0 && ready.count(handle) == 0 &&
        m_dm->Ready(handle) != nullptr) {
      m_harness.fault("node " + std::to_string(handle) + " came up to date without NODE_READY");
    }
  }
}

}  // namespace depman::model
