// Issued and explicit handles, the 3- and 4-argument AddAfter, a duplicate
// handle, and a handle that names no node.
#include <depman/depman.hpp>
#include <iostream>
#include <memory>
#include <stdexcept>

void ShowHandles(depman::Depman& doc) {
  const depman::ListRef handles = doc.GetHandles();
  std::wcout << L"  handles:";
  for (const depman::ObjectRef& h : *handles) std::wcout << L" " << h->ToString();
  std::wcout << L"\n";
}

int main() {
  depman::Depman doc;
  const auto one = std::make_shared<depman::ConstAction>(std::make_shared<depman::Box<double>>(1));
  const int32_t a = doc.AddAfter(0, one, 0);    // issued: 1
  const int32_t b = doc.AddAfter(a, one, 0);    // issued: 2
  doc.AddAfter(b, one, 10, 0);                  // explicit: 10
  const int32_t c = doc.AddAfter(10, one, 0);   // issued: one above 10
  std::wcout << L"issued " << a << L", " << b << L", " << c << L"\n";
  ShowHandles(doc);

  const int32_t d = doc.AddAfter(c, one, 20);   // meant "handle 20": this is lazy = 20
  doc.EvaluateAll();
  std::wcout << L"AddAfter(c, one, 20) returned " << d << L", computed: "
             << (doc.Ready(d) ? L"yes" : L"no, it is lazy") << L"\n";

  try {
    doc.AddAfter(a, one, 10, 0);
  } catch (const std::invalid_argument& e) {
    std::wcout << e.what() << L"\n";
  }

  doc.Update(99, one, 0);  // no node 99: nothing happens, and so for
  doc.Remove(99);          // Remove and ClearChain
  std::wcout << L"node 99: GetValue " << (doc.GetValue(99, L"%result") ? L"a value" : L"none")
             << L", IsBoundAt " << doc.IsBoundAt(99, L"%result") << L"\n";
  doc.AddAfter(99, one, 30, 0);  // but this adds node 30 after the first node
  ShowHandles(doc);

  doc.Unload();
  doc.Remove(a);  // nothing
  try {
    doc.Update(a, one, 0);
  } catch (const std::logic_error& e) {
    std::wcout << e.what() << L"\n";
  }
}
