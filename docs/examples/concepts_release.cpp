// When depman calls Action::Release: once for every chain link that held the action.
#include <depman/depman.hpp>
#include <iostream>
#include <memory>
#include <string>

// Defines `name` = 1 and, when `next` is given, names it as its follow-up.
class Step final : public depman::Action {
 public:
  Step(std::wstring label, std::wstring name, depman::ActionRef next = nullptr)
      : m_label(std::move(label)), m_name(std::move(name)), m_next(std::move(next)) {}
  depman::DictionaryRef Invoke(const depman::EnvironmentRef& env) override {
    // Every step reads x, so each later node depends on node 1 and is reached when node 1 changes.
    env->Lookup(L"x");  // every step reads x
    auto result = std::make_shared<depman::Dictionary>();
    result->Set(m_name, std::make_shared<depman::Box<double>>(1));
    // Only A carries a %next, so the chain is A, then B.
    if (m_next) result->Set(L"%next", m_next);
    return result;
  }
  depman::ListRef GetDefs() override { return depman::List::Names({m_name}); }
  void Release() override { std::wcout << L"  Release " << m_label << L"\n"; }

 private:
  std::wstring m_label, m_name;
  depman::ActionRef m_next;
};

depman::ActionRef Chain() {  // A, then B
  // Each call builds a new A and a new B, so the update below gives node 2 step objects it has not
  // held before.
  return std::make_shared<Step>(L"A", L"y", std::make_shared<Step>(L"B", L"y"));
}

int main() {
  depman::Depman doc;
  auto n1 = doc.AddAfter(0, std::make_shared<Step>(L"x1", L"x"), 0);
  auto n2 = doc.AddAfter(n1, Chain(), 0);
  auto n3 = doc.AddAfter(n2, std::make_shared<Step>(L"C", L"z"), 0);
  doc.EvaluateAll();
  std::wcout << L"Update node 1\n";
  doc.Update(n1, std::make_shared<Step>(L"x2", L"x"), 0);
  std::wcout << L"EvaluateAll (node 2's chain runs again)\n";
  doc.EvaluateAll();
  std::wcout << L"ClearChain(node 2, 1)\n";
  doc.ClearChain(n2, 1);
  std::wcout << L"ClearChain(node 2, 0)\n";
  doc.ClearChain(n2, 0);
  std::wcout << L"Remove node 3\n";
  doc.Remove(n3);
  std::wcout << L"Update node 2 (with a new chain)\n";
  doc.Update(n2, Chain(), 0);
  std::wcout << L"EvaluateAll, then Unload\n";
  doc.EvaluateAll();
  doc.Unload();
}
