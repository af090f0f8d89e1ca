// An action that prints every call depman makes on it.
#include <depman/depman.hpp>
#include <iostream>
#include <memory>
#include <string>

// "name = input + add" (just "add" without an input), tagged for the trace.
class Traced final : public depman::Action {
 public:
  // `tag` only labels trace lines; an empty `input` means the action reads nothing.
  Traced(std::wstring tag, std::wstring name, std::wstring input, double add)
      : m_tag(std::move(tag)), m_name(std::move(name)), m_input(std::move(input)), m_add(add) {}

  depman::DictionaryRef Invoke(const depman::EnvironmentRef& env) override {
    std::wcout << L"  " << m_tag << L".Invoke\n";
    double x = 0;
    // With no input, Lookup is never called and x stays 0, so a's value is just `add`: x = 1.
    if (depman::DictionaryRef values = m_input.empty() ? nullptr : env->Lookup(m_input)) {
      x = std::static_pointer_cast<depman::Box<double>>(values->Get(m_input))->Value();
    }
    auto result = std::make_shared<depman::Dictionary>();
    result->Set(m_name, std::make_shared<depman::Box<double>>(x + m_add));
    return result;
  }
  // Printing here shows each time depman asks for the defined names.
  depman::ListRef GetDefs() override {
    std::wcout << L"  " << m_tag << L".GetDefs\n";
    return m_defs;  // built once: the same names on every call
  }
  void Release() override { std::wcout << L"  " << m_tag << L".Release\n"; }

 private:
  std::wstring m_tag, m_name, m_input;
  double m_add;
  // Initialised after m_name, which is declared earlier.
  depman::ListRef m_defs = depman::List::Names({m_name});
};

int main() {
  depman::Depman doc;
  auto step = [](const wchar_t* what) { std::wcout << what << L"\n"; };
  auto read_y = [&](int32_t b) {
    step(L"GetValue(b, y)");
    const depman::ObjectRef y = doc.GetValue(b, L"y");
    std::wcout << L"  y = " << y->ToString() << L"\n";
  };
  step(L"add a: x = 1");
  const int32_t a = doc.AddAfter(0, std::make_shared<Traced>(L"a", L"x", L"", 1), 0);
  step(L"add b: y = x + 1");
  // b's value is a's x plus 1: y = 1 + 1 = 2.
  const int32_t b = doc.AddAfter(a, std::make_shared<Traced>(L"b", L"y", L"x", 1), 0);
  read_y(b);
  // A second read with nothing changed shows in the trace whether b is invoked again.
  read_y(b);
  step(L"update a: x = 5");
  // The new action a2 gives x = 5, so the next read of y should be 5 + 1 = 6.
  doc.Update(a, std::make_shared<Traced>(L"a2", L"x", L"", 5), 0);
  read_y(b);
  step(L"remove b");
  doc.Remove(b);
  step(L"Unload");
  doc.Unload();
}
