// The node dump: the exact bytes DumpNodes appends to a file.
#include <gtest/gtest.h>

#include <cstdint>
#include <depman/depman.hpp>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <system_error>

#include "support/probe_action.hpp"

namespace depman::test {
namespace {

namespace fs = std::filesystem;

// The frame DumpNodes writes around the node lines; like each node line, both end with a blank
// line.
constexpr char kStart[] = "Start of node dump\n\n";
constexpr char kEnd[] = "End of node dump\n\n";

// A fresh directory under the system's temporary directory, removed with
// everything in it when the test ends.
class DumpFile : public ::testing::Test {
 protected:
  // A random directory name keeps concurrent test runs from sharing a file, and creating it up
  // front gives File() an existing parent.
  DumpFile() : dir_(fs::temp_directory_path() / UniqueName()) { fs::create_directories(dir_); }
  ~DumpFile() override {
    // The error_code overload of remove_all reports failure instead of throwing, so the destructor
    // cannot throw.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  fs::path File() const { return dir_ / "nodes.txt"; }

  // Every byte of the file.
  std::string Contents() const {
    // Binary mode compares the bytes exactly as written; a missing file makes the stream fail and
    // yields an empty string.
    std::ifstream in(File(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  const fs::path dir_;

 private:
  static std::string UniqueName() {
    std::random_device random;
    return "depman_dump_" + std::to_string(random()) + "_" + std::to_string(random());
  }
};

// An action that defines nothing and shows `text` in the dump.
ProbeRef Shown(std::wstring text) {
  // A null definition list means the node defines no names, so only its text matters to the dump.
  return MakeAction(
      nullptr, [](const EnvironmentRef&) { return Values({}); }, std::move(text));
}

TEST_F(DumpFile, EmptyDocumentWritesOnlyTheFrame) {
  Depman fresh;
  fresh.DumpNodes(File().wstring());
  EXPECT_EQ(Contents(), "Start of node dump\n\nEnd of node dump\n\n");

  // Unload leaves no node to dump; the file is removed first because DumpNodes appends to whatever
  // is already there.
  Depman unloaded;
  unloaded.AddAfter(0, Shown(L"gone"), 0);
  unloaded.Unload();
  fs::remove(File());
  unloaded.DumpNodes(File().wstring());
  EXPECT_EQ(Contents(), "Start of node dump\n\nEnd of node dump\n\n");
}

TEST_F(DumpFile, DumpsAppendAfterWhatTheFileHeld) {
  // Pre-existing text must survive: each dump adds its own frame after it rather than truncating
  // the file.
  std::ofstream(File(), std::ios::binary) << "earlier text\n";
  Depman doc;
  doc.DumpNodes(File().wstring());
  doc.AddAfter(0, Shown(L"a"), 0);
  doc.DumpNodes(File().wstring());
  EXPECT_EQ(Contents(),
            std::string("earlier text\n") + kStart + kEnd + kStart + "Handle 1: a\n\n" + kEnd);
}

// Handles are deliberately out of numeric order: 30 goes before 20 and 10 after it, so the dump
// must follow document position, not handle value.
TEST_F(DumpFile, NodesAppearInDocumentOrder) {
  Depman doc;
  doc.AddAfter(0, Shown(L"first"), 20, 0);
  doc.AddBefore(20, Shown(L"front"), 30, 0);
  doc.AddAfter(20, Shown(L"last"), 10, 0);
  doc.DumpNodes(File().wstring());
  EXPECT_EQ(Contents(), std::string(kStart) + "Handle 30: front\n\n" + "Handle 20: first\n\n" +
                            "Handle 10: last\n\n" + kEnd);
}

TEST_F(DumpFile, NodeLineShowsHandleAndChainText) {
  // Each link's Invoke hands back the next link under %next; until evaluation only head is
  // installed, afterwards the dump joins every link's text with no separator.
  const auto three_links = [](Depman& doc) {
    auto tail = Shown(L"tail");
    auto middle = MakeAction(
        nullptr,
        [tail](const EnvironmentRef&) {
          return Values({{L"%next", tail}});
        },
        L"middle");
    auto head = MakeAction(
        nullptr,
        [middle](const EnvironmentRef&) {
          return Values({{L"%next", middle}});
        },
        L"head");
    doc.AddAfter(0, head, 1, 0);
  };
  struct Case {
    const char* name;
    std::function<void(Depman&)> build;
    std::string line;
  };
  // A null action shows empty text, and non-ASCII text, including a character outside the BMP, is
  // written as UTF-8.
  const Case cases[] = {
      {"no action", [](Depman& doc) { doc.AddAfter(0, nullptr, 7, 0); }, "Handle 7: \n\n"},
      {"negative handle", [](Depman& doc) { doc.AddAfter(0, Shown(L"minus"), -5, 0); },
       "Handle -5: minus\n\n"},
      {"ConstAction",
       [](Depman& doc) { doc.AddAfter(0, std::make_shared<depman::ConstAction>(Number(1)), 1, 0); },
       "Handle 1: depman::ConstAction\n\n"},
      {"non-ASCII text",
       [](Depman& doc) { doc.AddAfter(0, Shown(L"Zins \u00e9\u20ac\U0001F600"), 1, 0); },
       "Handle 1: Zins \xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\n\n"},
      {"chain not yet evaluated", three_links, "Handle 1: head\n\n"},
      {"three-link chain",
       [&three_links](Depman& doc) {
         three_links(doc);
         doc.GetAllValues(1);
       },
       "Handle 1: headmiddletail\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removed per case because DumpNodes appends, which would otherwise mix the cases' output.
    fs::remove(File());
    Depman doc;
    c.build(doc);
    doc.DumpNodes(File().wstring());
    EXPECT_EQ(Contents(), kStart + c.line + kEnd);
  }
}

TEST_F(DumpFile, UnopenablePathThrowsAndCreatesNothing) {
  Depman doc;
  doc.AddAfter(0, Shown(L"a"), 0);
  // The parent directory does not exist, so opening fails; the dump must throw and must not create
  // that directory or any file.
  const fs::path missing_dir = dir_ / "missing";
  EXPECT_THROW(doc.DumpNodes((missing_dir / "nodes.txt").wstring()), std::system_error);
  EXPECT_FALSE(fs::exists(missing_dir));
  EXPECT_TRUE(fs::is_empty(dir_));
}

}  // namespace
}  // namespace depman::test
