#include <depman/depman.hpp>
#include <iostream>

// A node that defines `side` as the number `s`.
depman::ActionRef Side(double s) {
  return depman::MakeAction({L"side"}, [s](depman::Environment&) {
    return depman::MakeResult({{L"side", s}});
  });
}

// A node that defines `area` from `side`, read from the nearest earlier node
// that defines it.
depman::ActionRef Area() {
  return depman::MakeAction({L"area"}, [](depman::Environment& env) {
    const double side = depman::Read<double>(env, L"side").value_or(0);
    return depman::MakeResult({{L"area", side * side}});
  });
}

int main() {
  depman::Depman doc;
  const int32_t side = depman::Append(doc, Side(3));
  const int32_t area = depman::Append(doc, Area());
  std::wcout << L"area = " << doc.GetValue(area, L"area")->ToString() << L"\n";  // 9

  depman::Replace(doc, side, Side(4));
  std::wcout << L"area = " << doc.GetValue(area, L"area")->ToString() << L"\n";  // 16
  doc.Unload();
}
