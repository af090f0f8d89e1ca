// The one host action of the tests: its names, body and text are chosen by
// the test, and it counts every call depman makes on it (Invoke, GetDefs,
// Release) so that a test can tell exactly what depman ran, asked and let go
// of. Hooks run test code inside GetDefs and Release, where depman must cope
// with host code that fails or edits; a shared Journal records the calls of
// several actions in the order they happened.
//
// Uses the public header only, so tests of the public interface can use it.
#pragma once

#include <cmath>
#include <cstdint>
#include <depman/depman.hpp>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace depman::test {

inline constexpr std::wstring_view kNext = L"%next";

// The calls of several probe actions, in the order depman made them.
class Journal {
 public:
  enum class Call { kInvoke, kGetDefs, kRelease };

  void Record(const std::wstring& text, Call call) { m_entries.push_back({text, call}); }

  // The text of the action of each `call` since the last Take of that call,
  // oldest first; the other calls stay.
  std::vector<std::wstring> Take(Call call) {
    std::vector<std::wstring> texts;
    std::erase_if(m_entries, [&](const Entry& e) {
      if (e.call != call) return false;
      texts.push_back(e.text);
      return true;
    });
    return texts;
  }

 private:
  struct Entry {
    std::wstring text;
    Call call;
  };
  std::vector<Entry> m_entries;
};

// What a probe action computes from the environment it is given.
using Body = std::function<DictionaryRef(const EnvironmentRef& env)>;

class ProbeAction final : public Action {
 public:
  // Defines `defs` (none for none); Invoke returns `body(env)`, or an empty
  // dictionary without a body; ToString returns `text`.
  ProbeAction(ListRef defs, Body body, std::wstring text)
      : m_defs(std::move(defs)), m_body(std::move(body)), m_text(std::move(text)) {}

  DictionaryRef Invoke(const EnvironmentRef& env) override {
    ++m_invocations;
    Record(Journal::Call::kInvoke);
    return m_body ? m_body(env) : std::make_shared<Dictionary>();
  }
  // Counts the call before running the hook, so that the hook sees it.
  ListRef GetDefs() override {
    ++m_get_defs_calls;
    Record(Journal::Call::kGetDefs);
    if (m_on_get_defs) m_on_get_defs();
    return m_defs;
  }
  void Release() override {
    ++m_releases;
    Record(Journal::Call::kRelease);
    if (m_on_release) m_on_release();
  }
  std::wstring ToString() const override { return m_text; }

  int invocations() const noexcept { return m_invocations; }
  int get_defs_calls() const noexcept { return m_get_defs_calls; }
  int releases() const noexcept { return m_releases; }

  // The names later GetDefs calls return.
  void set_defs(ListRef defs) { m_defs = std::move(defs); }
  // Runs `f` inside each later GetDefs (none for nothing); what it throws
  // reaches depman.
  void set_on_get_defs(std::function<void()> f) { m_on_get_defs = std::move(f); }
  // Runs `f` inside each later Release (none for nothing).
  void set_on_release(std::function<void()> f) { m_on_release = std::move(f); }
  // Records every later call in `journal` under this action's text.
  void set_journal(std::shared_ptr<Journal> journal) { m_journal = std::move(journal); }

 private:
  void Record(Journal::Call call) {
    if (m_journal) m_journal->Record(m_text, call);
  }

  ListRef m_defs;
  Body m_body;
  std::wstring m_text;
  std::function<void()> m_on_get_defs;
  std::function<void()> m_on_release;
  std::shared_ptr<Journal> m_journal;
  int m_invocations = 0;
  int m_get_defs_calls = 0;
  int m_releases = 0;
};

using ProbeRef = std::shared_ptr<ProbeAction>;

inline ProbeRef MakeAction(ListRef defs = nullptr, Body body = nullptr,
                           std::wstring text = L"test") {
  return std::make_shared<ProbeAction>(std::move(defs), std::move(body), std::move(text));
}

// Values.

inline ObjectRef Number(double value) { return std::make_shared<Box<double>>(value); }
inline ObjectRef Text(std::wstring value) { return std::make_shared<String>(std::move(value)); }

