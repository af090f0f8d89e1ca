#include "graph_file.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "document_file.hpp"

namespace calc {
namespace {

// A file in the temporary directory, removed when this goes out of scope.
class TempFile {
 public:
  TempFile() {
    std::string name = (std::filesystem::temp_directory_path() / "depman-calc-XXXXXX").string();
    const int fd = mkstemp(name.data());
    if (fd < 0) {
      throw std::runtime_error(std::string("cannot create a temporary file: ") +
                               std::strerror(errno));
    }
    close(fd);
    m_path = std::move(name);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() { std::remove(m_path.c_str()); }

  const std::string& path() const { return m_path; }

 private:
  std::string m_path;
};

// Runs `dot -Tsvg -o svg_path dot_path` and waits for it. The program is
// spawned without a shell, so no file name needs quoting and a missing `dot`
// shows as ENOENT rather than as a shell's complaint.
void RunDot(const std::string& dot_path, const std::string& svg_path) {
  std::vector<std::string> args = {"dot", "-Tsvg", "-o", svg_path, dot_path};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawn_error = posix_spawnp(&pid, "dot", nullptr, nullptr, argv.data(), environ);
  const std::string what = "cannot render '" + svg_path + "': ";
  if (spawn_error == ENOENT) {
    throw std::runtime_error(what + "Graphviz's dot is not on PATH (install graphviz)");
  }
  if (spawn_error != 0) throw std::runtime_error(what + std::strerror(spawn_error));
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) throw std::runtime_error(what + std::strerror(errno));
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error(what + "dot failed" +
                             (WIFEXITED(status)
                                  ? " with exit status " + std::to_string(WEXITSTATUS(status))
                                  : std::string(" (killed by a signal)")));
  }
}

}  // namespace

void WriteGraph(const std::string& dot_text, const std::string& path) {
  if (!std::string_view(path).ends_with(".svg")) {
    WriteText(path, dot_text);
    return;
  }
  const TempFile dot_file;
  WriteText(dot_file.path(), dot_text);
  RunDot(dot_file.path(), path);
}

}  // namespace calc
