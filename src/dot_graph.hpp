// The document drawn as a Graphviz digraph, for hosts that want to look at
// what reads what.
#pragma once

#include <string>

namespace depman {

class Position;

// The graph of the nodes from `first` to the end of the document (none for an
// empty document), in UTF-8: a vertex per node styled by its state, an edge
// from each definer to each reader that sees its definition, and a vertex
// per name read that no earlier node defines. Computes nothing; the actions
// are asked for their texts.
std::string DotGraph(const Position* first);

}  // namespace depman
