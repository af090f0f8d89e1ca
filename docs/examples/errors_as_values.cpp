// Errors as values: a failing formula gives its node an error value, and a
// node that reads an error passes it on. Nothing throws, so the evaluation
// never stops and every node has a value to show.
#include <depman/depman.hpp>
#include <functional>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>

// The value of a node whose formula failed: what failed, and where.
class Failure final : public depman::Object {
 public:
  Failure(const std::wstring& message, const std::wstring& origin)
      : m_text(L"#error in " + origin + L": " + message) {}
  std::wstring ToString() const override { return m_text; }

 private:
  std::wstring m_text;
};

// "name = f(input)". Never throws for a failing formula.
class Cell final : public depman::Action {
 public:
  Cell(std::wstring name, std::wstring input, std::function<double(double)> f)
      : m_name(std::move(name)), m_input(std::move(input)), m_f(std::move(f)) {}

  depman::DictionaryRef Invoke(const depman::EnvironmentRef& env) override {
    auto result = std::make_shared<depman::Dictionary>();
    const depman::DictionaryRef values = env->Lookup(m_input);
    const depman::ObjectRef input = values ? values->Get(m_input) : nullptr;
    if (std::dynamic_pointer_cast<Failure>(input)) {
      result->Set(m_name, input);  // pass the error on as it is
      return result;
    }
    try {
      const auto number = std::dynamic_pointer_cast<depman::Box<double>>(input);
      result->Set(m_name, std::make_shared<depman::Box<double>>(m_f(number ? number->Value() : 0)));
    } catch (const std::exception& e) {
      result->Set(m_name, std::make_shared<Failure>(depman::ToString(e.what()), m_name));
    }
    return result;
  }
  depman::ListRef GetDefs() override { return m_defs; }
  void Release() override {}

 private:
  std::wstring m_name, m_input;
  std::function<double(double)> m_f;
  depman::ListRef m_defs = depman::List::Names({m_name});
};

double Inverse(double x) { return x != 0 ? 1 / x : throw std::domain_error("division by zero"); }

int main() {
  depman::Depman doc;
  auto show = [&doc] {
    for (const auto& [h, name] : {std::pair{1, L"x"}, {2, L"inv"}, {3, L"twice"}, {4, L"k"}}) {
      std::wcout << L"  " << name << L" = " << doc.GetValue(h, name)->ToString() << L"\n";
    }
  };
  doc.AddAfter(0, std::make_shared<Cell>(L"x", L"", [](double) { return 0; }), 1, 0);
  doc.AddAfter(1, std::make_shared<Cell>(L"inv", L"x", Inverse), 2, 0);
  doc.AddAfter(2, std::make_shared<Cell>(L"twice", L"inv", [](double v) { return 2 * v; }), 3, 0);
  doc.AddAfter(3, std::make_shared<Cell>(L"k", L"", [](double) { return 5; }), 4, 0);
  std::wcout << L"x = 0\n";
  show();
  doc.Update(1, std::make_shared<Cell>(L"x", L"", [](double) { return 4; }), 0);
  std::wcout << L"x = 4\n";
  show();
  doc.Unload();
}
