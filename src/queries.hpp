// The dependency queries: who a node reads, who reads a node, who defines a
// name. They read the registry and the chains as they stand: nothing is
// computed and no host code runs. Each costs what it returns plus a search
// in the registry's ordered sets, never a walk of the document.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "depman/depman.hpp"

namespace depman {

class DepManager;
class Position;

// Every name `node`'s chain has recorded, once each in the order first read
// (link by link), with the handle of the definer `node` sees before itself,
// or 0.
std::vector<Precedent> PrecedentsOf(const Position& node);
// Every reader of a name `node` defines whose nearest earlier definer of it
// is `node`: in document order of the readers, and for one reader in the
// order of `node`'s definitions.
std::vector<Dependent> DependentsOf(const Position& node);
// The handles of the definers of `name`, in document order.
std::vector<int32_t> DefinersOf(const DepManager& engine, std::wstring_view name);

}  // namespace depman
