// The evaluation frontier and lazy nodes: what a request computes, and when.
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

int main() {
  depman::Depman doc;
  auto a = doc.AddAfter(0, MakeCell(L"x", [](auto&) { return 1; }), 0);
  auto b = doc.AddAfter(a, MakeCell(L"y", [](auto& env) { return Number(env, L"x") * 2; }), 1);
  auto c = doc.AddAfter(b, MakeCell(L"w", [](auto&) { return 5; }), 0);
  auto d = doc.AddAfter(c, MakeCell(L"z", [](auto& env) { return Number(env, L"y") + 1; }), 0);
  auto e = doc.AddAfter(d, MakeCell(L"q", [](auto& env) { return Number(env, L"x") * 7; }), 1);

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
