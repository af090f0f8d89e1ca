// Writing the document's dependency graph to a file: the Graphviz DOT text
// as depman draws it, or the picture Graphviz's `dot` renders from it.
#pragma once

#include <string>

namespace calc {

// Writes `dot_text` to `path`; for a path ending in ".svg", writes the SVG
// that `dot -Tsvg` renders from it instead. Throws std::runtime_error saying
// what failed: the file, or `dot` missing or failing.
void WriteGraph(const std::string& dot_text, const std::string& path);

}  // namespace calc
