// The host object model: dictionaries and their keys, lists, boxes, strings,
// the default text of an object and host functions.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "depman/depman.hpp"

namespace depman {
namespace {

// Int and IntOf box and unbox int32_t values for the tests below; IntOf expects its argument to be
// a Box<int32_t>.
ObjectRef Int(int32_t value) { return std::make_shared<Box<int32_t>>(value); }

int32_t IntOf(const ObjectRef& object) {
  return std::dynamic_pointer_cast<Box<int32_t>>(object)->Value();
}

// A host type with no == of its own.
struct Opaque {
  int id;
};
std::wstring BoxText(const Opaque& o) { return L"opaque " + std::to_wstring(o.id); }

TEST(EqualsTest, EachValueKindComparesAsDocumented) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const ObjectRef plain = std::make_shared<Object>();
  struct Case {
    const char* what;
    ObjectRef a;
    ObjectRef b;
    bool equal;
  };
  // The rows pin down value equality rather than identity. Two NaNs are equal and 0.0 equals -0.0,
  // and boxes of different types never match even on one value. A plain object is unequal even to
  // itself, and a box of a type without == is unequal even to an equal copy.
  const Case cases[] = {
      {"equal numbers", std::make_shared<Box<double>>(1.5), std::make_shared<Box<double>>(1.5),
       true},
      {"different numbers", std::make_shared<Box<double>>(1.5), std::make_shared<Box<double>>(2.5),
       false},
      {"two NaNs", std::make_shared<Box<double>>(nan), std::make_shared<Box<double>>(nan), true},
      {"NaN and a number", std::make_shared<Box<double>>(nan), std::make_shared<Box<double>>(0),
       false},
      {"0.0 and -0.0", std::make_shared<Box<double>>(0.0), std::make_shared<Box<double>>(-0.0),
       true},
      {"a double and an int of one value", std::make_shared<Box<double>>(1), Int(1), false},
      {"equal strings", std::make_shared<String>(L"x"), std::make_shared<String>(L"x"), true},
      {"different strings", std::make_shared<String>(L"x"), std::make_shared<String>(L"y"), false},
      {"a string and a number", std::make_shared<String>(L"1"), std::make_shared<Box<double>>(1),
       false},
      {"a plain object and itself", plain, plain, false},
      {"a type without ==", std::make_shared<Box<Opaque>>(Opaque{1}),
       std::make_shared<Box<Opaque>>(Opaque{1}), false},
      {"equal statuses", std::make_shared<Box<Status>>(Status::NODE_READY),
       std::make_shared<Box<Status>>(Status::NODE_READY), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.a->Equals(*c.b), c.equal);
    // Both directions are checked, so Equals must be symmetric for every row.
    EXPECT_EQ(c.b->Equals(*c.a), c.equal);
  }
}

TEST(DictionaryTest, AddRefusesAPresentKeyAndKeepsTheFirstValue) {
  Dictionary d;
  d.Add(L"x", Int(1));
  EXPECT_THROW(d.Add(L"x", Int(2)), std::invalid_argument);
  EXPECT_EQ(IntOf(d.Get(L"x")), 1);
  EXPECT_EQ(d.Count(), 1u);
}

TEST(DictionaryTest, GetOfAnAbsentKeyIsNoneAndAddsNothing) {
  // A dictionary built with 4 and nothing added: Get of an absent key returns null and does not
  // insert the key.
  Dictionary d(4);
  EXPECT_EQ(d.Get(L"missing"), nullptr);
  EXPECT_FALSE(d.Contains(L"missing"));
  EXPECT_EQ(d.Count(), 0u);
}

TEST(DictionaryTest, FindLendsTheStoredValueWithoutSharingIt) {
  Dictionary d;
  auto value = Int(5);
  d.Add(L"a", value);
  d.Add(L"none", nullptr);
  const ObjectRef* found = d.Find(L"a");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->get(), value.get());
  // Find returns a pointer to the ObjectRef stored in the dictionary, not a copy, so the count of
  // owners stays at two.
  EXPECT_EQ(value.use_count(), 2);      // the caller's and the dictionary's, no third
  ASSERT_NE(d.Find(L"none"), nullptr);  // present, holding none
  EXPECT_EQ(*d.Find(L"none"), nullptr);
  EXPECT_EQ(d.Find(L"b"), nullptr);  // absent
}

