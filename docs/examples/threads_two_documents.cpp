// Two threads, each owning a document: they run at the same time and each
// gets the results it would get alone.
#include <depman/depman.hpp>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// "x = x + add": reads the x defined above (0 at the top) and defines its own.
class Step final : public depman::Action {
 public:
  explicit Step(double add) : m_add(add) {}
  depman::DictionaryRef Invoke(const depman::EnvironmentRef& env) override {
    double x = 0;
    if (depman::DictionaryRef above = env->Lookup(L"x")) {
      x = std::static_pointer_cast<depman::Box<double>>(above->Get(L"x"))->Value();
    }
    auto result = std::make_shared<depman::Dictionary>();
    result->Set(L"x", std::make_shared<depman::Box<double>>(x + m_add));
    return result;
  }
  depman::ListRef GetDefs() override { return m_defs; }
  void Release() override {}

 private:
  double m_add;
  depman::ListRef m_defs = depman::List::Names({L"x"});
};

// Builds a column of `lines` steps of `add` each, then sets the first step to
// 0, 1, 2, ... and records the value at the bottom after each edit.
std::vector<double> Column(int lines, double add) {
  depman::Depman doc;  // made, used and unloaded on this thread only
  const int32_t first = doc.AddAfter(0, std::make_shared<Step>(add), 0);
  int32_t last = first;
  for (int i = 1; i < lines; ++i) last = doc.AddAfter(last, std::make_shared<Step>(add), 0);
  std::vector<double> bottoms;
  for (int top = 0; top < 3; ++top) {
    doc.Update(first, std::make_shared<Step>(top), 0);
    const depman::ObjectRef x = doc.GetValue(last, L"x");
    bottoms.push_back(std::static_pointer_cast<depman::Box<double>>(x)->Value());
  }
  doc.Unload();
  return bottoms;
}

int main() {
  std::vector<double> ones, tens;
  std::thread a([&ones] { ones = Column(10'000, 1); });
  std::thread b([&tens] { tens = Column(20'000, 10); });
  a.join();
  b.join();
  // Printed after both threads are done, so the output does not depend on
  // how the two were interleaved.
  for (std::size_t i = 0; i < ones.size(); ++i) {
    std::wcout << L"top = " << i << L": " << ones[i] << L" and " << tens[i] << L"\n";
  }
}
