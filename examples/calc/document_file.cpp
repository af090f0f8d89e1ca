/*
 * Line-based file reading and writing for worksheets: ReadLines splits a file into lines, and
 * WriteLines joins a Worksheet's line texts, each followed by '\n', and hands them to WriteText,
 * which replaces the file. Every failure throws std::runtime_error; FileError appends the
 * strerror(errno) text.
 */
#include "document_file.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace calc {
namespace {

std::runtime_error FileError(const std::string& what, const std::string& path) {
  return std::runtime_error(what + " '" + path + "': " + std::strerror(errno));
}

}  // namespace

std::vector<std::string> ReadLines(const std::string& path) {
  // If the check itself fails, is_directory returns false and opening the file reports the problem
  // instead.
  std::error_code ignored;
  if (std::filesystem::is_directory(path, ignored)) {
    throw std::runtime_error("cannot read '" + path + "': it is a directory");
  }
  // Binary mode keeps a '\r', so CRLF and LF files yield the same lines once it is stripped.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw FileError("cannot open", path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
  }
  // Only bad() signals an error; getline setting failbit at end of file is the normal way out.
  if (in.bad()) throw FileError("cannot read", path);
  return lines;
}

void WriteLines(const Worksheet& sheet, const std::string& path) {
  std::string text;
  // Every line, the last included, ends with '\n'.
  for (std::size_t index = 0; index < sheet.size(); ++index) text += sheet.line(index).text + '\n';
  WriteText(path, text);
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw FileError("cannot write", path);
  out << text;
  // Flushing first makes a write error show here rather than unreported in the destructor.
  out.flush();
  if (!out) throw FileError("cannot write", path);
}

}  // namespace calc
