// The node dump: a UTF-8 listing of every node's handle and chain text.
#pragma once

#include <string>
#include <string_view>

namespace depman {

class Position;

// The listing of the nodes from `first` to the end of the document (none for
// an empty document): a header, one entry per node, a footer, each followed
// by an empty line, with the platform's line ends.
std::string NodeDump(const Position* first);

// Appends `text` (already UTF-8) to the file `filename`, creating it if
// needed. Throws std::system_error when the file cannot be opened; then
// nothing is written.
void AppendToFile(std::wstring_view filename, std::string_view text);

}  // namespace depman
