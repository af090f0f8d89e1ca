// The cost of chains and change tests, counted in steps: reading a long
// chain, clearing part of it and validating an invalidated link cost what
// they touch, and a change test costs what the link's last run read, not
// every name it ever read.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/probe_action.hpp"
#include "support/test_document.hpp"
#include "work_counters.hpp"

namespace depman::test {
namespace {

constexpr int kLinks = 10'000;

// What link `seq` of a chain does besides naming its successor.
using LinkBody = std::function<void(int seq, const EnvironmentRef& env)>;

// The action of link `seq` of a chain of `length` links: it runs `body`,
// then names the action of the next link under "%next" (the last link
// returns its number under "from" instead).
ProbeRef ChainLink(int seq, int length, LinkBody body) {
  return MakeAction(nullptr, [seq, length, body](const EnvironmentRef& env) {
    body(seq, env);
    if (seq + 1 == length) return Values({{L"from", Text(std::to_wstring(seq))}});
    return Values({{kNext, ChainLink(seq + 1, length, body)}});
  });
}

// A node whose chain has kLinks links, after a node defining x; link
// `reader` looks x up. It counts the runs of each link.
struct LongChain {
  explicit LongChain(int reader) : runs(kLinks, 0) {
    definer = doc.Append(MakeAction(List::Names({L"x"}), [this](const EnvironmentRef&) {
      return Values({{L"x", Text(x)}});
    }));
    node = doc.Append(ChainLink(0, kLinks, [this, reader](int seq, const EnvironmentRef& env) {
      ++runs[static_cast<std::size_t>(seq)];
      if (seq == reader) env->Lookup(L"x");
    }));
    node->eval(true);
  }

  // Gives x the value `value` and tells the readers.
  void Edit(std::wstring value) {
    x = std::move(value);
    definer->clear(0);
    doc.dm().invalidateChains(*List::Names({L"x"}), definer);
  }

  int TotalRuns() const {
    int total = 0;
    for (int r : runs) total += r;
    return total;
  }

  TestDocument doc;
  std::wstring x = L"1";
  std::vector<int> runs;
  Position* definer = nullptr;
  Position* node = nullptr;
};

// The links visited while `f` runs.
std::uint64_t LinksVisited(const std::function<void()>& f) {
  const std::uint64_t before = Work().links_visited;
  f();
  return Work().links_visited - before;
}

TEST(ChainCost, ReadsOfAnUpToDateChainVisitOneLinkEach) {
  LongChain chain(-1);
  constexpr int kReads = 1'000;
  const std::uint64_t visited = LinksVisited([&] {
    for (int i = 0; i < kReads; ++i) {
      EXPECT_NE(chain.node->ready(), nullptr);
      EXPECT_EQ(TextAt(chain.node->eval(true), L"from"), std::to_wstring(kLinks - 1));
    }
  });
  // Each read looks at the last link; a walk from the head took kLinks.
  EXPECT_GE(visited, 2u * kReads);
  EXPECT_LE(visited, 4u * kReads);
  EXPECT_EQ(chain.TotalRuns(), kLinks);
}

// Clearing from link `depth` reaches it directly and tears down only the
// links after it; the read that follows runs the cleared link and what it
// names, and visits nothing else.
TEST(ChainCost, ClearingFromALinkCostsTheLinksDropped) {
  for (const int depth : {kLinks - 1, kLinks - 2, kLinks - 100}) {
    SCOPED_TRACE(depth);
    LongChain chain(-1);
    const auto dropped = static_cast<std::uint64_t>(kLinks - 1 - depth);
    const std::uint64_t visited = LinksVisited([&] {
      EXPECT_TRUE(chain.node->clear(depth));
      EXPECT_EQ(chain.node->ready(), nullptr);
      chain.node->eval(true);
    });
    EXPECT_LE(visited, dropped + 16);
    EXPECT_EQ(chain.TotalRuns(), kLinks + static_cast<int>(dropped) + 1);
    EXPECT_EQ(chain.runs[static_cast<std::size_t>(depth)], 2);
  }
}

// Only the invalidated link is validated: an unchanged value costs a few
// visits and runs nothing; a changed one adds the links it drops.
TEST(ChainCost, AnInvalidatedLinkIsValidatedAlone) {
  constexpr int kReader = kLinks / 2;
  LongChain chain(kReader);

  std::uint64_t visited = LinksVisited([&] {
    chain.Edit(L"1");  // the same characters in a new string
    EXPECT_EQ(chain.node->ready(), nullptr);
    chain.node->eval(true);
  });
  EXPECT_LE(visited, 16u);
  EXPECT_EQ(chain.TotalRuns(), kLinks);

  visited = LinksVisited([&] {
    chain.Edit(L"2");
    chain.node->eval(true);
  });
  const auto dropped = static_cast<std::uint64_t>(kLinks - 1 - kReader);
  EXPECT_LE(visited, dropped + 16);
  EXPECT_EQ(chain.TotalRuns(), kLinks + static_cast<int>(dropped) + 1);
}

// A selector reads "sel" and then the name that sel's value picks, a new
// one at every edit: the link ends up having read every name, but each
// change test re-reads only what the last run read.
TEST(ChangeTestCost, ASelectorTestsOnlyWhatItsLastRunRead) {
  constexpr int kEdits = 20'000;
  TestDocument doc;
  int selected = 0;
  Position* switch_node = doc.Append(MakeAction(List::Names({L"sel"}), [&](const EnvironmentRef&) {
    return Values({{L"sel", Text(std::to_wstring(selected))}});
  }));
  auto selector_action = MakeAction(nullptr, [](const EnvironmentRef& env) {
    env->Lookup(L"n" + TextAt(env->Lookup(L"sel"), L"sel"));
    return Values({});
  });
  Position* selector = doc.Append(selector_action);
  selector->eval(true);

  const std::uint64_t before = Work().change_test_steps;
  for (selected = 1; selected <= kEdits; ++selected) {
    switch_node->clear(0);
    doc.dm().invalidateChains(*List::Names({L"sel"}), switch_node);
    selector->eval(true);
  }
  const std::uint64_t steps = Work().change_test_steps - before;
  EXPECT_EQ(selector_action->invocations(), kEdits + 1);
  EXPECT_EQ(selector->chain()->deps().size(), static_cast<std::size_t>(kEdits) + 2);
  // Each edit re-reads sel, finds it changed and forgets two values.
  EXPECT_GE(steps, static_cast<std::uint64_t>(kEdits));
  EXPECT_LE(steps, 4u * kEdits);
}

}  // namespace
}  // namespace depman::test
