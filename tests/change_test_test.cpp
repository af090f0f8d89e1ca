// The change test in its two modes, through the public API: which results a
// link keeps after an invalidation.
#include <gtest/gtest.h>

#include <cmath>
#include <depman/depman.hpp>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

#include "support/probe_action.hpp"

namespace depman::test {
namespace {

// Line 1 defines x from `make_x`; line 2 defines y = reads x (through
// `derive`); line 3 defines z = y, counting its runs.
struct ThreeLines {
  ThreeLines(ChangeTest mode, std::function<ObjectRef()> make_x,
             std::function<ObjectRef(const ObjectRef&)> derive) {
    doc.SetChangeTest(mode);
    doc.AddAfter(0, ValueCell(L"x", [make_x](const EnvironmentRef&) { return make_x(); }), 1, 0);
    y = ValueCell(L"y", [derive](const EnvironmentRef& env) { return derive(Read(env, L"x")); });
    doc.AddAfter(1, y, 2, 0);
    z = ValueCell(L"z", [](const EnvironmentRef& env) { return Read(env, L"y"); });
    doc.AddAfter(2, z, 3, 0);
    doc.GetValue(3, L"z");
  }
  // Replaces line 1 with one that makes `make_x`, then reads z.
  void ReplaceX(std::function<ObjectRef()> make_x) {
    doc.Update(1, ValueCell(L"x", [make_x](const EnvironmentRef&) { return make_x(); }), 0);
    doc.GetValue(3, L"z");
  }

  Depman doc;
  ProbeRef y;
  ProbeRef z;
};

ObjectRef Same(const ObjectRef& x) { return x; }
ObjectRef Rounded(const ObjectRef& x) { return Number(std::round(AsNumber(x).value_or(0))); }

TEST(ChangeTest, StringsByDefaultAndAnUnknownModeIsRefused) {
  Depman doc;
  EXPECT_EQ(doc.GetChangeTest(), ChangeTest::STRINGS);
  doc.SetChangeTest(ChangeTest::VALUES);
  EXPECT_EQ(doc.GetChangeTest(), ChangeTest::VALUES);
  EXPECT_THROW(doc.SetChangeTest(static_cast<ChangeTest>(7)), std::invalid_argument);
  EXPECT_EQ(doc.GetChangeTest(), ChangeTest::VALUES);
}

// A host type that says nothing of its values.
struct Opaque final : Object {};

TEST(ChangeTest, WhichReadersRunAgainInEachMode) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    std::function<ObjectRef()> before;
    std::function<ObjectRef()> after;
    std::function<ObjectRef(const ObjectRef&)> derive;
    int y_runs_strings, z_runs_strings;  // runs after the first, per mode
    int y_runs_values, z_runs_values;
  };
  const Case cases[] = {
      {"an equal string", [] { return Text(L"a"); }, [] { return Text(L"a"); }, Same, 0, 0, 0, 0},
      {"another string", [] { return Text(L"a"); }, [] { return Text(L"b"); }, Same, 1, 1, 1, 1},
      {"an equal number", [] { return Number(2); }, [] { return Number(2); }, Same, 1, 1, 0, 0},
      {"a NaN for a NaN", [nan] { return Number(nan); }, [nan] { return Number(nan); }, Same, 1, 1,
       0, 0},
      {"a number rounding to the same (backdating)", [] { return Number(1.2); },
       [] { return Number(1.4); }, Rounded, 1, 1, 1, 0},
      {"a string for a number", [] { return Number(1); }, [] { return Text(L"1"); }, Same, 1, 1, 1,
       1},
      {"a host type without Equals", [] { return std::make_shared<Opaque>(); },
       [] { return std::make_shared<Opaque>(); }, Same, 1, 1, 1, 1},
      {"none for none", [] { return ObjectRef(); }, [] { return ObjectRef(); }, Same, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    for (ChangeTest mode : {ChangeTest::STRINGS, ChangeTest::VALUES}) {
      SCOPED_TRACE(std::string(c.what) + (mode == ChangeTest::VALUES ? ", values" : ", strings"));
      ThreeLines lines(mode, c.before, c.derive);
      lines.ReplaceX(c.after);
      const bool values = mode == ChangeTest::VALUES;
      EXPECT_EQ(lines.y->invocations() - 1, values ? c.y_runs_values : c.y_runs_strings);
      EXPECT_EQ(lines.z->invocations() - 1, values ? c.z_runs_values : c.z_runs_strings);
    }
  }
}

// A value whose Equals fails while `fail` is set.
struct Touchy final : Object {
  explicit Touchy(std::shared_ptr<bool> fail) : fail(std::move(fail)) {}
  bool Equals(const Object&) const override {
    if (*fail) throw std::runtime_error("cannot compare");
    return true;
  }
  std::shared_ptr<bool> fail;
};

TEST(ChangeTest, AFailingEqualsPassesOutAndTheReaderRunsNextTime) {
  auto fail = std::make_shared<bool>(false);
  ThreeLines lines(
      ChangeTest::VALUES, [fail] { return std::make_shared<Touchy>(fail); }, Same);
  *fail = true;
  EXPECT_THROW(lines.ReplaceX([fail] { return std::make_shared<Touchy>(fail); }),
               std::runtime_error);
  EXPECT_EQ(lines.y->invocations(), 1);
  EXPECT_EQ(lines.doc.Ready(2), nullptr);
  *fail = false;                // y would now compare equal, and keep its result,
  lines.doc.GetValue(3, L"z");  // but it counts as changed: it runs
  EXPECT_EQ(lines.y->invocations(), 2);
  EXPECT_NE(lines.doc.Ready(3), nullptr);
}

TEST(ChangeTest, ASwitchAppliesFromTheNextChangeTestOn) {
  ThreeLines lines(
      ChangeTest::STRINGS, [] { return Number(2); }, Same);
  lines.doc.SetChangeTest(ChangeTest::VALUES);
  lines.ReplaceX([] { return Number(2); });  // remembered as "some other value": runs
  EXPECT_EQ(lines.y->invocations(), 2);
  lines.ReplaceX([] { return Number(2); });  // remembered as the number now: kept
  EXPECT_EQ(lines.y->invocations(), 2);
  lines.doc.SetChangeTest(ChangeTest::STRINGS);
  lines.ReplaceX([] { return Number(2); });
  EXPECT_EQ(lines.y->invocations(), 3);
}

}  // namespace
}  // namespace depman::test