TEST(DictionaryTest, SetAddsThenReplaces) {
  Dictionary d;
  d.Set(L"x", Int(1));
  d.Set(L"x", Int(2));
  EXPECT_EQ(IntOf(d.Get(L"x")), 2);
  EXPECT_EQ(d.Count(), 1u);
}

TEST(DictionaryTest, NoneIsAValueLikeAnyOther) {
  Dictionary d;
  // A key added with a null value is present, so it blocks a second Add just as any other value
  // would.
  d.Add(L"x", nullptr);
  EXPECT_TRUE(d.Contains(L"x"));
  EXPECT_EQ(d.Get(L"x"), nullptr);
  EXPECT_THROW(d.Add(L"x", Int(1)), std::invalid_argument);
}

TEST(DictionaryTest, LookupsByViewUseOnlyTheViewedCharacters) {
  Dictionary d;
  d.Add(L"ab", Int(1));
  const std::wstring longer = L"abc";
  // The view covers only "ab" of "abc", and lookups use its length, not a terminating NUL.
  const std::wstring_view prefix(longer.data(), 2);
  EXPECT_TRUE(d.Contains(prefix));
  EXPECT_EQ(IntOf(d.Get(prefix)), 1);
  EXPECT_FALSE(d.Contains(longer));
  // A key with an embedded NUL is a different key.
  d.Add(std::wstring_view(L"ab\0c", 4), Int(2));
  EXPECT_EQ(d.Count(), 2u);
  EXPECT_EQ(IntOf(d.Get(L"ab")), 1);
}

TEST(DictionaryTest, CountClearAndIteration) {
  Dictionary d;
  d.Add(L"a", Int(1));
  d.Add(L"b", Int(2));
  d.Add(L"c", Int(3));
  std::map<std::wstring, int32_t> seen;
  // Collected into a map because this test checks the entries, not their order.
  for (const auto& [name, value] : d) seen.emplace(name, IntOf(value));
  EXPECT_EQ(seen, (std::map<std::wstring, int32_t>{{L"a", 1}, {L"b", 2}, {L"c", 3}}));
  EXPECT_EQ(d.Count(), 3u);

  d.Clear();
  EXPECT_EQ(d.Count(), 0u);
  EXPECT_EQ(d.begin(), d.end());
  d.Add(L"a", Int(4));  // a cleared key can be added again
  EXPECT_EQ(IntOf(d.Get(L"a")), 4);
}

// From one entry held in place to many on the heap and indexed, whatever
// room was asked for first: every key is found, the order of addition is
// kept, and every value is let go exactly when the dictionary goes.
TEST(DictionaryTest, GrowsKeepingEntriesOrderAndValues) {
  // Capacities range from none to more than the 200 keys added, so growth is exercised from every
  // starting size.
  for (std::size_t capacity : {0, 1, 5, 300}) {
    SCOPED_TRACE(capacity);
    auto shared = Int(7);
    {
      Dictionary d(capacity);
      // Odd i share one object, so 100 entries plus the caller make its use count 101. Set on k4
      // replaces an even, unshared entry and leaves that count alone.
      for (int32_t i = 0; i < 200; ++i) d.Add(L"k" + std::to_wstring(i), i % 2 ? shared : Int(i));
      d.Set(L"k4", Int(-4));
      ASSERT_EQ(d.Count(), 200u);
      EXPECT_EQ(shared.use_count(), 101);
      int32_t expected = 0;
      // Iteration must follow addition order, k0 to k199, even after Set replaced k4 in place.
      for (const auto& [name, value] : d) {
        EXPECT_EQ(name, L"k" + std::to_wstring(expected));
        ++expected;
      }
      for (int32_t i = 0; i < 200; ++i) {
        const int32_t want = i == 4 ? -4 : (i % 2 ? 7 : i);
        EXPECT_EQ(IntOf(d.Get(L"k" + std::to_wstring(i))), want) << i;
      }
      EXPECT_FALSE(d.Contains(L"k200"));
      EXPECT_THROW(d.Add(L"k150", Int(0)), std::invalid_argument);
      d.Clear();
      // Clear lets go of all 100 shared references at once.
      EXPECT_EQ(shared.use_count(), 1);
      d.Add(L"k1", shared);
      EXPECT_EQ(IntOf(d.Get(L"k1")), 7);
    }
    // Leaving the scope destroys the dictionary and, with it, its one remaining reference to
    // shared.
    EXPECT_EQ(shared.use_count(), 1);
  }
}

