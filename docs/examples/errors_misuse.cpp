// Misuse of the API: each call below throws, with a message saying what was wrong.
#include <depman/depman.hpp>
#include <functional>
#include <iostream>
#include <limits>
#include <memory>
#include <stdexcept>

// An action that runs `body` and returns what it returns; defines nothing.
class Run final : public depman::Action {
 public:
  explicit Run(std::function<depman::DictionaryRef()> body) : m_body(std::move(body)) {}
  depman::DictionaryRef Invoke(const depman::EnvironmentRef&) override { return m_body(); }
  depman::ListRef GetDefs() override { return nullptr; }
  void Release() override {}

 private:
  std::function<depman::DictionaryRef()> m_body;
};

void Try(const wchar_t* what, const std::function<void()>& call) {
  try {
    call();
    std::wcout << what << L": no error\n";
  } catch (const std::logic_error& e) {  // std::invalid_argument is a logic_error too
    std::wcout << what << L": " << e.what() << L"\n";
  } catch (const std::overflow_error& e) {
    std::wcout << what << L": " << e.what() << L"\n";
  }
}

int main() {
  depman::Depman doc;
  const auto empty = [] { return std::make_shared<depman::Dictionary>(); };
  const int32_t editor = doc.AddAfter(0, std::make_shared<Run>([&] {
    doc.Remove(1);  // an edit from inside an action
    return empty();
  }), 0);
  Try(L"edit from an action", [&] { doc.GetValue(editor, L"x"); });

  const int32_t none = doc.AddBefore(editor, std::make_shared<Run>([] { return nullptr; }), 0);
  Try(L"no dictionary", [&] { doc.GetValue(none, L"x"); });
  doc.Remove(none);
  doc.Update(editor, std::make_shared<Run>([&] {
    doc.GetValue(editor, L"x");  // its own value, while it is being computed
    return empty();
  }), 0);
  Try(L"own value", [&] { doc.GetValue(editor, L"x"); });

  Try(L"duplicate handle", [&] { doc.AddAfter(0, nullptr, editor, 0); });
  Try(L"unknown ChangeTest", [&] { doc.SetChangeTest(static_cast<depman::ChangeTest>(7)); });
  Try(L"EndBatch alone", [&] { doc.EndBatch(); });
  doc.AddAfter(0, nullptr, std::numeric_limits<int32_t>::max(), 0);
  Try(L"no handle left", [&] { doc.AddAfter(0, nullptr, 0); });

  doc.Unload();
  Try(L"edit after Unload", [&] { doc.AddAfter(0, nullptr, 0); });
}
