// Positional resolution: a name means the nearest earlier definition.
#include <depman/depman.hpp>
#include <functional>
#include <iostream>

// "name = f(env)": an action that defines one name and says when it runs.
depman::ActionRef MakeCell(const wchar_t* name, std::function<double(depman::Environment&)> f) {
  return depman::MakeAction({name}, [name, f = std::move(f)](depman::Environment& env) {
    const double value = f(env);
    std::wcout << L"  computed " << name << L" = " << value << L"\n";
    return depman::MakeResult({{name, value}});
  });
}

// The number `name` as the running node sees it (0 when nothing defines it).
double Number(depman::Environment& env, const wchar_t* name) {
  return depman::Read<double>(env, name).value_or(0);
}

// Asks node `h` for `name` and prints it after whatever the request computed.
void Show(depman::Depman& doc, int32_t h, const wchar_t* name) {
  auto value = doc.GetValue(h, name);
  std::wcout << name << L" = " << value->ToString() << L"\n";
}

int main() {
  depman::Depman doc;
  auto a = doc.AddAfter(0, MakeCell(L"x", [](auto&) { return 1; }), 0);
  auto b = doc.AddAfter(a, MakeCell(L"y", [](auto& env) { return Number(env, L"x") + 1; }), 0);
  auto c = doc.AddAfter(b, MakeCell(L"x", [](auto& env) { return Number(env, L"x") * 10; }), 0);
  auto d = doc.AddAfter(c, MakeCell(L"z", [](auto& env) { return Number(env, L"x") + 1; }), 0);

  Show(doc, d, L"z");
  Show(doc, b, L"y");

  std::wcout << L"update c to x = x * 100\n";
  doc.Update(c, MakeCell(L"x", [](auto& env) { return Number(env, L"x") * 100; }), 0);
  Show(doc, d, L"z");
  doc.Unload();
}
