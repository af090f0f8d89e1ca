// How a randomized run picks its operations: which kinds and how often,
// which handles, names and actions. Every choice comes from a Source, so a
// seed or a fuzzer input replays the same run.
#include <optional>

#include "driver.hpp"

namespace depman::model {

// Draws a name uniformly by index from NamePool through the Source, so the same input picks the
// same name.
const Name& Driver::random_name(Source& source) const {
  return NamePool()[source.below(static_cast<uint32_t>(NamePool().size()))];
}

// Mostly a node of the document; sometimes a handle that names none.
int32_t Driver::random_handle(Source& source) const {
  const auto& cells = m_model.cells();
  // With an empty document this branch is always taken, so every handle returned then names no
  // node.
  if (cells.empty() || source.chance(6)) {
    // The absent handle is either 0 or one just past max_handle(), offset by source.below(3), so
    // reads and edits of missing nodes get exercised too.
    return source.chance(50) ? 0 : m_model.max_handle() + 1 + static_cast<int32_t>(source.below(3));
  }
  return cells[source.below(static_cast<uint32_t>(cells.size()))].handle;
}

// A handle for the four-argument forms: above every handle so far, one
// that was removed, a negative one or 0; never one in use (random_add tries
// those on their own; none: let the library issue one).
std::optional<int32_t> Driver::random_new_handle(Source& source) const {
  // std::nullopt asks add to use the form where the library issues the handle.
  if (source.chance(65)) return std::nullopt;
  int32_t handle = 0;
  switch (source.below(4)) {
    case 0:
      handle = m_model.max_handle() + 1 + static_cast<int32_t>(source.below(4));
      break;
    case 1:
      // With nothing removed yet, case 1 leaves the handle at 0.
      if (!m_removed_handles.empty()) {
        handle = m_removed_handles[source.below(static_cast<uint32_t>(m_removed_handles.size()))];
      }
      break;
    case 2:
      handle = -1 - static_cast<int32_t>(source.below(3));
      break;
    default:
      break;
  }
  // A candidate the document already holds is dropped, e.g. 0 or a negative handle given to an
  // earlier node, or a removed handle issued again since; taken handles are only tried through
  // add_taken_handle.
  if (m_model.index_of(handle) >= 0) return std::nullopt;
  return handle;
}

RecipeRef Driver::random_spec(Source& source) {
  auto spec = std::make_shared<ActionRecipe>();
  // Every recipe gets the next id from m_next_spec_id, so two recipes made by one driver never
  // share an id.
  spec->id = ++m_next_spec_id;
  for (uint32_t n = source.below(4); n > 0; --n) spec->defs.push_back(random_name(source));
  spec->defs_none = source.chance(4);
  spec->defs_junk = source.chance(4);
  // The chances are drawn in sequence: the second is drawn only when the first fails, so the
  // Source is consumed differently for one step than for two or three.
  const std::size_t steps = source.chance(70) ? 1 : source.chance(60) ? 2 : 3;
  for (std::size_t i = 0; i < steps; ++i) {
    Step step;
    for (uint32_t n = source.below(4); n > 0; --n) step.lookups.push_back(random_name(source));
    // Each step outputs each defined name independently, so a step can leave some definitions
    // unbound, and it may add one extra name outside defs.
    for (const Name& name : spec->defs) {
      if (source.chance(85)) step.outputs.push_back(name);
    }
    if (source.chance(25)) step.outputs.push_back(random_name(source));
    step.fresh_next = source.chance(50);
    spec->steps.push_back(std::move(step));
  }
  if (source.chance(2)) spec->flaw = source.chance(50) ? Flaw::kReturnsNone : Flaw::kNextNotAction;
  // If below(10) gives 0 to 9, then 0 to 5 give a string, 6 to 8 a number and 9 a token.
  const uint32_t kind = source.below(10);
  spec->returns = kind < 6 ? ValueKind::kString : kind < 9 ? ValueKind::kNumber : ValueKind::kToken;
  return spec;
}

void Driver::random_add(Source& source) {
  // At max_nodes an add turns into a removal, which keeps the document from growing past the
  // limit.
  if (m_model.size() >= m_options.max_nodes) return remove(random_handle(source));
  const Side side = source.chance(60) ? Side::kAfter : Side::kBefore;
  const int32_t anchor = random_handle(source);
  RecipeRef spec = source.chance(8) ? nullptr : random_spec(source);
  const bool lazy = source.chance(20);
  if (m_model.size() > 0 && source.chance(5)) {
    // The draws for a taken handle are made even when the handle turns out absent; the run then
    // falls through to an ordinary add.
    const int32_t taken = random_handle(source);
    if (m_model.index_of(taken) >= 0) {
      return add_taken_handle(side, anchor, std::move(spec), lazy, taken);
    }
  }
  add(side, anchor, std::move(spec), lazy, random_new_handle(source));
}

void Driver::random_update(Source& source) {
  const int32_t handle = random_handle(source);
  RecipeRef spec = source.chance(8) ? nullptr : random_spec(source);
  update(handle, std::move(spec), source.chance(20));
}

void Driver::random_clear(Source& source) {
  const int32_t handle = random_handle(source);
  // The depth is source.below(5) - 1, so it can be -1; RecordedReads::clear treats any depth at or
  // below 0 as the head link.
  clear_chain(handle, static_cast<int32_t>(source.below(5)) - 1);
}

void Driver::random_edit(Source& source) {
  switch (source.below(4)) {
    case 0:
      return random_add(source);
    case 1:
      return random_update(source);
    case 2:
      return remove(random_handle(source));
    default:
      return random_clear(source);
  }
}

void Driver::random_read(Source& source) {
  const int32_t handle = random_handle(source);
  switch (source.below(6)) {
    case 0:
      return get_all_values(handle);
    case 1:
      return get_value(handle, random_name(source));
    case 2:
      return ready(handle);
    case 3:
      return get_value_at(handle, random_name(source));
    case 4:
      return is_bound_at(handle, random_name(source));
    default:
      return evaluate_all();
  }
}

void Driver::random_step(Source& source) {
  // One roll picks the operation by range, e.g. 0 to 19 add, 20 to 35 update, 36 to 44 remove.
  const uint32_t roll = source.below(100);
  if (roll < 20) {
    random_add(source);
  } else if (roll < 36) {
    random_update(source);
  } else if (roll < 45) {
    remove(random_handle(source));
  } else if (roll < 60) {
    get_all_values(random_handle(source));
  } else if (roll < 68) {
    const int32_t handle = random_handle(source);
    get_value(handle, random_name(source));
  } else if (roll < 71) {
    ready(random_handle(source));
  } else if (roll < 76) {
    const int32_t handle = random_handle(source);
    get_value_at(handle, random_name(source));
  } else if (roll < 80) {
    const int32_t handle = random_handle(source);
    is_bound_at(handle, random_name(source));
  } else if (roll < 86) {
    random_clear(source);
  } else if (roll < 87) {
    set_deps(false);
  } else if (roll < 91) {
    set_deps(true);
  } else if (roll < 93) {
    resync();
  } else if (roll < 95) {
    sweep();
  } else if (roll < 96) {
    switch_notify();
  } else if (roll < 97) {
    arm_failure(1 + source.below(40));
  } else if (roll < 98) {
    evaluate_all();
  } else {
    random_batch(source);
  }
}

// Mostly edits, whose notices the batch holds; sometimes a read, which sends
// them, a nested batch, or a failure to come.
void Driver::random_step_in_batch(Source& source, int nesting) {
  const uint32_t roll = source.below(100);
  if (roll < 65) {
    random_edit(source);
  } else if (roll < 80) {
    random_read(source);
  } else if (roll < 88 && nesting < 3) {
    begin_batch();
    random_batch_steps(source, nesting + 1);
    end_batch();
  } else if (roll < 93) {
    set_deps(source.chance(70));
  } else if (roll < 95) {
    arm_failure(1 + source.below(20));
  } else {
    random_edit(source);
  }
}

void Driver::random_batch_steps(Source& source, int nesting) {
  // Runs 1 + source.below(8) steps and stops early once ok() reports a failure.
  for (uint32_t n = 1 + source.below(8); n > 0 && ok(); --n) random_step_in_batch(source, nesting);
}

void Driver::random_batch(Source& source) {
  // Most batches use explicit BeginBatch and EndBatch; the rest go through a Batch guard.
  if (!source.chance(25)) {
    begin_batch();
    random_batch_steps(source, 1);
    return end_batch();
  }
  // The guard ends the batch as it goes, dropping a failing notice.
  ++m_operations;
  begin("op " + std::to_string(m_operations) + " Batch guard");
  // Held notices restart only at the outermost level, as in begin_batch.
  if (m_batch_depth == 0) start_held_notices();
  // The guard sits in an optional so that reset() can end the batch after the closing operation
  // has begun, and the notices it sends land in that operation.
  std::optional<Batch> guard(std::in_place, *m_dm);
  ++m_batch_depth;
  random_batch_steps(source, 1);
  ++m_operations;
  begin("op " + std::to_string(m_operations) + " end of the Batch guard");
  --m_batch_depth;
  guard.reset();
  // The guard returns no outcome, so whether a planned failure struck is read from the plan and
  // then cleared for the next operation.
  const bool failed = m_harness.plan().fired();
  m_harness.plan().clear_fired();
  if (m_batch_depth == 0) check_release(failed, true);
  check_state();
}

}  // namespace depman::model