// Keys that are prefixes of one another, from the empty one to well past
// what a key holds in place, added one at a time: each addition moves the
// entries sooner or later (and the index of their keys from the eighth on),
// and after each every key is found with its value and the next is not.
TEST(DictionaryTest, FindsKeysOfEveryLengthWhileGrowing) {
  Dictionary d;
  // Lengths run from 0 to three times what a key holds in place, so keys both shorter and longer
  // than that are stored and searched.
  const std::size_t longest = 3 * DictionaryKey::kInPlace;
  for (std::size_t n = 0; n <= longest; ++n) {
    d.Add(std::wstring(n, L'a'), Int(static_cast<int32_t>(n)));
    for (std::size_t k = 0; k <= n; ++k) {
      // Every key added so far must still map to its own length after each addition.
      ASSERT_EQ(IntOf(d.Get(std::wstring(k, L'a'))), static_cast<int32_t>(k)) << n << " " << k;
    }
    EXPECT_FALSE(d.Contains(std::wstring(n + 1, L'a'))) << n;
  }
  std::size_t expected = 0;
  // Entries come back shortest first, the order in which they were added.
  for (const auto& [name, value] : d) EXPECT_EQ(name, std::wstring(expected++, L'a'));
}

// A key around the boundary of what it holds in place reads back as the
// string it was made from, NULs and all, and copies, compares, orders and
// hashes as that string does.
TEST(DictionaryKeyTest, ReadsCopiesComparesAndHashesAsItsString) {
  const std::size_t in_place = DictionaryKey::kInPlace;
  // Texts sit just below, at and above kInPlace and include embedded and trailing NULs, so both
  // storage forms and exact-length handling are covered.
  const std::vector<std::wstring> texts = {
      L"",
      L"x",
      L"c12345",
      std::wstring(in_place, L'z'),
      std::wstring(in_place, L'\x8'),  // characters that look like the key's own counts
      std::wstring(in_place + 1, L'z'),
      std::wstring(in_place - 1, L'z') + L'y',
      std::wstring(L"ab\0", 3),
      std::wstring(L"ab\0\0\0\0\0\0\0", in_place + 2),
      L"a rather longer name of a result",
  };
  for (std::size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(i);
    const std::wstring& text = texts[i];
    const DictionaryKey key(text);
    const DictionaryKey copy(key);
    for (const DictionaryKey* k : {&key, &copy}) {
      EXPECT_EQ(k->size(), text.size());
      EXPECT_EQ(k->empty(), text.empty());
      EXPECT_EQ(std::wstring_view(k->data(), k->size()), text);
      // The key must stay NUL-terminated past its size even when the text itself holds NULs.
      EXPECT_EQ(k->c_str()[k->size()], L'\0');
      // Hashing as std::wstring does lets a key and a string of the same characters hash alike.
      EXPECT_EQ(std::hash<DictionaryKey>{}(*k), std::hash<std::wstring>{}(text));
    }
    for (const std::wstring& other : texts) {
      // Every pair of texts is compared, including each text with itself, in both key-to-key and
      // key-to-string forms, against what std::wstring gives.
      EXPECT_EQ(key == DictionaryKey(other), text == other) << other.size();
      EXPECT_TRUE((key <=> DictionaryKey(other)) == (text <=> other)) << other.size();
      EXPECT_TRUE((key <=> other) == (text <=> other)) << other.size();
    }
  }
}

void TakesString(const std::wstring& text, std::wstring& seen) { seen = text; }
void TakesView(std::wstring_view text, std::wstring& seen) { seen = text; }

