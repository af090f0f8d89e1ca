// A Notify receives the handle and the status as they are; an
// Engine::Function receives them boxed (Box<int32_t>, Box<Status>).
#include <depman/depman.hpp>
#include <iostream>
#include <memory>

int main() {
  depman::Depman doc;
  auto constant = [](double v) {
    return std::make_shared<depman::ConstAction>(std::make_shared<depman::Box<double>>(v));
  };
  const int32_t a = doc.AddAfter(0, constant(1), 0);

  doc.RegisterNotify(std::make_shared<depman::Notify>([](int32_t h, depman::Status s) {
    std::wcout << L"Notify: node " << h << L" " << depman::BoxText(s) << L"\n";
  }));
  doc.GetValue(a, L"%result");

  doc.RegisterNotify(depman::Engine::MakeFunction([](depman::ObjectRef h, depman::ObjectRef s) {
    std::wcout << L"Function: node " << h->ToString() << L" " << s->ToString() << L"\n";
  }));
  doc.Update(a, constant(2), 0);
  doc.GetValue(a, L"%result");

  doc.RegisterNotify(depman::NotifyRef());  // none: the notices stop
  doc.Update(a, constant(3), 0);
  doc.GetValue(a, L"%result");
  doc.Unload();
}
