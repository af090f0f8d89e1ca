// Definitions and name resolution in DepManager.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "support/probe_action.hpp"
#include "support/test_document.hpp"

namespace depman::test {
namespace {

// Every resolve mode, so the tests below can check a missing name or node under each one in turn.
constexpr ResolveMode kAllModes[] = {ResolveMode::AT, ResolveMode::BEFORE,
                                     ResolveMode::AT_OR_BEFORE};

// x is defined at N1, N2 and N3; M lies between N1 and N2 and Z after N3,
// neither defines x. Each definer's result holds its own label under x.
class ResolveTest : public ::testing::Test {
 protected:
  // Appends the nodes in the order N1, M, N2, N3, Z, which puts M between N1 and N2 and Z last.
  // Only labels starting with 'N' declare x. Every action still returns x holding its own label,
  // so the text under x tells whose dictionary resolve returned.
  ResolveTest() {
    for (const wchar_t* label : {L"N1", L"M", L"N2", L"N3", L"Z"}) {
      const std::wstring text = label;
      const bool defines = text[0] == L'N';
      m_nodes[text] = doc.Append(
          MakeAction(defines ? List::Names({L"x"}) : nullptr, [text](const EnvironmentRef&) {
            return Values({{L"x", Text(text)}});
          }));
    }
  }

  // map::at throws std::out_of_range for a label the constructor did not append.
  Position* node(const std::wstring& label) { return m_nodes.at(label); }

  TestDocument doc;

