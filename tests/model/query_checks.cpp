// The dependency queries against the model: a node's precedents are the names
// its links have recorded, as far as the model knows them (RecordedReads),
// each with the definer the model finds for it; the dependents are the same
// pairs seen from the definer's side; the definers are the model's.
#include <algorithm>
#include <map>
#include <tuple>

#include "driver.hpp"

namespace depman::model {
namespace {

// Each name once, in the order first met.
std::vector<Name> FirstMet(const std::vector<Name>& names) {
  std::vector<Name> distinct;
  for (const Name& name : names) {
    if (std::find(distinct.begin(), distinct.end(), name) == distinct.end()) {
      distinct.push_back(name);
    }
  }
  return distinct;
}

// The names the action's links look up, in the order first read: the head
// link first, then the later links.
std::vector<Name> FirstReads(const ActionRecipe& spec) {
  std::vector<Name> names;
  for (const Step& step : spec.steps)
    names.insert(names.end(), step.lookups.begin(), step.lookups.end());
  return FirstMet(names);
}

std::vector<Name> Registered(const Cell& cell) {
  return cell.spec != nullptr ? cell.spec->registered() : std::vector<Name>{};
}

}  // namespace

// Between operations, with no notices held: a query would send them.
void Driver::check_queries() {
  const std::vector<Cell>& cells = m_model.cells();
  std::vector<std::vector<Precedent>> precedents;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    precedents.push_back(m_dm->GetPrecedents(cells[i].handle));
    check_precedents(i, precedents.back());
  }
  check_dependents(precedents);
  for (const Name& name : NamePool()) {
    std::vector<int32_t> expected;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (m_model.definer_at_or_before(i, name) == static_cast<int>(i)) {
        expected.push_back(cells[i].handle);
      }
    }
    if (m_dm->GetDefiners(name) != expected)
      m_harness.fault("GetDefiners(" + ToStrng(name) + ") is wrong");
  }
  const int32_t absent = m_model.max_handle() + 1;
  if (!m_dm->GetPrecedents(absent).empty() || !m_dm->GetDependents(absent).empty() ||
      !m_dm->GetDefiners(L"undefined").empty()) {
    m_harness.fault("a query of a node or name that does not exist found something");
  }
}

// Every name once, with the definer the node sees; what the node has surely
// recorded and nothing it cannot have; and when the model knows the names
// exactly, in the order the links read them.
void Driver::check_precedents(std::size_t index, const std::vector<Precedent>& precedents) {
  const Cell& cell = m_model.cells()[index];
  const std::string node = "GetPrecedents(" + std::to_string(cell.handle) + ")";
  std::set<Name> names;
  for (const Precedent& precedent : precedents) {
    if (!names.insert(precedent.name).second) {
      m_harness.fault(node + " lists " + ToStrng(precedent.name) + " twice");
    }
    const int definer = m_model.definer_before(index, precedent.name);
    if (precedent.handle != (definer < 0 ? 0 : m_model.cells()[definer].handle)) {
      m_harness.fault(node + " gives the wrong definer of " + ToStrng(precedent.name));
    }
  }
  const std::set<Name>& surely = m_recorded.recorded(cell.handle, true);
  const std::set<Name>& maybe = m_recorded.recorded(cell.handle, false);
  if (!std::includes(names.begin(), names.end(), surely.begin(), surely.end()) ||
      !std::includes(maybe.begin(), maybe.end(), names.begin(), names.end())) {
    m_harness.fault(node + " lists other names than the node has recorded");
    return;
  }
  if (surely != maybe || cell.spec == nullptr) return;
  std::vector<Name> expected;
  for (const Name& name : FirstReads(*cell.spec)) {
    if (surely.count(name) != 0) expected.push_back(name);
  }
  std::vector<Name> listed;
  for (const Precedent& precedent : precedents) listed.push_back(precedent.name);
  if (listed != expected) m_harness.fault(node + " lists the names out of the order read");
}

// (D, x) exactly when D lists (x, this node): in document order of D, and for
// one D in the order of this node's definitions.
void Driver::check_dependents(const std::vector<std::vector<Precedent>>& precedents) {
  const std::vector<Cell>& cells = m_model.cells();
  // Per definer: (reader's index, definition's index, name), in reader order.
  std::map<int32_t, std::vector<std::tuple<std::size_t, std::size_t, Name>>> readers;
  for (std::size_t reader = 0; reader < cells.size(); ++reader) {
    for (const Precedent& precedent : precedents[reader]) {
      // The model's definer: a node's handle may be 0, which also means none.
      const int definer = m_model.definer_before(reader, precedent.name);
      if (definer < 0) continue;
      const std::vector<Name> definitions = FirstMet(Registered(cells[definer]));
      const auto at = std::find(definitions.begin(), definitions.end(), precedent.name);
      readers[cells[definer].handle].emplace_back(reader, at - definitions.begin(), precedent.name);
    }
  }
  for (const Cell& cell : cells) {
    auto& pairs = readers[cell.handle];
    std::sort(pairs.begin(), pairs.end());
    std::vector<Dependent> expected;
    for (const auto& [reader, definition, name] : pairs) {
      expected.push_back(Dependent{cells[reader].handle, name});
    }
    if (m_dm->GetDependents(cell.handle) != expected) {
      m_harness.fault("GetDependents(" + std::to_string(cell.handle) +
                      ") is not its readers' precedents");
    }
  }
}

}  // namespace depman::model
