// Batches: NODE_INVALID notices held and sent once per node, in document order.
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
depman::ActionRef MakeCell(const wchar_t* name, std::function<double(depman::Environment&)> f) {
  return std::make_shared<Cell>(name, std::move(f));
}

int main() {
  depman::Depman doc;
  doc.RegisterNotify(std::make_shared<depman::Notify>([](int32_t h, depman::Status s) {
    if (s == depman::Status::NODE_INVALID) std::wcout << L"  " << h << L" NODE_INVALID\n";
  }));
  auto n1 = doc.AddAfter(0, MakeCell(L"a", [](auto&) { return 1; }), 0);
  auto n2 = doc.AddAfter(n1, MakeCell(L"p", [](auto& env) { return Read(env, L"a") * 10; }), 0);
  auto n3 = doc.AddAfter(n2, MakeCell(L"b", [](auto&) { return 2; }), 0);
  auto n4 = doc.AddAfter(n3, MakeCell(L"q", [](auto& env) { return Read(env, L"b") * 10; }), 0);
  doc.EvaluateAll();

  std::wcout << L"batch: update node 3, then node 1\n";
  {
    depman::Batch batch(doc);
    doc.Update(n3, MakeCell(L"b", [](auto&) { return 5; }), 0);
    doc.Update(n1, MakeCell(L"a", [](auto&) { return 3; }), 0);
    std::wcout << L"end of batch\n";
  }

  std::wcout << L"batch: update node 1, read node 4, update nodes 1 and 3\n";
  doc.BeginBatch();
  doc.Update(n1, MakeCell(L"a", [](auto&) { return 4; }), 0);
  std::wcout << L"read\n";
  doc.GetValue(n4, L"q");
  doc.Update(n1, MakeCell(L"a", [](auto&) { return 6; }), 0);
  doc.Update(n3, MakeCell(L"b", [](auto&) { return 7; }), 0);
  std::wcout << L"end of batch\n";
  doc.EndBatch();
  doc.Unload();
}
