// Which nodes each edit invalidates, and the order of the notices (node 2 is lazy).
#include <depman/depman.hpp>
#include <functional>
#include <iostream>
#include <memory>

// "name = f(env)": an action that defines one name.
depman::ActionRef MakeCell(const wchar_t* name, std::function<double(depman::Environment&)> f) {
  return depman::MakeAction({name}, [name, f = std::move(f)](depman::Environment& env) {
    return depman::MakeResult({{name, f(env)}});
  });
}

// The number `name` as the running node sees it (0 when nothing defines it).
double Number(depman::Environment& env, const wchar_t* name) {
  return depman::Read<double>(env, name).value_or(0);
}

depman::ActionRef X(double v) {
  return MakeCell(L"x", [v](auto&) { return v; });
}

int main() {
  depman::Depman doc;
  doc.RegisterNotify(std::make_shared<depman::Notify>([](int32_t h, depman::Status s) {
    std::wcout << L"  " << h << L" " << depman::BoxText(s) << L"\n";
  }));
  auto n1 = doc.AddAfter(0, X(1), 0);
  auto n2 = doc.AddAfter(n1, MakeCell(L"y", [](auto& env) { return Number(env, L"x") + 1; }), 1);
  auto n3 = doc.AddAfter(n2, MakeCell(L"z", [](auto& env) { return Number(env, L"y") * 2; }), 0);
  doc.AddAfter(n3, MakeCell(L"w", [](auto&) { return 7; }), 0);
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
