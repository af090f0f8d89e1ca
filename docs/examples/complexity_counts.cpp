// What an edit and a read cost in a 10,000-node document, seen through the
// document's counters: only the readers of the edited name are reached, and a
// read computes nothing after the node it asks for.
#include <depman/depman.hpp>
#include <iostream>
#include <memory>
#include <string>

// A cell "name = input * factor + offset" (input 0 when there is none).
class Cell final : public depman::Action {
 public:
  Cell(std::wstring name, std::wstring input, double factor, double offset)
      : m_name(std::move(name)), m_input(std::move(input)), m_factor(factor), m_offset(offset) {}

  depman::DictionaryRef Invoke(const depman::EnvironmentRef& env) override {
    double x = 0;
    if (auto values = m_input.empty() ? nullptr : env->Lookup(m_input)) {
      if (auto box = std::dynamic_pointer_cast<depman::Box<double>>(values->Get(m_input))) {
        x = box->Value();
      }
    }
    auto result = std::make_shared<depman::Dictionary>();
    result->Set(m_name, std::make_shared<depman::Box<double>>(x * m_factor + m_offset));
    return result;
  }
  depman::ListRef GetDefs() override { return m_defs; }
  void Release() override {}

 private:
  std::wstring m_name, m_input;
  double m_factor, m_offset;
  depman::ListRef m_defs = depman::List::Names({m_name});
};

void Print(const wchar_t* what, depman::Depman& doc) {
  const depman::Stats s = doc.GetStats();
  std::wcout << what << L": " << s.invocations << L" actions run, " << s.invalidated_links
             << L" links invalidated, " << s.invalid_notices << L" NODE_INVALID notices\n";
  doc.ResetStats();
}

int main() {
  depman::Depman doc;
  // x first, then 9,998 cells k_i = i that read nothing, then y = 2x last.
  const int32_t x = doc.AddAfter(0, std::make_shared<Cell>(L"x", L"", 0, 1), 0);
  int32_t last = x, middle = 0;
  for (int i = 1; i < 9'999; ++i) {
    last = doc.AddAfter(last, std::make_shared<Cell>(L"k" + std::to_wstring(i), L"", 0, i), 0);
    if (i == 5'000) middle = last;
  }
  const int32_t y = doc.AddAfter(last, std::make_shared<Cell>(L"y", L"x", 2, 0), 0);
  doc.EvaluateAll();
  Print(L"evaluate all", doc);

  doc.Update(x, std::make_shared<Cell>(L"x", L"", 0, 5), 0);
  Print(L"update x", doc);
  std::wcout << L"y = " << doc.GetValue(y, L"y")->ToString() << L"\n";
  Print(L"read y", doc);

  doc.Update(x, std::make_shared<Cell>(L"x", L"", 0, 7), 0);
  doc.ResetStats();
  doc.GetValue(middle, L"k5000");
  Print(L"read k5000", doc);
  std::wcout << L"y is " << (doc.Ready(y) ? L"up to date" : L"not up to date") << L"\n";
  doc.Unload();
}
