// What an action and a notification target may call on their own document
// while they run, and what throws.
#include <depman/depman.hpp>
#include <functional>
#include <iostream>
#include <memory>
#include <stdexcept>

// An action that runs `body` and defines `y` = 2.
class Probe final : public depman::Action {
 public:
  // `body` runs inside Invoke before the result is built, so every call it makes happens while
  // node b is being computed.
  explicit Probe(std::function<void()> body) : m_body(std::move(body)) {}
  depman::DictionaryRef Invoke(const depman::EnvironmentRef&) override {
    m_body();
    auto result = std::make_shared<depman::Dictionary>();
    result->Set(L"y", std::make_shared<depman::Box<double>>(2));
    return result;
  }
  // A fresh list on each call, always holding the single name y.
  depman::ListRef GetDefs() override { return depman::List::Names({L"y"}); }
  void Release() override {}

 private:
  std::function<void()> m_body;
};

int main() {
  depman::Depman doc;
  const auto one = std::make_shared<depman::Box<double>>(1);
  const int32_t a = doc.AddAfter(0, std::make_shared<depman::ConstAction>(one), 0);
  // Captured by reference, so the probe body reads whatever b holds when it runs; it is 0 until
  // AddAfter returns.
  int32_t b = 0;
  doc.RegisterNotify(std::make_shared<depman::Notify>([&](int32_t h, depman::Status s) {
    // Only NODE_NOT_COMPUTING notices are printed, which is why the message calls the node done.
    if (s != depman::Status::NODE_NOT_COMPUTING) return;
    std::wcout << L"notice: node " << h << L" done, Ready: " << (doc.Ready(h) ? L"yes" : L"no")
               << L"\n";  // a query from a notification target
  }));
  // Only std::logic_error and its subclasses are caught; any other exception leaves the probe body
  // and b's Invoke.
  auto attempt = [](const wchar_t* what, const std::function<void()>& call) {
    try {
      call();
      std::wcout << L"  " << what << L": fine\n";
    } catch (const std::logic_error& e) {
      std::wcout << L"  " << what << L": " << e.what() << L"\n";
    }
  };
  b = doc.AddAfter(a, std::make_shared<Probe>([&] {
    std::wcout << L"inside b's action:\n";
    attempt(L"GetValue of a", [&] { doc.GetValue(a, L"%result"); });
    attempt(L"GetHandles", [&] { doc.GetHandles(); });
    attempt(L"RegisterNotify", [&] { doc.RegisterNotify(depman::NotifyRef()); });
    attempt(L"SetChangeTest", [&] { doc.SetChangeTest(depman::ChangeTest::VALUES); });
    attempt(L"GetValue of b itself", [&] { doc.GetValue(b, L"y"); });
    // The null action is passed to Update only to see whether an edit is accepted from inside an
    // action.
    attempt(L"Update", [&] { doc.Update(a, nullptr, 0); });
    attempt(L"BeginBatch", [&] { doc.BeginBatch(); });
  }), 0);
  // Reading y runs b's Invoke, and with it the probe body; the value is always 2.
  const depman::ObjectRef y = doc.GetValue(b, L"y");
  // Probe never calls env->Lookup, so b's only read of a goes through doc.GetValue.
  std::wcout << L"y = " << y->ToString() << L"; b read from: " << doc.GetPrecedents(b).size()
             << L" nodes (GetValue records no dependency)\n";
  doc.Unload();
}
