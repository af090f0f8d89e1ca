// The invalidation walk costs the (name, dependent) pairs it reaches, each
// once per edit, whatever the shape of the document: in particular a column
// that redefines names from their own values above (running totals).
#include <gtest/gtest.h>

#include <cstdint>
#include <depman/depman.hpp>
#include <string>
#include <vector>

#include "support/probe_action.hpp"
#include "work_counters.hpp"

namespace depman::test {
namespace {

constexpr int kLines = 10'000;

// A line that defines every name of `names` as its value above plus `step`.
ProbeRef Accumulate(std::vector<std::wstring> names, double step) {
  ListRef defs = depman::List::Names({});
  for (const std::wstring& name : names) defs->Append(Text(name));
  return MakeAction(
      defs,
      [names, step](const EnvironmentRef& env) {
        auto values = std::make_shared<depman::Dictionary>(names.size());
        for (const std::wstring& name : names) {
          const double above = AsNumber(Read(env, name)).value_or(0);
          values->Set(name, Number(above + step));
        }
        return values;
      },
      L"accumulate");
}

struct Column {
  const char* shape;
  std::vector<std::wstring> names;  // what every line reads and redefines
};

class RunningTotal : public ::testing::TestWithParam<Column> {};

TEST_P(RunningTotal, AnEditAtTheTopExaminesEachPairOnce) {
  const std::vector<std::wstring>& names = GetParam().names;
  depman::Depman doc;
  std::vector<ProbeRef> lines;
  int32_t last = 0;
  for (int i = 0; i < kLines; ++i) {
    lines.push_back(Accumulate(names, 1));
    last = doc.AddAfter(last, lines.back(), 0);
  }
  EXPECT_EQ(AsNumber(doc.GetValue(last, names.front())), kLines);

  depman::Work().dependents_examined = 0;
  doc.Update(1, Accumulate(names, 11), 0);
  EXPECT_EQ(AsNumber(doc.GetValue(last, names.front())), kLines + 10);

  // Every later line reads each name once: one pair per name and line, and
  // the edit walks twice (the old definitions withdrawn, the new registered).
  const auto pairs = static_cast<std::uint64_t>(kLines) * names.size();
  EXPECT_LE(depman::Work().dependents_examined, 2 * pairs);
  for (std::size_t i = 1; i < lines.size(); ++i) ASSERT_EQ(lines[i]->invocations(), 2) << i;
}

INSTANTIATE_TEST_SUITE_P(Shapes, RunningTotal,
                         ::testing::Values(Column{"OneName", {L"b"}},
                                           Column{"TwoNames", {L"b", L"c"}},
                                           Column{"FourNames", {L"a", L"b", L"c", L"d"}}),
                         [](const auto& info) { return info.param.shape; });

// Two interleaved columns: odd lines carry `b` on, even lines carry `c` on
// from `b`, so each edit reaches every line through both names.
TEST(WalkCost, InterleavedColumnsExamineEachPairOnce) {
  depman::Depman doc;
  int32_t last = 0;
  for (int i = 0; i < kLines; ++i) {
    ListRef defs = depman::List::Names({i % 2 == 0 ? L"b" : L"c"});
    auto line = MakeAction(
        defs,
        [i](const EnvironmentRef& env) {
          const double b = AsNumber(Read(env, L"b")).value_or(0);
          const double c = AsNumber(Read(env, L"c")).value_or(0);
          return Values({{i % 2 == 0 ? L"b" : L"c", Number(b + c + 1)}});
        },
        L"line");
    last = doc.AddAfter(last, line, 0);
  }
  ASSERT_NE(doc.GetAllValues(last), nullptr);

  depman::Work().dependents_examined = 0;
  doc.Update(1, Constant(L"b", 5), 0);
  ASSERT_NE(doc.GetAllValues(last), nullptr);
  EXPECT_LE(depman::Work().dependents_examined, 2u * 2 * kLines);
}

}  // namespace
}  // namespace depman::test
