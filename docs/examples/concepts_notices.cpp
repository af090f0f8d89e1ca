// Which nodes each edit invalidates, and the order of the notices (node 2 is lazy).
#include <depman/depman.hpp>
#include <functional>
#include <iostream>
#include <memory>
#include <string>

// "name = f(env)": defines one name.
class Cell final : public depman::Action {
 public:
  Cell(std::wstring name, std::function<double(depman::Environment&)> f)
      : m_name(std::move(name)), m_f(std::move(f)) {}
  depman::DictionaryRef Invoke(const depman::EnvironmentRef& env) override {
    auto result = std::make_shared<depman::Dictionary>();
    result->Set(m_name, std::make_shared<depman::Box<double>>(m_f(*env)));
    return result;
  }
  depman::ListRef GetDefs() override { return depman::List::Names({m_name}); }
  void Release() override {}

 private:
  std::wstring m_name;
  std::function<double(depman::Environment&)> m_f;
};

double Read(depman::Environment& env, const wchar_t* name) {
  auto values = env.Lookup(name);
  auto box = values ? std::dynamic_pointer_cast<depman::Box<double>>(values->Get(name)) : nullptr;
  return box ? box->Value() : 0;
}
depman::ActionRef X(double v) {
  return std::make_shared<Cell>(L"x", [v](auto&) { return v; });
}

int main() {
  depman::Depman doc;
  doc.RegisterNotify(std::make_shared<depman::Notify>([](int32_t h, depman::Status s) {
    std::wcout << L"  " << h << L" " << depman::BoxText(s) << L"\n";
  }));
  auto n1 = doc.AddAfter(0, X(1), 0);
  auto n2 = doc.AddAfter(
      n1, std::make_shared<Cell>(L"y", [](auto& env) { return Read(env, L"x") + 1; }), 1);
  auto n3 = doc.AddAfter(
      n2, std::make_shared<Cell>(L"z", [](auto& env) { return Read(env, L"y") * 2; }), 0);
  doc.AddAfter(n3, std::make_shared<Cell>(L"w", [](auto&) { return 7; }), 0);
  std::wcout << L"EvaluateAll\n";
  doc.EvaluateAll();

  std::wcout << L"Update node 1 (x = 2)\n";
  doc.Update(n1, X(2), 0);
  std::wcout << L"AddAfter node 1 (x = 5)\n";
  auto n5 = doc.AddAfter(n1, X(5), 0);
  std::wcout << L"Remove node " << n5 << L"\n";
  doc.Remove(n5);
  std::wcout << L"GetValue(node 3, z)\n";
  auto z = doc.GetValue(n3, L"z");
  std::wcout << L"z = " << z->ToString() << L"\n";

  std::wcout << L"DisableDeps, Update node 1 (x = 3), EnableDeps\n";
  doc.DisableDeps();
  doc.Update(n1, X(3), 0);
  doc.EnableDeps();
  z = doc.GetValue(n3, L"z");
  std::wcout << L"z = " << z->ToString() << L"\n";
  doc.Unload();
}
