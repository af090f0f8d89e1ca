#include "recorded_reads.hpp"

#include <algorithm>

namespace depman::model {
namespace {

// The names the links 0..last of `spec` look up.
std::set<Name> Lookups(const ActionRecipe& spec, std::size_t last) {
  std::set<Name> names;
  for (std::size_t step = 0; step <= last && step < spec.steps.size(); ++step) {
    names.insert(spec.steps[step].lookups.begin(), spec.steps[step].lookups.end());
  }
  return names;
}

std::set<Name> Intersection(const std::set<Name>& a, const std::set<Name>& b) {
  std::set<Name> both;
  std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::inserter(both, both.end()));
  return both;
}

std::vector<Name> Registered(const Cell& cell) {
  return cell.spec != nullptr ? cell.spec->registered() : std::vector<Name>{};
}

bool Defines(const Cell& cell, const Name& name) {
  const std::vector<Name> names = Registered(cell);
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

void Reach::add(const Reach& other) {
  surely.insert(other.surely.begin(), other.surely.end());
  maybe.insert(other.maybe.begin(), other.maybe.end());
}

void RecordedReads::install(int32_t handle, const RecipeRef& spec) {
  m_nodes[handle] = Bounds{{}, {}, spec != nullptr ? 1 : 0};
}

void RecordedReads::settle(int32_t handle, const RecipeRef& spec, bool up_to_date, bool touched) {
  if (spec == nullptr) return;
  Bounds& node = m_nodes[handle];
  const std::set<Name> all = Lookups(*spec, spec->steps.size());
  if (up_to_date) {
    node = Bounds{all, all, spec->steps.size()};
  } else if (touched) {
    // Only the head link is never dropped short of a new action.
    node.surely = Intersection(node.surely, Lookups(*spec, 0));
    node.maybe = all;
    node.links.reset();
  }
}

RecordedReads::Clearing RecordedReads::clear(int32_t handle, const RecipeRef& spec, int32_t depth) {
  if (spec == nullptr) return Clearing::kNone;
  Bounds& node = m_nodes[handle];
  const std::size_t link = depth <= 0 ? 0 : static_cast<std::size_t>(depth);
  if (node.links && link >= *node.links) return Clearing::kNone;
  // Links after the cleared one go, with their names; the cleared one keeps its.
  node.surely = Intersection(node.surely, Lookups(*spec, link));
  if (node.links || link == 0) {
    node.links = link + 1;
    return Clearing::kCertain;
  }
  return Clearing::kPossible;
}

const std::set<Name>& RecordedReads::recorded(int32_t handle, bool surely) const {
  static const std::set<Name> kNothing;
  auto it = m_nodes.find(handle);
  if (it == m_nodes.end()) return kNothing;
  return surely ? it->second.surely : it->second.maybe;
}

// A walk of a name reaches the nodes that recorded it, up to the next node
// that defines it; a node reached passes the change on through its own names.
std::set<int32_t> RecordedReads::reached(const std::vector<Cell>& cells, std::size_t first,
                                         const std::vector<Name>& names, bool surely) const {
  std::vector<std::pair<Name, std::size_t>> work;
  for (const Name& name : names) work.emplace_back(name, first);
  std::set<int32_t> reached;
  while (!work.empty()) {
    const auto [name, from] = work.back();
    work.pop_back();
    for (std::size_t i = from; i < cells.size(); ++i) {
      if (recorded(cells[i].handle, surely).count(name) != 0 &&
          reached.insert(cells[i].handle).second) {
        for (const Name& defined : Registered(cells[i])) work.emplace_back(defined, i + 1);
      }
      if (Defines(cells[i], name)) break;
    }
  }
  return reached;
}

Reach RecordedReads::walk(const std::vector<Cell>& cells, std::size_t first,
                          const std::vector<Name>& names) const {
  return Reach{reached(cells, first, names, true), reached(cells, first, names, false)};
}

}  // namespace depman::model
