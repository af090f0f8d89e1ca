// What the model knows of the names the library has recorded as read by each
// node, and so which nodes an edit's invalidation walk reaches.
//
// A link records every name its action looks up and keeps it for as long as
// the link lives, and a test action looks up the same names on every run.
// So a node that is up to date has recorded exactly the lookups of all its
// links, and a node just given its action has recorded nothing. In between
// (an evaluation that failed part way, a chain cleared from a link on) only
// bounds are known: names it has surely recorded, names it may have.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "reference_model.hpp"

namespace depman::model {

// Handles of nodes: those surely in a set, and those that may be.
struct Reach {
  std::set<int32_t> surely;
  std::set<int32_t> maybe;

  void add(const Reach& other);
};

class RecordedReads {
 public:
  // Whether ClearChain finds the link it is asked to clear, and so walks.
  enum class Clearing { kNone, kPossible, kCertain };

  // The node now holds `spec` (or no action) and has recorded nothing.
  void install(int32_t handle, const RecipeRef& spec);
  void forget(int32_t handle) { m_nodes.erase(handle); }
  // After an operation: an up-to-date node has recorded every lookup of its
  // links; a node that ran, or may have lost links, keeps only its head
  // link's names surely.
  void settle(int32_t handle, const RecipeRef& spec, bool up_to_date, bool touched);
  // ClearChain(handle, depth) drops the links after the one it clears.
  Clearing clear(int32_t handle, const RecipeRef& spec, int32_t depth);

  // The nodes that walks of `names` reach, starting at cell `first`, in
  // `cells` as they are when the walks run.
  Reach walk(const std::vector<Cell>& cells, std::size_t first,
             const std::vector<Name>& names) const;

  // The names the node has surely recorded (`surely`), or may have.
  const std::set<Name>& recorded(int32_t handle, bool surely) const;

 private:
  struct Bounds {
    std::set<Name> surely;
    std::set<Name> maybe;
    std::optional<std::size_t> links;  // the chain's length, when known
  };

  std::set<int32_t> reached(const std::vector<Cell>& cells, std::size_t first,
                            const std::vector<Name>& names, bool surely) const;

  std::map<int32_t, Bounds> m_nodes;
};

}  // namespace depman::model