// A result dictionary holding `entries`.
inline DictionaryRef Values(
    std::initializer_list<std::pair<std::wstring_view, ObjectRef>> entries) {
  auto values = std::make_shared<Dictionary>(entries.size());
  for (const auto& [name, value] : entries) values->Set(name, value);
  return values;
}

// A name list of `names`, known only at run time.
inline ListRef Names(const std::vector<std::wstring>& names) {
  auto list = std::make_shared<List>(names.size());
  for (const std::wstring& name : names) list->Append(Text(name));
  return list;
}

// The number a value holds, or nothing when it is none or not a number.
inline std::optional<double> AsNumber(const ObjectRef& value) {
  const auto* box = dynamic_cast<const Box<double>*>(value.get());
  return box != nullptr ? std::optional<double>(box->Value()) : std::nullopt;
}

// The characters a value holds, or nothing when it is none or not a String.
inline std::optional<std::wstring> AsText(const ObjectRef& value) {
  const auto* text = dynamic_cast<const String*>(value.get());
  return text != nullptr ? std::optional<std::wstring>(text->Value()) : std::nullopt;
}

// The characters of the String under `name` in `d`; empty when `d` is none
// or holds no String there.
inline std::wstring TextAt(const DictionaryRef& d, std::wstring_view name) {
  return d != nullptr ? AsText(d->Get(name)).value_or(L"") : std::wstring();
}

// The integers of a handle list such as GetHandles returns, in order; none
// gives an empty vector.
inline std::vector<int32_t> HandleValues(const ListRef& handles) {
  std::vector<int32_t> values;
  if (handles == nullptr) return values;
  for (const ObjectRef& item : *handles) {
    const auto* box = dynamic_cast<const Box<int32_t>*>(item.get());
    values.push_back(box != nullptr ? box->Value() : 0);
  }
  return values;
}

// Reading inside a body.

// The value of `name` as the running action sees it, or none.
inline ObjectRef Read(const EnvironmentRef& env, std::wstring_view name) {
  DictionaryRef values = env->Lookup(name);
  return values != nullptr ? values->Get(name) : nullptr;
}

// The number `name` holds for the running action. NaN when it holds none, so
// that a missing input spoils every value computed from it.
inline double ReadNumber(const EnvironmentRef& env, std::wstring_view name) {
  return AsNumber(Read(env, name)).value_or(std::nan(""));
}

// Ready-made actions.

// Defines `name` as the value `formula` computes; its text is `name`.
inline ProbeRef ValueCell(std::wstring name,
                          std::function<ObjectRef(const EnvironmentRef&)> formula) {
  ListRef defs = List::Names({name});
  return MakeAction(
      defs,
      [name, formula = std::move(formula)](const EnvironmentRef& env) {
        return Values({{name, formula(env)}});
      },
      name);
}

// Defines `name` as the number `formula` computes; its text is `name`.
inline ProbeRef NumberCell(std::wstring name,
                           std::function<double(const EnvironmentRef&)> formula) {
  return ValueCell(std::move(name), [formula = std::move(formula)](const EnvironmentRef& env) {
    return Number(formula(env));
  });
}

// Defines `name` as the String `formula` computes; its text is `name`.
inline ProbeRef TextCell(std::wstring name,
                         std::function<std::wstring(const EnvironmentRef&)> formula) {
  return ValueCell(std::move(name), [formula = std::move(formula)](const EnvironmentRef& env) {
    return Text(formula(env));
  });
}

// Defines `name` as the constant `value`.
inline ProbeRef Constant(std::wstring name, double value) {
  return NumberCell(std::move(name), [value](const EnvironmentRef&) { return value; });
}

// Defines `defs`, looks up every name of `reads` in order and returns the
// String "v" under each name it defines.
inline ProbeRef Reader(std::vector<std::wstring> reads, ListRef defs) {
  return MakeAction(defs, [reads = std::move(reads), defs](const EnvironmentRef& env) {
    for (const std::wstring& name : reads) env->Lookup(name);
    auto result = std::make_shared<Dictionary>();
    if (defs != nullptr) {
      for (const ObjectRef& name : *defs) result->Set(name->ToString(), Text(L"v"));
    }
    return result;
  });
}

}  // namespace depman::test