// What a host written for std::wstring keys does with an entry's key.
TEST(DictionaryKeyTest, ServesWhereAStringKeyServed) {
  const std::vector<std::wstring> names = {L"c12345", L"a name too long for the key itself"};
  Dictionary d;
  // Each entry's value is its index in names, since Count is read before the entry is added: 0 for
  // the short name, 1 for the long one.
  for (const std::wstring& name : names) d.Add(name, Int(static_cast<int32_t>(d.Count())));
  for (const auto& entry : d) {
    const std::wstring& expected = names[static_cast<std::size_t>(IntOf(entry.second))];
    // A key must convert to std::wstring, bind to const std::wstring& and std::wstring_view
    // parameters, and compare, concatenate and stream as the string would.
    std::wstring s = entry.first;
    const std::wstring& r = entry.first;
    EXPECT_EQ(s, expected);
    EXPECT_EQ(r, expected);
    std::wstring seen;
    TakesString(entry.first, seen);
    EXPECT_EQ(seen, expected);
    TakesView(entry.first, seen);
    EXPECT_EQ(seen, expected);

    EXPECT_FALSE(entry.first == L"x");
    EXPECT_TRUE(entry.first == expected.c_str());
    EXPECT_TRUE(expected == entry.first);
    EXPECT_TRUE(std::wstring_view(expected) == entry.first);
    EXPECT_TRUE(entry.first != L"c1234");
    EXPECT_TRUE(entry.first < L"zz");
    EXPECT_TRUE(L"" < entry.first);
    EXPECT_EQ(entry.first + L"suffix", expected + L"suffix");
    EXPECT_EQ(L"prefix " + entry.first, L"prefix " + expected);
    // c_str yields a NUL-terminated buffer the string can be rebuilt from.
    EXPECT_EQ(std::wstring(entry.first.c_str()), expected);

    std::wostringstream out;
    out << entry.first;
    EXPECT_EQ(out.str(), expected);
  }
  std::map<std::wstring, int32_t> by_name;
  for (const auto& [name, value] : d) by_name.emplace(name, IntOf(value));
  EXPECT_EQ(by_name, (std::map<std::wstring, int32_t>{{names[0], 0}, {names[1], 1}}));
}

TEST(ListTest, KeepsOrderAndNone) {
  // The 2 given to the constructor does not count as entries.
  List list(2);
  EXPECT_EQ(list.Count(), 0u);
  list.Append(Int(1));
  // A null item is kept as an entry, counted and walked in its place.
  list.Append(nullptr);
  list.Append(Int(3));
  ASSERT_EQ(list.Count(), 3u);
  EXPECT_EQ(IntOf(list[0]), 1);
  EXPECT_EQ(list[1], nullptr);
  EXPECT_EQ(IntOf(list[2]), 3);
  std::vector<const Object*> walked;
  for (const ObjectRef& item : list) walked.push_back(item.get());
  EXPECT_EQ(walked, (std::vector<const Object*>{list[0].get(), nullptr, list[2].get()}));
}

TEST(ListTest, NamesBuildsStringsInOrder) {
  // Names wraps each name in a String in the given order; the empty name and non-ASCII characters
  // come through unchanged.
  ListRef names = List::Names({L"x", L"", L"\u00e9t\u00e9"});
  std::vector<std::wstring> values;
  for (const ObjectRef& item : *names) {
    auto name = std::dynamic_pointer_cast<String>(item);
    ASSERT_NE(name, nullptr);
    values.push_back(name->Value());
  }
  EXPECT_EQ(values, (std::vector<std::wstring>{L"x", L"", L"\u00e9t\u00e9"}));
  EXPECT_EQ(List::Names({})->Count(), 0u);
}

TEST(BoxTest, IntegerText) {
  EXPECT_EQ(Box<int32_t>(0).ToString(), L"0");
  EXPECT_EQ(Box<int32_t>(-42).ToString(), L"-42");
  // The extremes of int32_t, including the minimum, whose negation overflows, must print exactly.
  EXPECT_EQ(Box<int32_t>(std::numeric_limits<int32_t>::min()).ToString(), L"-2147483648");
  EXPECT_EQ(Box<int32_t>(std::numeric_limits<int32_t>::max()).ToString(), L"2147483647");
  EXPECT_EQ(Box<bool>(true).ToString(), L"true");
}

