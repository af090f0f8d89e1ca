/*
 * Implements the host action that the library runs for one link of a test node's chain, checking
 * each callback against the harness as it goes. The step 0 action builds the definitions list from
 * the recipe. Invoke reads its lookups through the environment, folds them into a digest, and
 * hands the library either a successor action or, on the last link, the recipe's output values.
 * Each completed run is kept with its inputs and epoch, so a repeat Invoke on the same environment
 * is flagged when nothing it read changed. Call, install and release counts and live fresh
 * successors let the harness catch misuse and leaks.
 */
#include "test_action.hpp"

#include <string>

#include "test_value.hpp"

namespace depman::model {
namespace {

// Key under which a result names the next link's action.
constexpr std::wstring_view kNext = L"%next";

ListRef MakeDefs(const ActionRecipe& spec) {
  // A recipe defining nothing gets no list. defs_junk appends a null entry and a non-string box,
  // so the library meets entries that are not names.
  if (spec.defs_none) return nullptr;
  auto defs = std::make_shared<List>();
  for (const Name& name : spec.defs) defs->Append(std::make_shared<String>(name));
  if (spec.defs_junk) {
    defs->Append(nullptr);
    defs->Append(std::make_shared<Box<int32_t>>(7));
  }
  return defs;
}

}  // namespace

TestAction::TestAction(Harness& harness, RecipeRef spec, int32_t node, std::size_t step,
                       std::optional<uint64_t> carried)
    : m_harness(harness),
      m_spec(std::move(spec)),
      m_node(node),
      m_step(step),
      m_carried(carried),
      m_defs(step == 0 ? MakeDefs(*m_spec) : nullptr) {
  // fresh_alive counts live successors created with a carried digest; the destructor lowers it
  // again.
  if (m_carried) ++m_harness.fresh_alive();
}

TestAction::~TestAction() {
  if (m_carried) --m_harness.fresh_alive();
  const std::string who = "action " + std::to_string(m_spec->id) + "/" + std::to_string(m_step);
  // Destruction while links still hold the action is a fault, and the environment check is skipped
  // in that case.
  if (links() != 0) {
    m_harness.fault(who + " destroyed while " + std::to_string(links()) + " links hold it");
    return;
  }
  // Every link is gone: an environment kept from one of them finds nothing.
  for (const Run& run : m_runs) {
    // Probes with the first pooled name; any non-null answer means a kept environment outlived its
    // link.
    if (run.env->Lookup(NamePool().front()) != nullptr) {
      m_harness.fault(who + ": a kept environment still resolves after its link went");
    }
  }
}

// Matches by environment pointer identity, removing the stored run so that a failed rerun leaves
// no stale record.
std::optional<TestAction::Run> TestAction::take_run(const EnvironmentRef& env) {
  for (auto it = m_runs.begin(); it != m_runs.end(); ++it) {
    if (it->env == env) {
      Run run = std::move(*it);
      m_runs.erase(it);
      return run;
    }
  }
  return std::nullopt;
}

std::vector<Input> TestAction::look_up(const EnvironmentRef& env) {
  std::vector<Input> inputs;
  for (const Name& name : m_spec->steps[m_step].lookups) {
    DictionaryRef found = env->Lookup(name);
    ObjectRef value = found != nullptr ? found->Get(name) : nullptr;
    // An unresolved name or a missing entry becomes an empty input, as the model does for an
    // undefined name.
    if (value == nullptr) {
      inputs.emplace_back();
    } else if (std::optional<Value> read = ReadObject(*value)) {
      inputs.push_back(std::move(read));
    } else {
      m_harness.fault("a lookup found a value that no test action made");
      inputs.emplace_back();
    }
  }
  return inputs;
}

DictionaryRef TestAction::Invoke(const EnvironmentRef& env) {
  ++m_calls;
  // A run that does not complete leaves no record: its link has no result,
  // so running it again with the same inputs is right.
  std::optional<Run> previous = take_run(env);
  if (links() <= 0) m_harness.fault("Invoke of an action that no link holds");
  if (!m_harness.computing(m_node)) {
    m_harness.fault("node " + std::to_string(m_node) + " ran outside its compute bracket");
  }
  m_harness.ran(m_node, m_step);
  m_harness.plan().tick(Callback::kInvoke, this);

  std::vector<Input> inputs = look_up(env);
  const uint64_t digest = FoldInputs(StepSeed(*m_spec, m_step, m_carried), inputs);
  const uint64_t epoch = m_harness.epoch(m_node);
  // A repeat is a fault only when the same environment ran in the same epoch and Unchanged, under
  // the harness's change test, judges the inputs equal.
  if (previous && previous->epoch == epoch &&
      Unchanged(previous->inputs, inputs, m_harness.change_test())) {
    m_harness.fault("node " + std::to_string(m_node) + " link " + std::to_string(m_step) +
                    " ran again although nothing it read had changed");
  }
  DictionaryRef result = m_spec->has_next(m_step) ? forward(digest) : finish(digest);
  // Only successful runs of unflawed recipes are remembered, so failed runs may repeat freely.
  if (result != nullptr && m_spec->flaw == Flaw::kNone) {
    m_runs.push_back(Run{env, std::move(inputs), epoch});
  }
  return result;
}

// A result that names the next link's action, plus entries that the library
// must drop because they are not the last link's.
DictionaryRef TestAction::forward(uint64_t digest) {
  std::shared_ptr<TestAction> next;
  if (m_spec->steps[m_step].fresh_next) {
    // A fresh successor is made on every call and carries this digest. Otherwise one successor is
    // built on first need and reused across runs.
    next = std::make_shared<TestAction>(m_harness, m_spec, m_node, m_step + 1, digest);
  } else {
    if (m_shared_next == nullptr) {
      m_shared_next = std::make_shared<TestAction>(m_harness, m_spec, m_node, m_step + 1);
    }
    next = m_shared_next;
  }
  next->note_install();  // the library makes a link for every successor it is given
  auto result = std::make_shared<Dictionary>();
  result->Set(kNext, next);
  for (const Name& name : m_spec->steps[m_step].outputs) {
    // Each declared output gets a placeholder string here, which must not surface as the node's
    // value.
    result->Set(name, std::make_shared<String>(L"not the last link"));
  }
  return result;
}

DictionaryRef TestAction::finish(uint64_t digest) {
  switch (m_spec->flaw) {
    // On the last link, a flawed recipe returns nothing or a next entry that is not an action.
    case Flaw::kReturnsNone:
      return nullptr;
    case Flaw::kNextNotAction: {
      auto result = std::make_shared<Dictionary>();
      result->Set(kNext, std::make_shared<String>(L"not an action"));
      return result;
    }
    case Flaw::kNone:
      break;
  }
  auto result = std::make_shared<Dictionary>();
  for (const auto& [name, value] : OutputValues(*m_spec, digest)) {
    result->Set(name, MakeObject(value));
  }
  return result;
}

ListRef TestAction::GetDefs() {
  ++m_calls;
  if (links() <= 0) m_harness.fault("GetDefs of an action that no link holds");
  if (m_step != 0) m_harness.fault("GetDefs asked of a successor link's action");
  m_harness.plan().tick(Callback::kGetDefs, this);
  return m_defs;
}

void TestAction::Release() {
  ++m_calls;
  ++m_releases;
  // Releasing more often than installs were noted is a fault; the count still rises.
  if (m_releases > m_installs) {
    m_harness.fault("action " + std::to_string(m_spec->id) + "/" + std::to_string(m_step) +
                    " released more often than links held it");
  }
  m_harness.plan().tick(Callback::kRelease, this);
}

}  // namespace depman::model
