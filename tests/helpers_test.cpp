// The host helpers: boxing and reading values, results and actions with
// declared names, and the checked edits with their Lazy flag.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <depman/depman.hpp>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/notice_recorder.hpp"
#include "support/probe_action.hpp"

namespace depman {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// "name = constant + the sum of `inputs`", written with the helpers; a
// missing or non-numeric input counts as 0.
ActionRef SumCell(std::wstring name, double constant, std::vector<std::wstring> inputs = {}) {
  // Read<double> yields an empty optional for an input that is absent or not a double, and
  // value_or turns that into 0. For example, SumCell(L"c", 1, {L"b"}) with b = 3 gives c = 4.
  return MakeAction({name}, [name, constant, inputs](Environment& env) {
    double total = constant;
    for (const std::wstring& input : inputs) total += Read<double>(env, input).value_or(0);
    return MakeResult({{name, total}});
  });
}

// The same cell written against the plain interface.
ActionRef PlainSumCell(std::wstring name, double constant, std::vector<std::wstring> inputs = {}) {
  return test::MakeAction(List::Names({name}), [name, constant, inputs](const EnvironmentRef& env) {
    double total = constant;
    for (const std::wstring& input : inputs) {
      // Lookup may return null, and the cast is null for any value that is not a Box<double>. Both
      // leave total unchanged, as value_or(0) does in SumCell.
      DictionaryRef values = env->Lookup(input);
      auto box = std::dynamic_pointer_cast<Box<double>>(values ? values->Get(input) : nullptr);
      if (box) total += box->Value();
    }
    auto result = std::make_shared<Dictionary>();
    result->Set(name, std::make_shared<Box<double>>(total));
    return result;
  });
}

// "handle: value" for every node whose result is up to date, in document order.
std::vector<std::string> ReadyValues(Depman& doc) {
  std::vector<std::string> lines;
  // Nodes whose Ready is null have no up-to-date result and are left out, so the lines show only
  // what evaluation has produced.
  for (const int32_t h : test::HandleValues(doc.GetHandles())) {
    const DictionaryRef values = doc.Ready(h);
    if (values == nullptr) continue;
    for (const auto& [name, value] : *values) {
      lines.push_back(std::to_string(h) + ": " + ToStrng(name) + "=" + ToStrng(value->ToString()));
    }
  }
  return lines;
}

// The same edits on a document, made with the helpers or with the plain
// interface; after each one, the notifications sent and the values ready.
std::vector<std::string> EditTranscript(bool with_helpers) {
  Depman doc;
  test::NoticeRecorder notices;
  doc.RegisterNotify(notices.Target());
  const auto cell = with_helpers ? SumCell : PlainSumCell;
  std::vector<std::string> transcript;
  // Reading c first makes the lazy node compute, so its value shows among the ready ones.
  // EvaluateAll then runs before the step's notices and ready values are recorded.
  const auto record = [&](const std::string& step, int32_t read) {
    if (read != 0) doc.GetValue(read, L"c");
    doc.EvaluateAll();
    transcript.push_back("-- " + step);
    for (std::string& line : notices.TakeText()) transcript.push_back(std::move(line));
    for (std::string& line : ReadyValues(doc)) transcript.push_back(std::move(line));
  };

  // Each helper call is paired with the plain call it must match. The lazy flag becomes a last
  // argument of 1 for Lazy::kYes and 0 otherwise, Prepend becomes AddBefore(0, ...), Replace
  // becomes Update and Erase becomes Remove.
  const int32_t a =
      with_helpers ? Append(doc, cell(L"a", 2, {})) : doc.AddAfter(0, cell(L"a", 2, {}), 0);
  record("a", 0);
  const int32_t c = with_helpers ? Append(doc, cell(L"c", 0, {L"a", L"b"}), Lazy::kYes)
                                 : doc.AddAfter(a, cell(L"c", 0, {L"a", L"b"}), 1);
  record("lazy c", 0);
  const int32_t b = with_helpers ? InsertAfter(doc, a, cell(L"b", 0, {L"a"}))
                                 : doc.AddAfter(a, cell(L"b", 0, {L"a"}), 0);
  // Handles go 1 to a, 2 to c and 3 to b, so b, inserted after a, sits between a and c in document
  // order.
  record("b", c);
  // This a goes to the front, ahead of node 1, so b and c keep reading node 1's a and this value
  // of 100 stays shadowed.
  with_helpers ? Prepend(doc, cell(L"a", 100, {})) : doc.AddBefore(0, cell(L"a", 100, {}), 0);
  record("shadowed a", c);
  with_helpers ? Replace(doc, a, cell(L"a", 3, {})) : doc.Update(a, cell(L"a", 3, {}), 0);
  record("a = 3", 0);
  // Inserted between a and b, this a is the one b reads until it is erased in the next step.
  const int32_t a2 = with_helpers ? InsertBefore(doc, b, cell(L"a", 5, {}))
                                  : doc.AddBefore(b, cell(L"a", 5, {}), 0);
  record("a = 5 before b", c);
  with_helpers ? Erase(doc, a2) : doc.Remove(a2);
  record("a = 5 erased", c);
  // Updated with a flag of 0, c is no longer lazy, so this step records it without reading it.
  with_helpers ? Replace(doc, c, cell(L"c", 1, {L"b"})) : doc.Update(c, cell(L"c", 1, {L"b"}), 0);
  record("c not lazy", 0);
  return transcript;
}

TEST(HelpersTest, DocumentBuiltWithHelpersMatchesThePlainInterface) {
  const std::vector<std::string> with_helpers = EditTranscript(true);
  EXPECT_EQ(with_helpers, EditTranscript(false));
  // The last step's values, so that both ways cannot be wrong alike: a = 3,
  // b = a, and c = 1 + b, no longer lazy.
  ASSERT_GE(with_helpers.size(), 4u);
  // Document order is 4, 1, 3, 2: the prepended a = 100, then a = 3, b = a = 3 and c = 1 + b = 4.
  EXPECT_THAT(std::vector<std::string>(with_helpers.end() - 4, with_helpers.end()),
              ElementsAre("4: a=100", "1: a=3", "3: b=3", "2: c=4"));
}

// The action declares b and c but returns stray. The error must name the node's handle 2, the
// stray key and the declared names, and the node must keep no result.
TEST(HelpersTest, UndeclaredResultKeyIsRefusedNamingNodeAndKey) {
  Depman doc;
  Append(doc, SumCell(L"a", 1));
  // Shared with the action so the test can change what it returns after it has been appended.
  auto stray = std::make_shared<bool>(true);
  const int32_t h = Append(doc, MakeAction({L"b", L"c"}, [stray](Environment& env) {
                             const double a = Read<double>(env, L"a").value_or(0);
                             if (*stray) return MakeResult({{L"b", a}, {L"stray", a}});
                             return MakeResult({{L"b", a}, {L"%result", a}});
                           }));
  try {
    doc.GetValue(h, L"b");
    FAIL() << "an undeclared key was accepted";
  } catch (const std::logic_error& error) {
    EXPECT_THAT(error.what(), HasSubstr("node 2"));
    EXPECT_THAT(error.what(), HasSubstr("\"stray\""));
    EXPECT_THAT(error.what(), HasSubstr("\"b\", \"c\""));
  }
  EXPECT_EQ(doc.Ready(h), nullptr);

  // Fixed, the action runs again at the next read; "%result" is the library's.
  *stray = false;
  // With stray off, the result holds b and %result, the latter accepted though undeclared, and b =
  // a = 1.
  EXPECT_EQ(As<double>(doc.GetValue(h, L"b")), 1.0);
}

TEST(HelpersTest, FollowUpActionsRunUnderTheNodesNames) {
  Depman doc;
  const auto follow_up = [](const wchar_t* key) {
    return MakeAction({L"x"}, [key](Environment&) { return MakeResult({{key, 7.0}}); });
  };
  const auto chain = [](ActionRef next) {
    return MakeAction({L"x"}, [next](Environment&) { return MakeResult({{L"%next", next}}); });
  };
  // Both nodes declare only x and hand on a follow-up through "%next". The follow-up returning x
  // is accepted; the one returning y is refused with the node's handle and that key.
  const int32_t good = Append(doc, chain(follow_up(L"x")));
  const int32_t bad = Append(doc, chain(follow_up(L"y")));

  EXPECT_EQ(As<double>(doc.GetValue(good, L"x")), 7.0);
  try {
    doc.GetValue(bad, L"x");
    FAIL() << "the follow-up's undeclared key was accepted";
  } catch (const std::logic_error& error) {
    EXPECT_THAT(error.what(), HasSubstr("node " + std::to_string(bad)));
    EXPECT_THAT(error.what(), HasSubstr("\"y\""));
  }
}

TEST(HelpersTest, NodeHandleNamesTheNodeTheEnvironmentServes) {
  Depman doc;
  EnvironmentRef kept;
  const auto whoami = [&kept] {
    return MakeAction({L"me"}, [&kept](const EnvironmentRef& env) {
      kept = env;
      return MakeResult({{L"me", env->NodeHandle()}});
    });
  };
  const int32_t first = Append(doc, whoami());
  const int32_t second = Append(doc, whoami());
  // Reading second computes first before it, so kept ends with second's environment, and the later
  // read of first reuses its result without running it again.
  EXPECT_EQ(As<int32_t>(doc.GetValue(second, L"me")), second);  // runs first, then second
  EXPECT_EQ(As<int32_t>(doc.GetValue(first, L"me")), first);
  EXPECT_EQ(kept->NodeHandle(), second);

  // The environment kept by a link that has gone serves no node.
  Erase(doc, second);
  EXPECT_EQ(kept->NodeHandle(), 0);
}

// reader reads x before anything defines it. The test expects that read to count as a dependency,
// so a node defining x, even with text, makes reader invalid, and a numeric x then reaches it.
TEST(HelpersTest, ReadRecordsTheDependencyWhenItFindsNothingUsable) {
  Depman doc;
  test::NoticeRecorder notices;
  doc.RegisterNotify(notices.Target());
  const int32_t reader = Append(doc, MakeAction({L"r"}, [](Environment& env) {
                                  const std::optional<double> x = Read<double>(env, L"x");
                                  return MakeResult({{L"r", x ? *x : -1.0}});
                                }));
  EXPECT_EQ(As<double>(doc.GetValue(reader, L"r")), -1.0);  // nothing defines x

  const int32_t definer = Prepend(doc, MakeAction({L"x"}, [](Environment&) {
                                    return MakeResult({{L"x", L"text"}});
                                  }));
  EXPECT_THAT(test::HandlesWith(notices.Take(), Status::NODE_INVALID), ElementsAre(reader));
  // The text value is no double, so Read gives an empty optional and r stays -1.
  EXPECT_EQ(As<double>(doc.GetValue(reader, L"r")), -1.0);  // x is no number

  Replace(doc, definer, SumCell(L"x", 4));
  EXPECT_THAT(test::HandlesWith(notices.Take(), Status::NODE_INVALID), ::testing::Contains(reader));
  EXPECT_EQ(As<double>(doc.GetValue(reader, L"r")), 4.0);
}

TEST(HelpersTest, MakeValueBoxesAndAsUnboxesByExactType) {
  struct Case {
    const char* what;
    ObjectRef value;
    std::optional<double> number;
    std::optional<int32_t> integer;
    std::optional<bool> flag;
    std::optional<std::wstring> text;
  };
  // Each row names the one As<T> expected to succeed. A box is read only as its exact type, so a
  // double never reads as an int, and none or another kind of object reads as nothing.
  const Case cases[] = {
      {"double", MakeValue(2.5), 2.5, {}, {}, {}},
      {"int32_t", MakeValue(int32_t{7}), {}, 7, {}, {}},
      {"bool", MakeValue(true), {}, {}, true, {}},
      {"literal", MakeValue(L"m2"), {}, {}, {}, L"m2"},
      {"wstring_view", MakeValue(std::wstring_view(L"ab")), {}, {}, {}, L"ab"},
      {"wstring", MakeValue(std::wstring(L"cd")), {}, {}, {}, L"cd"},
      {"none", nullptr, {}, {}, {}, {}},
      {"another object", std::make_shared<List>(), {}, {}, {}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(As<double>(c.value), c.number) << c.what;
    EXPECT_EQ(As<int32_t>(c.value), c.integer) << c.what;
    EXPECT_EQ(As<bool>(c.value), c.flag) << c.what;
    EXPECT_EQ(As<std::wstring>(c.value), c.text) << c.what;
  }

  const auto object = std::make_shared<String>(L"same");
  // An object already held is passed through as it is, not wrapped again; a null character pointer
  // is refused.
  EXPECT_EQ(MakeValue(object), object);
  EXPECT_EQ(MakeValue(ObjectRef(object)), object);
  EXPECT_THROW(MakeValue(static_cast<const wchar_t*>(nullptr)), std::invalid_argument);
}

TEST(HelpersTest, MakeResultKeepsTheOrderAndRefusesANameGivenTwice) {
  const DictionaryRef result = MakeResult({{L"area", 6.0}, {L"unit", L"m2"}, {L"whole", true}});
  std::vector<std::wstring> names;
  for (const auto& entry : *result) names.push_back(entry.first);
  EXPECT_THAT(names, ElementsAre(L"area", L"unit", L"whole"));
  EXPECT_EQ(As<std::wstring>(result->Get(L"unit")), L"m2");

  // A name given twice throws rather than keeping either value.
  EXPECT_THROW(MakeResult({{L"x", 1.0}, {L"x", 2.0}}), std::invalid_argument);
}

TEST(HelpersTest, CheckedEditsOfAMissingNodeThrowAndChangeNothing) {
  Depman doc;
  test::NoticeRecorder notices;
  doc.RegisterNotify(notices.Target());
  const int32_t a = Append(doc, SumCell(L"a", 1));
  const int32_t gone = Append(doc, SumCell(L"b", 0, {L"a"}));
  Erase(doc, gone);
  // EvaluateAll and Clear leave only the edits' own notices, if any, to be recorded.
  doc.EvaluateAll();
  notices.Clear();

  const std::function<void(int32_t)> edits[] = {
      [&](int32_t h) { InsertAfter(doc, h, SumCell(L"x", 0)); },
      [&](int32_t h) { InsertBefore(doc, h, SumCell(L"x", 0)); },
      [&](int32_t h) { Replace(doc, h, SumCell(L"x", 0)); },
      [&](int32_t h) { Erase(doc, h); },
  };
  // A removed handle, 0, and one never issued must each be refused by every edit with the same
  // message, before anything changes.
  for (const int32_t h : {gone, 0, 99}) {
    for (const auto& edit : edits) {
      try {
        edit(h);
        ADD_FAILURE() << "an edit of handle " << h << " went through";
      } catch (const std::out_of_range& error) {
        EXPECT_EQ(std::string(error.what()), "depman: no node has handle " + std::to_string(h));
      }
    }
  }
  EXPECT_THAT(test::HandleValues(doc.GetHandles()), ElementsAre(a));
  EXPECT_THAT(notices.received(), IsEmpty());
  // gone was 2, so the next handle being 3 shows that the refused edits issued none.
  EXPECT_EQ(Append(doc, SumCell(L"c", 0)), gone + 1);  // no handle was issued meanwhile

  doc.Unload();
  // After Unload, even the once valid handle a is missing.
  for (const auto& edit : edits) EXPECT_THROW(edit(a), std::out_of_range);
}

TEST(HelpersTest, AppendAndPrependFindTheEnds) {
  Depman doc;
  EXPECT_EQ(Append(doc, SumCell(L"a", 1)), 1);  // an empty document
  // Handles count up whatever the position: the prepended node gets 2 and goes first.
  EXPECT_EQ(Prepend(doc, SumCell(L"a", 2)), 2);
  EXPECT_EQ(Append(doc, SumCell(L"a", 3)), 3);
  EXPECT_THAT(test::HandleValues(doc.GetHandles()), ElementsAre(2, 1, 3));

  // A node the host named 0 itself is not mistaken for "no node".
  doc.AddBefore(2, SumCell(L"a", 4), 0, 0);
  // The front node now has handle 0, yet Prepend still puts the new node 4 before it.
  EXPECT_EQ(Prepend(doc, SumCell(L"a", 5)), 4);
  EXPECT_THAT(test::HandleValues(doc.GetHandles()), ElementsAre(4, 0, 2, 1, 3));
}

TEST(HelpersTest, ContainsFollowsTheNodes) {
  Depman doc;
  EXPECT_FALSE(doc.Contains(0));
  const int32_t a = Append(doc, SumCell(L"a", 1));
  const int32_t b = Append(doc, SumCell(L"b", 1));
  EXPECT_TRUE(doc.Contains(a));
  doc.Remove(a);
  EXPECT_FALSE(doc.Contains(a));
  EXPECT_TRUE(doc.Contains(b));
  doc.Unload();
  EXPECT_FALSE(doc.Contains(b));
}

}  // namespace
}  // namespace depman