TEST(BoxTest, DoubleTextIsTheShortestThatReadsBack) {
  struct Case {
    double value;
    const wchar_t* text;
  };
  // Each double prints with the fewest digits that read back to the same value: 1.0 as "1", 1/3
  // with 16 digits, and 1e21 and the smallest subnormal in exponent form.
  const Case cases[] = {
      {0.1, L"0.1"},       {2.5, L"2.5"},    {1.0, L"1"},
      {-0.5, L"-0.5"},     {1e21, L"1e+21"}, {1.0 / 3, L"0.3333333333333333"},
      {5e-324, L"5e-324"},
  };
  for (const Case& c : cases) EXPECT_EQ(Box<double>(c.value).ToString(), c.text) << c.value;
}

TEST(BoxTest, StatusTextIsTheEnumeratorName) {
  EXPECT_EQ(Box<Status>(Status::NODE_INVALID).ToString(), L"NODE_INVALID");
  EXPECT_EQ(Box<Status>(Status::NODE_COMPUTING).ToString(), L"NODE_COMPUTING");
  EXPECT_EQ(Box<Status>(Status::NODE_NOT_COMPUTING).ToString(), L"NODE_NOT_COMPUTING");
  EXPECT_EQ(Box<Status>(Status::NODE_READY).ToString(), L"NODE_READY");
  EXPECT_EQ(Box<Status>(Status::NODE_SYNC).ToString(), L"NODE_SYNC");
  // A value outside the enumeration still has a text: its number.
  EXPECT_EQ(Box<Status>(static_cast<Status>(7)).ToString(), L"7");
}

TEST(StringTest, KeepsEveryCharacter) {
  // The text holds an embedded NUL and a character beyond the basic plane, and neither may be
  // dropped or cut.
  const std::wstring text(L"a\0\U0001F600z", 4);
  const String s(text);
  EXPECT_EQ(s.Value(), text);
  EXPECT_EQ(s.ToString(), text);
  // Distinct objects with the same characters have equal values.
  const String same{std::wstring(text)};
  EXPECT_NE(&s, &same);
  EXPECT_EQ(s.Value(), same.Value());
  EXPECT_NE(s.Value(), String(L"a").Value());
}

struct PlainObject : Object {};

TEST(ObjectTest, DefaultTextIsTheDemangledDynamicTypeName) {
  // The default ToString gives the demangled name of the dynamic type, including the anonymous
  // namespace of a test type.
  EXPECT_EQ(ConstAction(nullptr).ToString(), L"depman::ConstAction");
  // Through a base pointer it is still the dynamic type.
  const ObjectRef dictionary = std::make_shared<Dictionary>();
  EXPECT_EQ(dictionary->ToString(), L"depman::Dictionary");
  EXPECT_EQ(PlainObject().ToString(), L"depman::(anonymous namespace)::PlainObject");
}

TEST(FunctionTest, MakeFunctionPassesArgumentsInOrderAndReturnsTheResult) {
  std::vector<int32_t> calls;
  Engine::FunctionRef f = Engine::MakeFunction([&calls](ObjectRef a, ObjectRef b) -> ObjectRef {
    calls.push_back(IntOf(a));
    calls.push_back(IntOf(b));
    return a;
  });
  const ObjectRef first = Int(1);
  // Invoke2 passes its two arguments in order and returns what the callable returned, here its
  // first argument.
  EXPECT_EQ(f->Invoke2(first, Int(2)), first);
  EXPECT_EQ(calls, (std::vector<int32_t>{1, 2}));
}

TEST(FunctionTest, MakeFunctionAcceptsStatefulAndVoidCallables) {
  std::vector<int> seen;
  Engine::FunctionRef f = Engine::MakeFunction(
      [calls = 0, &seen](ObjectRef, ObjectRef) mutable { seen.push_back(++calls); });
  EXPECT_EQ(f->Invoke2(nullptr, nullptr), nullptr);
  EXPECT_EQ(f->Invoke2(nullptr, nullptr), nullptr);
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

}  // namespace
}  // namespace depman
