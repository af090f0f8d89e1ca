// What Environment::Lookup finds, what it records, and a kept environment.
#include <depman/depman.hpp>
#include <iostream>
#include <memory>
#include <string>

// "name = input + add" (input reads as 0 when Lookup finds nothing); stores
// the environment it was given in `*kept` when asked to.
class Cell final : public depman::Action {
 public:
  // `kept` may be null, and then nothing is stored; otherwise the pointed-to variable must outlive
  // every Invoke.
  Cell(std::wstring name, std::wstring input, double add, depman::EnvironmentRef* kept = nullptr)
      : m_name(std::move(name)), m_input(std::move(input)), m_add(add), m_kept(kept) {}

  depman::DictionaryRef Invoke(const depman::EnvironmentRef& env) override {
    // Each invocation overwrites `*kept`, so it holds the environment of the latest run.
    if (m_kept != nullptr) *m_kept = env;
    double x = 0;
    // Lookup gives the dictionary of a defining node, or null; for node 4, w is undefined, so x
    // stays 0 and z = 0 + 0.
    if (depman::DictionaryRef values = env->Lookup(m_input)) {
      // The cast relies on every Cell storing its value as a Box<double>.
      x = std::static_pointer_cast<depman::Box<double>>(values->Get(m_input))->Value();
    }
    auto result = std::make_shared<depman::Dictionary>();
    result->Set(m_name, std::make_shared<depman::Box<double>>(x + m_add));
    return result;
  }
  depman::ListRef GetDefs() override { return m_defs; }
  void Release() override {}

 private:
  std::wstring m_name, m_input;
  double m_add;
  depman::EnvironmentRef* m_kept;
  // Members initialise in declaration order, so m_name is already set when this runs.
  depman::ListRef m_defs = depman::List::Names({m_name});
};

int main() {
  depman::Depman doc;
  depman::EnvironmentRef kept;
  doc.AddAfter(0, std::make_shared<Cell>(L"x", L"", 10), 1, 0);         // x = 10
  // Reads the x above it and redefines x: 10 + 1 = 11.
  doc.AddAfter(1, std::make_shared<Cell>(L"x", L"x", 1), 2, 0);         // x = x + 1
  // y reads node 2's x, the nearest one above, so y = 11.
  doc.AddAfter(2, std::make_shared<Cell>(L"y", L"x", 0, &kept), 3, 0);  // y = x
  doc.AddAfter(3, std::make_shared<Cell>(L"z", L"w", 0), 4, 0);         // z = w, w undefined
  doc.EvaluateAll();
  for (int32_t h = 2; h <= 4; ++h) {
    for (const depman::Precedent& p : doc.GetPrecedents(h)) {
      std::wcout << L"node " << h << L" read " << p.name << L" from node " << p.handle << L"\n";
    }
  }
  std::wcout << L"y = " << doc.GetValue(3, L"y")->ToString() << L", z = "
             << doc.GetValue(4, L"z")->ToString() << L"\n";

  // Node 5 sits before node 4, so z's lookup of w can now find it: z = 7 + 0.
  doc.AddBefore(4, std::make_shared<Cell>(L"w", L"", 7), 5, 0);  // w = 7, above z
  std::wcout << L"after adding w = 7: z = " << doc.GetValue(4, L"z")->ToString() << L"\n";

  // The environment is still usable after its Invoke has returned; the chained Get assumes Lookup
  // finds x.
  std::wcout << L"node 3's kept environment finds x = "
             << kept->Lookup(L"x")->Get(L"x")->ToString() << L"\n";
  // The replacement is made without `kept`, so the stored environment is no longer refreshed; the
  // next line shows what it still finds.
  doc.Update(3, std::make_shared<Cell>(L"y", L"", 0), 0);
  std::wcout << L"once its link is gone: " << (kept->Lookup(L"x") ? L"found" : L"none") << L"\n";
  doc.Unload();
}
