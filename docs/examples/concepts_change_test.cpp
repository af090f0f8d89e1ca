// The change test: an invalidated node keeps its result when what it read is unchanged.
#include <cmath>
#include <depman/depman.hpp>
#include <functional>
#include <iostream>
#include <memory>
#include <string>

using Formula = std::function<depman::ObjectRef(depman::Environment&)>;

// "name = f(env)": defines one name and says when it runs.
class Cell final : public depman::Action {
 public:
  Cell(std::wstring name, Formula f) : m_name(std::move(name)), m_f(std::move(f)) {}
  // Each computation is printed, so the output shows which cells ran after each edit.
  depman::DictionaryRef Invoke(const depman::EnvironmentRef& env) override {
    auto value = m_f(*env);
    std::wcout << L"  computed " << m_name << L" = " << value->ToString() << L"\n";
    auto result = std::make_shared<depman::Dictionary>();
    result->Set(m_name, value);
    return result;
  }
  // A new defs list is built on every call rather than once in the constructor.
  depman::ListRef GetDefs() override { return depman::List::Names({m_name}); }
  void Release() override {}

 private:
  std::wstring m_name;
  Formula m_f;
};

depman::ActionRef MakeCell(const wchar_t* name, Formula f) {
  return std::make_shared<Cell>(name, std::move(f));
}
depman::ObjectRef Number(double v) { return std::make_shared<depman::Box<double>>(v); }
depman::ObjectRef Text(std::wstring s) { return std::make_shared<depman::String>(std::move(s)); }
double Num(depman::Environment& env, const wchar_t* name) {
  auto values = env.Lookup(name);
  auto box = values ? std::dynamic_pointer_cast<depman::Box<double>>(values->Get(name)) : nullptr;
  return box ? box->Value() : 0;
}

int main() {
  depman::Depman doc;
  // Only NODE_READY is printed, and SetReadyNotices(true) further down enables those notices.
  doc.RegisterNotify(std::make_shared<depman::Notify>([](int32_t h, depman::Status s) {
    if (s == depman::Status::NODE_READY) std::wcout << L"  node " << h << L" NODE_READY\n";
  }));
  auto x = doc.AddAfter(0, MakeCell(L"x", [](auto&) { return Number(2); }), 0);
  // size is "small" for every x below 10, so with x at 2, 3, 4 or 5 its string never changes.
  auto size = doc.AddAfter(
      x,
      MakeCell(L"size", [](auto& env) { return Text(Num(env, L"x") < 10 ? L"small" : L"large"); }),
      0);
  auto label = doc.AddAfter(
      size,
      MakeCell(L"label",
               [](auto& env) {
                 // There is no null check here: size is defined by the node just above, so Lookup
                 // finds it.
                 return Text(L"a " + env.Lookup(L"size")->Get(L"size")->ToString() + L" one");
               }),
      0);
  // For x from 2 to 5, floor(x / 10) is 0, so tens and score keep their values.
  auto tens = doc.AddAfter(
      label, MakeCell(L"tens", [](auto& env) { return Number(std::floor(Num(env, L"x") / 10)); }),
      0);
  doc.AddAfter(tens, MakeCell(L"score", [](auto& env) { return Number(Num(env, L"tens") * 100); }),
               0);
  doc.EvaluateAll();

  // Under STRINGS a number never counts as unchanged, so score, which reads the number tens, runs
  // again, while label, which reads the string size, can keep its result.
  std::wcout << L"x = 3 (STRINGS)\n";
  doc.Update(x, MakeCell(L"x", [](auto&) { return Number(3); }), 0);
  doc.EvaluateAll();

  // Under VALUES an equal number counts as unchanged too, so tens staying 0 can spare score as
  // well.
  doc.SetChangeTest(depman::ChangeTest::VALUES);
  doc.SetReadyNotices(true);
  for (double v : {4.0, 5.0}) {
    std::wcout << L"x = " << v << L" (VALUES, with NODE_READY notices)\n";
    doc.Update(x, MakeCell(L"x", [v](auto&) { return Number(v); }), 0);
    doc.EvaluateAll();
  }
  doc.Unload();
}
