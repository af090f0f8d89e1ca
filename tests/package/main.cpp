// A small host that uses depman through the public header only. Every way in
// (installed package, shared library, add_subdirectory, pkg-config) builds and
// runs it. It checks what depends on type identity being the same on both
// sides of a shared library: dynamic_cast of values the library made and of
// values the host made, a host action the library recognises as a follow-up,
// exceptions the library throws, and the helpers' action, whose check of its
// result keys lives in the library. Exits with 1 and a message on a failure.
#include <cstdio>
#include <depman/depman.hpp>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

bool g_ok = true;

void Expect(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "depman consumer: %s\n", what);
    g_ok = false;
  }
}

// Returns no value of its own: its result names a follow-up action under
// "%next", which the library must see as a depman::Action.
class Forward final : public depman::Action {
 public:
  explicit Forward(depman::ActionRef next) : m_next(std::move(next)) {}
  depman::DictionaryRef Invoke(const depman::EnvironmentRef&) override {
    auto result = std::make_shared<depman::Dictionary>();
    result->Set(L"%next", m_next);
    return result;
  }
  depman::ListRef GetDefs() override { return nullptr; }
  void Release() override {}

 private:
  depman::ActionRef m_next;
};

depman::ActionRef Constant(double value) {
  return std::make_shared<depman::ConstAction>(std::make_shared<depman::Box<double>>(value));
}

template <class T>
bool Holds(const depman::ObjectRef& object, const T& value) {
  const auto box = std::dynamic_pointer_cast<depman::Box<T>>(object);
  return box != nullptr && box->Value() == value;
}

void CheckValues(depman::Depman& doc) {
  std::vector<depman::ObjectRef> notified;  // handle and status, as the library boxed them
  doc.RegisterNotify(depman::Engine::MakeFunction([&](depman::ObjectRef h, depman::ObjectRef s) {
    notified.push_back(std::move(h));
    notified.push_back(std::move(s));
  }));

  const auto h = doc.AddAfter(0, std::make_shared<Forward>(Constant(42.0)), 0);
  Expect(Holds(doc.GetValue(h, L"%result"), 42.0), "the host's Box<double> did not come back");

  const auto handles = doc.GetHandles();
  Expect(handles && handles->Count() == 1 && Holds((*handles)[0], h),
         "GetHandles did not give the handle as the library's Box<int32_t>");
  Expect(notified.size() >= 2 && Holds(notified[0], h) &&
             Holds(notified[1], depman::Status::NODE_COMPUTING),
         "the notification did not carry Box<int32_t> and Box<Status>");
}

void CheckErrors(depman::Depman& doc) {
  const auto h = doc.GetLastHandle();
  try {
    doc.AddAfter(0, Constant(1.0), h, 0);
    Expect(false, "reusing a handle did not throw");
  } catch (const std::invalid_argument&) {
  }
  doc.Unload();
  try {
    doc.AddAfter(0, Constant(1.0), 0);
    Expect(false, "an edit after Unload did not throw");
  } catch (const std::logic_error&) {
  }
}

void CheckHelpers() {
  depman::Depman doc;
  const auto side = depman::Append(doc, depman::MakeAction({L"side"}, [](depman::Environment&) {
                                     return depman::MakeResult({{L"side", 3.0}});
                                   }));
  const auto area = depman::Append(doc, depman::MakeAction({L"area"}, [](depman::Environment& env) {
                                     const double s =
                                         depman::Read<double>(env, L"side").value_or(0);
                                     return depman::MakeResult({{L"area", s * s}, {L"stray", 1}});
                                   }));
  Expect(depman::As<double>(doc.GetValue(side, L"side")) == 3.0,
         "the helpers' value did not come back");
  try {
    doc.GetValue(area, L"area");
    Expect(false, "an undeclared result key was accepted");
  } catch (const std::logic_error&) {
  }
}

}  // namespace

int main() {
  depman::Depman doc;
  CheckValues(doc);
  CheckErrors(doc);
  CheckHelpers();
  return g_ok ? 0 : 1;
}
