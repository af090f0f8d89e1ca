// The evaluation frontier: eval_to, needs_eval and on_remove.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "support/probe_action.hpp"
#include "support/test_document.hpp"

namespace depman::test {
namespace {

// A document of nodes labelled 'a', 'b', ... whose actions append their
// label to `log` when they run. It starts with no frontier and every node in
// need of work.
class Frontier {
 public:
  // One node per character of lazy_flags, labelled from 'a' by position; a character 'L' appends
  // the node as lazy and any other as plain, so "-L-L" makes a and c plain and b and d lazy.
  explicit Frontier(const std::string& lazy_flags) {
    for (std::size_t i = 0; i < lazy_flags.size(); ++i) {
      const char label = static_cast<char>('a' + i);
      // Each action captures this, so it appends to the log of the object that built it; a copy of
      // a Frontier would not see those appends.
      nodes.push_back(doc.Append(MakeAction(nullptr,
                                            [this, label](const EnvironmentRef&) {
                                              log += label;
                                              return Values({});
                                            }),
                                 lazy_flags[i] == 'L'));
    }
    doc.dm().eval_to(nodes.back());  // moves the frontier past the end
    // Drops each node's result so all need work again, while the frontier stays none: the '-'
    // state the table's rows start from. The log is then emptied of the setup run.
    for (Position* node : nodes) node->clear(0);
    log.clear();
  }

  // The label of the frontier node, or '-' when there is none.
  char frontier() {
    Position* f = TestAccess::eval_frontier(doc.dm());
    // Maps the frontier node back to its label through its position in nodes, so the third node
    // gives 'c'.
    return f == nullptr ? '-' : static_cast<char>('a' + Index(f));
  }
  // at() throws std::out_of_range for a label past the last node.
  Position* node(char label) const { return nodes.at(static_cast<std::size_t>(label - 'a')); }

  TestDocument doc;
  std::vector<Position*> nodes;
  std::string log;

 private:
  // A linear search from the front; p must be one of nodes.
  std::size_t Index(const Position* p) const {
    std::size_t i = 0;
    while (nodes[i] != p) ++i;
    return i;
  }
};

TEST(Frontier, MovesAsTheStateTableSays) {
  enum Op { kNeedsEval, kEvalTo, kOnRemove };
  struct Case {
    char start;  // '-': no frontier
    Op op;
    char node;
    char next;              // the frontier afterwards
    const char* evaluated;  // the nodes run, in order
  };
  // Read each row as start, op, node, then the frontier and log expected. {'b', kEvalTo, 'c', 'd',
  // "bc"} runs b and c and leaves d next. A target before the frontier, as in {'c', kEvalTo, 'b',
  // ...}, runs nothing. In these rows needs_eval only moves the frontier back, and removing the
  // frontier node hands it to the next node, or to none at the end.
  const Case cases[] = {
      {'-', kNeedsEval, 'b', 'b', ""}, {'c', kNeedsEval, 'b', 'b', ""},
      {'b', kNeedsEval, 'c', 'b', ""}, {'b', kNeedsEval, 'b', 'b', ""},

      {'b', kEvalTo, 'c', 'd', "bc"},  {'b', kEvalTo, 'b', 'c', "b"},
      {'b', kEvalTo, 'd', '-', "bcd"}, {'c', kEvalTo, 'b', 'c', ""},
      {'-', kEvalTo, 'c', '-', ""},

      {'b', kOnRemove, 'b', 'c', ""},  {'d', kOnRemove, 'd', '-', ""},
      {'b', kOnRemove, 'c', 'b', ""},  {'c', kOnRemove, 'b', 'c', ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "from " << c.start << ", op " << c.op << " of " << c.node);
    Frontier f("----");
    // The start state comes from a needs_eval on a frontier of none, which the first row shows
    // lands on that node.
    if (c.start != '-') f.doc.dm().needs_eval(f.node(c.start));
    Position* arg = f.node(c.node);
    switch (c.op) {
      case kNeedsEval:
        f.doc.dm().needs_eval(arg);
        break;
      case kEvalTo:
        f.doc.dm().eval_to(arg);
        break;
      case kOnRemove:
        f.doc.dm().on_remove(arg);
        break;
    }
    EXPECT_EQ(f.frontier(), c.next);
    EXPECT_EQ(f.log, c.evaluated);
  }
}

TEST(Frontier, EvalToPassesOverLazyNodes) {
  Frontier f("-L-L");
  f.doc.dm().needs_eval(f.node('a'));
  f.doc.dm().eval_to(f.node('d'));
  EXPECT_EQ(f.log, "ac");
  // The lazy node b was passed over, so it has no result.
  EXPECT_EQ(f.node('b')->ready(), nullptr);
  EXPECT_EQ(f.frontier(), '-');
}

TEST(Frontier, AFailingNodeLeavesTheFrontierWhereItWas) {
  TestDocument doc;
  auto first = MakeAction(nullptr, [](const EnvironmentRef&) { return Values({}); });
  auto failing = MakeAction(nullptr, [](const EnvironmentRef&) -> DictionaryRef {
    throw std::runtime_error("action failed");
  });
  auto last = MakeAction(nullptr, [](const EnvironmentRef&) { return Values({}); });
  Position* a = doc.Append(first);
  doc.Append(failing);
  Position* c = doc.Append(last);
  doc.dm().needs_eval(a);

  EXPECT_THROW(doc.dm().eval_to(c), std::runtime_error);
  EXPECT_EQ(TestAccess::eval_frontier(doc.dm()), a);
  EXPECT_NE(a->ready(), nullptr);
  EXPECT_EQ(last->invocations(), 0);
}

}  // namespace
}  // namespace depman::test
