/*
 * Builds the node dump as one string in memory by following next() from the given node, and
 * appends text to a file opened in binary mode, so the chosen line ends reach the file unchanged.
 */
#include "dump.hpp"

#include <cerrno>
#include <fstream>
#include <system_error>

#include "depman/host.hpp"
#include "node.hpp"

namespace depman {
namespace {

#if defined(_WIN32)
constexpr std::string_view kLineEnd = "\r\n";
#else
constexpr std::string_view kLineEnd = "\n";
#endif

}  // namespace

std::string NodeDump(const Position* first) {
  std::string text;
  const auto line = [&text](std::string_view content) { (text += content) += kLineEnd; };
  line("Start of node dump");
  line("");
  for (const Position* p = first; p != nullptr; p = p->next()) {
    // The chain's text is UTF-8 already.
    line("Handle " + std::to_string(p->handle()) + ": " + p->ToStrng());
    line("");
  }
  line("End of node dump");
  line("");
  return text;
}

void AppendToFile(std::wstring_view filename, std::string_view text) {
  std::ofstream out(ToStrng(filename), std::ios::binary | std::ios::app);
  if (!out) {
    // When the failed stream left errno at zero, EIO is reported instead.
    throw std::system_error(errno ? errno : EIO, std::generic_category(),
                            "depman: cannot open \"" + ToStrng(filename) + "\" for appending");
  }
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Flushing before the check makes a failed write show in the stream state here, not only when
  // the file closes.
  out.flush();
  if (!out) {
    throw std::system_error(errno ? errno : EIO, std::generic_category(),
                            "depman: cannot write to \"" + ToStrng(filename) + "\"");
  }
}

}  // namespace depman
