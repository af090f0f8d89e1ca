// The evaluation frontier and lazy nodes: what a request computes, and when.
#include <depman/depman.hpp>
#include <functional>
#include <iostream>
#include <memory>
#include <string>

// "name = f(env)": defines one name and says when it runs.
class Cell final : public depman::Action {
 public:
  Cell(std::wstring name, std::function<double(depman::Environment&)> f)
      : m_name(std::move(name)), m_f(std::move(f)) {}
  depman::DictionaryRef Invoke(const depman::EnvironmentRef& env) override {
    double value = m_f(*env);
    std::wcout << L"  computed " << m_name << L" = " << value << L"\n";
    auto result = std::make_shared<depman::Dictionary>();
    result->Set(m_name, std::make_shared<depman::Box<double>>(value));
    return result;
  }
  depman::ListRef GetDefs() override { return depman::List::Names({m_name}); }
  void Release() override {}

 private:
  std::wstring m_name;
  std::function<double(depman::Environment&)> m_f;
};

// The number `name` as the running node sees it (0 when nothing defines it).
double Read(depman::Environment& env, const wchar_t* name) {
  auto values = env.Lookup(name);
  auto box = values ? std::dynamic_pointer_cast<depman::Box<double>>(values->Get(name)) : nullptr;
  return box ? box->Value() : 0;
}

depman::ActionRef MakeCell(const wchar_t* name, std::function<double(depman::Environment&)> f) {
  return std::make_shared<Cell>(name, std::move(f));
}

int main() {
  depman::Depman doc;
  auto a = doc.AddAfter(0, MakeCell(L"x", [](auto&) { return 1; }), 0);
  auto b = doc.AddAfter(a, MakeCell(L"y", [](auto& env) { return Read(env, L"x") * 2; }), 1);
  auto c = doc.AddAfter(b, MakeCell(L"w", [](auto&) { return 5; }), 0);
  auto d = doc.AddAfter(c, MakeCell(L"z", [](auto& env) { return Read(env, L"y") + 1; }), 0);
  auto e = doc.AddAfter(d, MakeCell(L"q", [](auto& env) { return Read(env, L"x") * 7; }), 1);

  std::wcout << L"GetValue(c, w)\n";
  doc.GetValue(c, L"w");
  std::wcout << L"lazy b ready: " << (doc.Ready(b) ? L"yes" : L"no") << L"\n";
  std::wcout << L"GetValue(d, z)\n";
  doc.GetValue(d, L"z");

  std::wcout << L"update a to x = 3, then EvaluateAll\n";
  doc.Update(a, MakeCell(L"x", [](auto&) { return 3; }), 0);
  doc.EvaluateAll();
  std::wcout << L"lazy e ready: " << (doc.Ready(e) ? L"yes" : L"no") << L"\n";
  std::wcout << L"GetValue(e, q)\n";
  doc.GetValue(e, L"q");
  doc.Unload();
}
