// A chain of 100,000 lazy nodes, each reading the one before it, read from
// its far end on a thread with a 512 KiB stack: the evaluation nests 100,000
// nodes deep, and depman keeps that depth off the thread's stack.
#include <pthread.h>

#include <depman/depman.hpp>
#include <iostream>
#include <memory>
#include <string>

// "x = x + 1": reads the x defined above (0 at the top) and defines its own.
class Step final : public depman::Action {
 public:
  depman::DictionaryRef Invoke(const depman::EnvironmentRef& env) override {
    double x = 0;
    if (depman::DictionaryRef above = env->Lookup(L"x")) {
      x = std::static_pointer_cast<depman::Box<double>>(above->Get(L"x"))->Value();
    }
    auto result = std::make_shared<depman::Dictionary>();
    result->Set(L"x", std::make_shared<depman::Box<double>>(x + 1));
    return result;
  }
  depman::ListRef GetDefs() override { return m_defs; }
  void Release() override {}

 private:
  depman::ListRef m_defs = depman::List::Names({L"x"});
};

void* Work(void* out) {
  depman::Depman doc;
  const auto step = std::make_shared<Step>();  // one action object may serve every node
  int32_t last = 0;
  for (int i = 0; i < 100'000; ++i) last = doc.AddAfter(last, step, /*lazy=*/1);
  // The last node is lazy: reading it evaluates the one before it, which
  // evaluates the one before it, ... down to the first.
  *static_cast<std::wstring*>(out) = doc.GetValue(last, L"x")->ToString();
  return nullptr;
}

int main() {
  std::wstring x;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 512 * 1024);
  pthread_t thread;
  pthread_create(&thread, &attr, Work, &x);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  std::wcout << L"x at the last node: " << x << L"\n";
}
