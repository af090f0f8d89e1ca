// DotGraph through the public API: one vertex per node styled by its state,
// an edge per definition read, a vertex of its own for a name nobody
// defines, labels escaped for DOT and encoded as UTF-8.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <depman/depman.hpp>
#include <memory>
#include <string>

#include "support/probe_action.hpp"

namespace depman::test {
namespace {

using depman::Depman;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// An action defining `name` as the number `input` holds (none reads nothing),
// shown as `text`.
ProbeRef Cell(std::wstring name, std::wstring input, std::wstring text) {
  return std::make_shared<ProbeAction>(
      depman::List::Names({name}),
      [name, input](const EnvironmentRef& env) {
        return Values({{name, Number(input.empty() ? 1 : ReadNumber(env, input))}});
      },
      std::move(text));
}

// 1: x, shown with a quote, a backslash and a line break in its text
// 2: y = x + z, z defined nowhere
// 3: lazy w = y, never asked for
// 4: v, a constant shown with a non-ASCII character
// 5: u = v, never computed
// Evaluated through node 4, then node 1 replaced: node 2 keeps a result
// that awaits its change test, node 1 has none yet.
class SmallGraph : public ::testing::Test {
 protected:
  void SetUp() override {
    doc.AddAfter(0, Cell(L"x", L"", L"x = 1"), 1, 0);
    doc.AddAfter(1,
                 NumberCell(L"y",
                            [](const EnvironmentRef& env) {
                              return ReadNumber(env, L"x") + ReadNumber(env, L"z");
                            }),
                 2, 0);
    doc.AddAfter(2, Cell(L"w", L"y", L"w = y"), 3, 1);
    doc.AddAfter(3, Cell(L"v", L"", L"v = \u03c0"), 4, 0);
    doc.AddAfter(4, Cell(L"u", L"v", L"u = v"), 5, 0);
    doc.GetValue(4, L"v");
    doc.Update(1, Cell(L"x", L"", L"say \"hi\\there\"\nnext"), 0);
    graph = doc.DotGraph();
  }

  Depman doc;
  std::string graph;
};

TEST_F(SmallGraph, IsOneDigraph) {
  EXPECT_THAT(graph, StartsWith("digraph depman {\n"));
  EXPECT_EQ(graph.substr(graph.size() - 2), "}\n");
}

TEST_F(SmallGraph, EachNodeIsAVertexStyledByItsState) {
  const struct {
    const char* vertex;
    const char* state;
  } cases[] = {
      {"  n1 [label=\"1: say \\\"hi\\\\there\\\"\\nnext\"", "never computed"},
      {"  n2 [label=\"2: y\"", "invalidated"},
      {"  n3 [label=\"3: w = y\"", "lazy, not computed"},
      {"  n4 [label=\"4: v = \xcf\x80\"", "up to date"},  // UTF-8 for U+03C0
      {"  n5 [label=\"5: u = v\"", "never computed"},
  };
  for (const auto& c : cases) {
    const auto at = graph.find(c.vertex);
    ASSERT_NE(at, std::string::npos) << c.vertex << "\n" << graph;
    const std::string line = graph.substr(at, graph.find('\n', at) - at);
    EXPECT_THAT(line, HasSubstr(std::string("tooltip=\"") + c.state + "\"")) << line;
  }
}

TEST_F(SmallGraph, EdgesRunFromDefinerToReaderAndFromAMissingName) {
  EXPECT_THAT(graph, HasSubstr("  n1 -> n2 [label=\"x\"];\n"));
  EXPECT_THAT(graph, HasSubstr("  missing1 [label=\"z\""));
  EXPECT_THAT(graph, HasSubstr("  missing1 -> n2 [label=\"z\"];\n"));
  // Nodes that never ran have recorded nothing.
  EXPECT_THAT(graph, Not(HasSubstr("-> n3")));
  EXPECT_THAT(graph, Not(HasSubstr("-> n5")));
}

TEST_F(SmallGraph, ComputesNothing) {
  EXPECT_EQ(doc.Ready(2), nullptr);
  EXPECT_EQ(doc.GetStats().invocations, 3u);  // nodes 1, 2 and 4 before the update
}

TEST(DotGraph, OneVertexPerMissingNameWhoeverReadsIt) {
  Depman doc;
  doc.AddAfter(0, Cell(L"a", L"gone", L"a"), 1, 0);
  doc.AddAfter(1, Cell(L"b", L"gone", L"b"), 2, 0);
  doc.GetValue(2, L"b");
  const std::string graph = doc.DotGraph();
  EXPECT_THAT(graph, HasSubstr("  missing1 -> n1 [label=\"gone\"];\n"));
  EXPECT_THAT(graph, HasSubstr("  missing1 -> n2 [label=\"gone\"];\n"));
  EXPECT_THAT(graph, Not(HasSubstr("missing2")));
}

TEST(DotGraph, OfAnEmptyOrUnloadedDocumentHasNoVertex) {
  Depman doc;
  const std::string empty = "digraph depman {\n  node [shape=box];\n}\n";
  EXPECT_EQ(doc.DotGraph(), empty);
  doc.AddAfter(0, Constant(L"x", 1), 1, 0);
  doc.Unload();
  EXPECT_EQ(doc.DotGraph(), empty);
}

}  // namespace
}  // namespace depman::test
