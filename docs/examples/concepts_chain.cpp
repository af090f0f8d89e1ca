// Follow-up actions: a node whose action names a successor under "%next".
#include <depman/depman.hpp>
#include <functional>
#include <iostream>
#include <memory>
#include <string>

using Body = std::function<depman::DictionaryRef(depman::Environment&)>;

// An action that defines `defs` and computes `body`; says when it runs and goes.
class Step final : public depman::Action {
 public:
  // An empty label keeps the step silent, as Constant's steps are.
  Step(std::wstring label, depman::ListRef defs, Body body)
      : m_label(std::move(label)), m_defs(std::move(defs)), m_body(std::move(body)) {}
  depman::DictionaryRef Invoke(const depman::EnvironmentRef& env) override {
    if (!m_label.empty()) std::wcout << L"  " << m_label << L" runs\n";
    return m_body(*env);
  }
  depman::ListRef GetDefs() override { return m_defs; }
  // Release prints the label, so the output shows when depman lets go of each link.
  void Release() override {
    if (!m_label.empty()) std::wcout << L"  " << m_label << L" released\n";
  }

 private:
  std::wstring m_label;
  depman::ListRef m_defs;
  Body m_body;
};

depman::ObjectRef Number(double v) { return std::make_shared<depman::Box<double>>(v); }
// Gives 0 when no dictionary defines the name or its value is not a Box<double>.
double Num(depman::Environment& env, const wchar_t* name) {
  auto values = env.Lookup(name);
  auto box = values ? std::dynamic_pointer_cast<depman::Box<double>>(values->Get(name)) : nullptr;
  return box ? box->Value() : 0;
}
depman::ActionRef Constant(const wchar_t* name, double v) {
  return std::make_shared<Step>(L"", depman::List::Names({name}), [name, v](auto&) {
    auto result = std::make_shared<depman::Dictionary>();
    result->Set(name, Number(v));
    return result;
  });
}

// Link 1: total = x + y (x handed over by link 0), and `extra`.
depman::ActionRef Link1(double x) {
  // The defs list only extra, yet this result also sets total. x is the value that link 0 read,
  // fixed into this link when link 0 built it.
  return std::make_shared<Step>(L"link 1", depman::List::Names({L"extra"}), [x](auto& env) {
    auto result = std::make_shared<depman::Dictionary>();
    result->Set(L"total", Number(x + Num(env, L"y")));
    result->Set(L"extra", Number(1));
    return result;
  });
}

// Link 0: defines `total`; reads x and names link 1 as its follow-up.
depman::ActionRef Link0() {
  // The defs name total, but this result sets only half and %next, so the value of total comes
  // from the link 1 that %next names.
  return std::make_shared<Step>(L"link 0", depman::List::Names({L"total"}), [](auto& env) {
    auto result = std::make_shared<depman::Dictionary>();
    result->Set(L"half", Number(Num(env, L"x") / 2));
    // A new link 1 is built on every run of link 0, holding the x read at that moment.
    result->Set(L"%next", Link1(Num(env, L"x")));
    return result;
  });
}

int main() {
  depman::Depman doc;
  auto x = doc.AddAfter(0, Constant(L"x", 2), 0);
  auto y = doc.AddAfter(x, Constant(L"y", 10), 0);
  auto c = doc.AddAfter(y, Link0(), 0);
  auto show = [&] {
    auto total = doc.GetValue(c, L"total");  // computes what it must first
    std::wcout << L"total = " << total->ToString() << L"\n";
  };
  // With x = 2 and y = 10, link 1 computes 2 + 10 = 12.
  show();
  auto values = doc.GetAllValues(c);
  std::wcout << L"c's result has half: " << values->Contains(L"half") << L", extra: "
             << values->Contains(L"extra") << L"\n";
  std::wcout << L"c defines total: " << doc.IsBoundAt(c, L"total") << L", extra: "
             << doc.IsBoundAt(c, L"extra") << L"\n";
  std::wcout << L"y = 20\n";
  // Link 1 reads y from its environment, so the new y gives 2 + 20 = 22.
  doc.Update(y, Constant(L"y", 20), 0);
  show();
  std::wcout << L"x = 4\n";
  // x reaches link 1 only through link 0, which builds a link 1 holding 4, giving 4 + 20 = 24.
  doc.Update(x, Constant(L"x", 4), 0);
  show();
  std::wcout << L"ClearChain(c, 1)\n";
  doc.ClearChain(c, 1);
  show();
  std::wcout << L"Unload\n";
  doc.Unload();
}
