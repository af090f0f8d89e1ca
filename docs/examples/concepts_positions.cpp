// Positional resolution: a name means the nearest earlier definition.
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

// Asks node `h` for `name` and prints it after whatever the request computed.
void Show(depman::Depman& doc, int32_t h, const wchar_t* name) {
  auto value = doc.GetValue(h, name);
  std::wcout << name << L" = " << value->ToString() << L"\n";
}

int main() {
  depman::Depman doc;
  auto a = doc.AddAfter(0, MakeCell(L"x", [](auto&) { return 1; }), 0);
  auto b = doc.AddAfter(a, MakeCell(L"y", [](auto& env) { return Read(env, L"x") + 1; }), 0);
  auto c = doc.AddAfter(b, MakeCell(L"x", [](auto& env) { return Read(env, L"x") * 10; }), 0);
  auto d = doc.AddAfter(c, MakeCell(L"z", [](auto& env) { return Read(env, L"x") + 1; }), 0);

  Show(doc, d, L"z");
  Show(doc, b, L"y");

  std::wcout << L"update c to x = x * 100\n";
  doc.Update(c, MakeCell(L"x", [](auto& env) { return Read(env, L"x") * 100; }), 0);
  Show(doc, d, L"z");
  doc.Unload();
}
