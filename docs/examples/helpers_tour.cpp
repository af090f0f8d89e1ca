// A price list written with depman/helpers.hpp: actions from names and a
// function, typed reads, results from pairs, and edits that check their handle.
#include <depman/depman.hpp>
#include <iostream>
#include <stdexcept>

namespace {

// `name` = `value`, a constant input.
depman::ActionRef Input(const wchar_t* name, double value) {
  return depman::MakeAction({name}, [name, value](depman::Environment&) {
    return depman::MakeResult({{name, value}});
  });
}

// `gross` and `label` from `net` and `vat`; a missing or non-numeric input
// counts as 0.
depman::ActionRef Gross() {
  return depman::MakeAction({L"gross", L"label"}, [](depman::Environment& env) {
    const double net = depman::Read<double>(env, L"net").value_or(0);
    const double vat = depman::Read<double>(env, L"vat").value_or(0);
    const double gross = net * (1 + vat / 100);
    return depman::MakeResult({{L"gross", gross}, {L"label", gross > 100 ? L"dear" : L"cheap"}});
  });
}

void Print(depman::Depman& doc, int32_t h) {
  const auto gross = depman::As<double>(doc.GetValue(h, L"gross"));
  const auto label = depman::As<std::wstring>(doc.GetValue(h, L"label"));
  std::wcout << L"gross = " << gross.value_or(-1) << L", " << label.value_or(L"?") << L"\n";
}

}  // namespace

int main() {
  depman::Depman doc;
  const int32_t net = depman::Append(doc, Input(L"net", 80));
  const int32_t vat = depman::Append(doc, Input(L"vat", 20));
  const int32_t gross = depman::Append(doc, Gross(), depman::Lazy::kYes);
  Print(doc, gross);  // a lazy node is computed when asked for

  depman::Replace(doc, vat, Input(L"vat", 25));
  Print(doc, gross);

  // An edit through a handle that names no node throws and changes nothing.
  depman::Erase(doc, net);
  std::wcout << L"contains " << net << L": " << std::boolalpha << doc.Contains(net) << L"\n";
  try {
    depman::Replace(doc, net, Input(L"net", 90));
  } catch (const std::out_of_range& e) {
    std::wcout << e.what() << L"\n";
  }
  Print(doc, gross);

  // A result key the action did not declare is a host bug, reported at once.
  const int32_t typo =
      depman::InsertAfter(doc, vat, depman::MakeAction({L"net"}, [](depman::Environment&) {
                            return depman::MakeResult({{L"nett", 100.0}});
                          }));
  try {
    doc.GetValue(typo, L"net");
  } catch (const std::logic_error& e) {
    std::wcout << e.what() << L"\n";
  }
  doc.Unload();
}
