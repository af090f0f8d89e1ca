// Different documents on different threads at the same time: each gets the
// results it would get alone.
#include <gtest/gtest.h>

#include <depman/depman.hpp>
#include <string>
#include <thread>
#include <vector>

#include "support/probe_action.hpp"

namespace depman::test {
namespace {

// Builds a column of `lines` cells, each the one above plus one (strings and
// numbers alternate, so the change test meets both), edits the top `edits`
// times and returns the last cell's value after each edit.
std::vector<double> RunColumn(int lines, int edits) {
  Depman doc;
  doc.SetChangeTest(lines % 2 == 0 ? ChangeTest::VALUES : ChangeTest::STRINGS);
  doc.AddAfter(0, Constant(L"c0", 0), 1, 0);
  for (int k = 1; k < lines; ++k) {
    const std::wstring above = L"c" + std::to_wstring(k - 1);
    if (k % 2 == 0) {
      doc.AddAfter(k,
                   NumberCell(L"c" + std::to_wstring(k),
                              [above](const EnvironmentRef& env) {
                                return std::stod(AsText(Read(env, above)).value_or(L"0")) + 1;
                              }),
                   k + 1, 0);
    } else {
      doc.AddAfter(k,
                   TextCell(L"c" + std::to_wstring(k),
                            [above](const EnvironmentRef& env) {
                              return std::to_wstring(ReadNumber(env, above) + 1);
                            }),
                   k + 1, 0);
    }
  }
  std::vector<double> last;
  const std::wstring name = L"c" + std::to_wstring(lines - 1);
  for (int e = 0; e < edits; ++e) {
    doc.Update(1, Constant(L"c0", e), 0);
    const ObjectRef value = doc.GetValue(lines, name);
    last.push_back(AsNumber(value).value_or(std::stod(AsText(value).value_or(L"-1"))));
  }
  return last;
}

TEST(Threads, DocumentsOnDifferentThreadsAreIndependent) {
  constexpr int kThreads = 4;
  std::vector<std::vector<double>> alone;
  for (int t = 0; t < kThreads; ++t) alone.push_back(RunColumn(200 + t, 50));
  std::vector<std::vector<double>> together(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &together] { together[t] = RunColumn(200 + t, 50); });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(together, alone);
}

}  // namespace
}  // namespace depman::test
