// An action that throws: the exception leaves the depman call, the node has
// no result, and the in-order evaluation stops there until the action succeeds.
#include <depman/depman.hpp>
#include <functional>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>

// "name = f(input)"; reads `input` as 0 when nothing defines it.
class Cell final : public depman::Action {
 public:
  Cell(std::wstring name, std::wstring input, std::function<double(double)> f)
      : m_name(std::move(name)), m_input(std::move(input)), m_f(std::move(f)) {}

  depman::DictionaryRef Invoke(const depman::EnvironmentRef& env) override {
    double x = 0;
    if (depman::DictionaryRef values = env->Lookup(m_input)) {
      // The unchecked cast assumes the value is a Box<double>, which holds here because every Cell
      // stores one.
      x = std::static_pointer_cast<depman::Box<double>>(values->Get(m_input))->Value();
    }
    auto result = std::make_shared<depman::Dictionary>();
    result->Set(m_name, std::make_shared<depman::Box<double>>(m_f(x)));
    return result;
  }
  depman::ListRef GetDefs() override { return m_defs; }
  void Release() override {}

 private:
  std::wstring m_name, m_input;
  std::function<double(double)> m_f;
  // m_name is declared before m_defs, so it is already set when this initializer reads it.
  depman::ListRef m_defs = depman::List::Names({m_name});
};

double Inverse(double x) {
  std::wcout << L"  inverse runs\n";
  // a starts at x = 0, so the first runs of b throw.
  if (x == 0) throw std::domain_error("division by zero");
  return 1 / x;
}

int main() {
  depman::Depman doc;
  const int32_t a = doc.AddAfter(0, std::make_shared<Cell>(L"x", L"", [](double) { return 0; }), 0);
  const int32_t b = doc.AddAfter(a, std::make_shared<Cell>(L"inv", L"x", Inverse), 0);
  const int32_t c = doc.AddAfter(b, std::make_shared<Cell>(L"k", L"", [](double) { return 5; }), 0);

  // Two attempts are made: the node that threw has no result, so the second request runs Inverse
  // again and it throws again.
  for (int attempt = 1; attempt <= 2; ++attempt) {
    std::wcout << L"GetValue(c, k), attempt " << attempt << L"\n";
    try {
      // c reads nothing, but it sits after b, so reaching c needs b to have run first.
      doc.GetValue(c, L"k");
    } catch (const std::domain_error& e) {
      std::wcout << L"  caught: " << e.what() << L"\n";
    }
    std::wcout << L"  a ready: " << (doc.Ready(a) ? L"yes" : L"no")
               << L", b ready: " << (doc.Ready(b) ? L"yes" : L"no")
               << L", c ready: " << (doc.Ready(c) ? L"yes" : L"no") << L"\n";
  }

  std::wcout << L"x = 4\n";
  // With x = 4, Inverse returns 0.25, so inv becomes 0.25 while k stays 5.
  doc.Update(a, std::make_shared<Cell>(L"x", L"", [](double) { return 4; }), 0);
  const depman::ObjectRef k = doc.GetValue(c, L"k");
  std::wcout << L"  k = " << k->ToString() << L", inv = " << doc.GetValue(b, L"inv")->ToString()
             << L"\n";
  doc.Unload();
}