 private:
  std::map<std::wstring, Position*> m_nodes;
};

TEST_F(ResolveTest, ModesChooseTheDefinerSeenFromTheNode) {
  struct Case {
    const wchar_t* at;
    ResolveMode mode;
    const wchar_t* definer;  // empty: none
  };
  // AT accepts only the node itself as definer, BEFORE takes the nearest definer strictly earlier,
  // and AT_OR_BEFORE tries the node first and then looks earlier. From M, for example, AT finds
  // nothing because M declares no x, while both other modes reach back to N1.
  const Case cases[] = {
      {L"N2", ResolveMode::AT, L"N2"},
      {L"N2", ResolveMode::BEFORE, L"N1"},
      {L"N2", ResolveMode::AT_OR_BEFORE, L"N2"},

      {L"M", ResolveMode::AT, L""},
      {L"M", ResolveMode::BEFORE, L"N1"},
      {L"M", ResolveMode::AT_OR_BEFORE, L"N1"},

      {L"N1", ResolveMode::AT, L"N1"},
      {L"N1", ResolveMode::BEFORE, L""},
      {L"N1", ResolveMode::AT_OR_BEFORE, L"N1"},

      {L"Z", ResolveMode::AT, L""},
      {L"Z", ResolveMode::BEFORE, L"N3"},
      {L"Z", ResolveMode::AT_OR_BEFORE, L"N3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "at " << ToStrng(c.at) << ", mode " << static_cast<int>(c.mode));
    const std::wstring expected = c.definer;
    EXPECT_EQ(TextAt(doc.dm().resolve(L"x", node(c.at), c.mode, true), L"x"), expected);
    // is_bound must give 1 exactly when the table names a definer and 0 otherwise, in agreement
    // with resolve.
    EXPECT_EQ(doc.dm().is_bound(L"x", node(c.at), c.mode), expected.empty() ? 0 : 1);
  }
}

TEST_F(ResolveTest, FindNextDefIsTheFirstDefinerStrictlyAfter) {
  EXPECT_EQ(doc.dm().find_next_def(L"x", node(L"N1")), node(L"N2"));
  EXPECT_EQ(doc.dm().find_next_def(L"x", node(L"M")), node(L"N2"));
  EXPECT_EQ(doc.dm().find_next_def(L"x", node(L"N2")), node(L"N3"));
  EXPECT_EQ(doc.dm().find_next_def(L"x", node(L"N3")), nullptr);
  EXPECT_EQ(doc.dm().find_next_def(L"unknown", node(L"N1")), nullptr);
}

TEST(Resolve, OnlyForceComputesADefinerEvenALazyOne) {
  TestDocument doc;
  auto lazy_definer = MakeAction(List::Names({L"x"}), [](const EnvironmentRef&) {
    return Values({{L"x", Text(L"1")}});
  });
  // The definer is lazy, so appending it runs nothing; only a forced resolve should invoke it.
  doc.Append(lazy_definer, /*lazy=*/true);
  Position* reader = doc.Append(nullptr);
  DepManager& dm = doc.dm();

  EXPECT_EQ(dm.is_bound(L"x", reader, ResolveMode::BEFORE), 1);
  // With force false, a definer that is not yet ready yields null even though is_bound reports the
  // name bound.
  EXPECT_EQ(dm.resolve(L"x", reader, ResolveMode::BEFORE, false), nullptr);
  EXPECT_EQ(lazy_definer->invocations(), 0);

  DictionaryRef computed = dm.resolve(L"x", reader, ResolveMode::BEFORE, true);
  EXPECT_EQ(TextAt(computed, L"x"), L"1");
  EXPECT_EQ(lazy_definer->invocations(), 1);

  // Now ready: a pure read finds the same dictionary without computing.
  EXPECT_EQ(dm.resolve(L"x", reader, ResolveMode::BEFORE, false), computed);
  // The invocation count stays at 1, so once the definer is ready it is never run again.
  EXPECT_EQ(lazy_definer->invocations(), 1);
}

TEST(Resolve, ReturnsTheDefinersDictionaryEvenWithoutTheName) {
  TestDocument doc;
  const DictionaryRef without_x = Values({{L"other", Text(L"o")}});
  // The action declares x but returns a dictionary without it; resolve still hands back that very
  // dictionary, and its unchanged count shows nothing was added to it.
  doc.Append(
      MakeAction(List::Names({L"x"}), [without_x](const EnvironmentRef&) { return without_x; }));
  Position* reader = doc.Append(nullptr);

  EXPECT_EQ(doc.dm().resolve(L"x", reader, ResolveMode::BEFORE, true), without_x);
  EXPECT_EQ(without_x->Count(), 1u);
}

// No node declares y, and a null node has no place in the document, so every mode gives null and 0
// for both. The definer's ready() staying null confirms that neither query forced any computation.
TEST(Resolve, MissingNameOrNodeResolvesToNothing) {
  TestDocument doc;
  Position* definer = doc.Append(MakeAction(List::Names({L"x"}), [](const EnvironmentRef&) {
    return Values({{L"x", Text(L"1")}});
  }));
  Position* reader = doc.Append(nullptr);
  for (ResolveMode mode : kAllModes) {
    SCOPED_TRACE(static_cast<int>(mode));
    EXPECT_EQ(doc.dm().resolve(L"y", reader, mode, true), nullptr);
    EXPECT_EQ(doc.dm().is_bound(L"y", reader, mode), 0);
    EXPECT_EQ(doc.dm().resolve(L"x", nullptr, mode, true), nullptr);
    EXPECT_EQ(doc.dm().is_bound(L"x", nullptr, mode), 0);
  }
  EXPECT_EQ(definer->ready(), nullptr);  // nothing was computed
}

TEST(Resolve, DefinitionsAreASetPerNameThatGoesWithItsLastDefiner) {
  TestDocument doc;
  Position* definer = doc.Append(nullptr);
  Position* other = doc.Append(nullptr);
  DepManager& dm = doc.dm();

  // Adding the same pair twice keeps one entry, so a single remove_def afterwards clears it.
  dm.add_def(L"x", definer);
  dm.add_def(L"x", definer);
  dm.remove_def(L"x", other);    // not a definer: no change
  dm.remove_def(L"y", definer);  // no definers at all: no change
  EXPECT_EQ(dm.is_bound(L"x", definer, ResolveMode::AT), 1);

  dm.remove_def(L"x", definer);  // one removal undoes both additions
  for (ResolveMode mode : kAllModes) {
    SCOPED_TRACE(static_cast<int>(mode));
    EXPECT_EQ(dm.is_bound(L"x", definer, mode), 0);
    EXPECT_EQ(dm.is_bound(L"x", other, mode), 0);
    EXPECT_EQ(dm.resolve(L"x", other, mode, true), nullptr);
  }
  // The manager is empty once the last definer of x is removed, so the name's entry goes along
  // with it.
  EXPECT_TRUE(dm.empty());
  EXPECT_EQ(dm.find_next_def(L"x", definer), nullptr);

  // Re-adding x at other gives 1 only from other itself. definer comes before other, and with
  // AT_OR_BEFORE it sees no definer.
  dm.add_def(L"x", other);  // the name comes back with a fresh set
  EXPECT_EQ(dm.is_bound(L"x", other, ResolveMode::AT), 1);
  EXPECT_EQ(dm.is_bound(L"x", definer, ResolveMode::AT_OR_BEFORE), 0);
  dm.remove_def(L"x", other);
}

}  // namespace
}  // namespace depman::test
