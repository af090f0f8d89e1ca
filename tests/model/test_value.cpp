/*
 * Converts test values to host objects and back. Strings become String, numbers become a
 * Box<uint64_t> parsed in base 10, and tokens become a private Token type. ReadObject recognises
 * the kind by dynamic type, and any other object yields no value.
 */
#include "test_value.hpp"

#include <cwchar>

namespace depman::model {
namespace {

// A value whose type does not define Equals: never unchanged, in either mode.
class Token final : public Object {
 public:
  explicit Token(std::wstring text) : m_text(std::move(text)) {}
  std::wstring ToString() const override { return m_text; }

 private:
  std::wstring m_text;
};

}  // namespace

ObjectRef MakeObject(const Value& value) {
  switch (value.kind) {
    case ValueKind::kString:
      return std::make_shared<String>(value.text);
    case ValueKind::kNumber:
      // wcstoull in base 10; text that holds no number converts to 0.
      return std::make_shared<Box<uint64_t>>(std::wcstoull(value.text.c_str(), nullptr, 10));
    case ValueKind::kToken:
      return std::make_shared<Token>(value.text);
  }
  return nullptr;
}

std::optional<Value> ReadObject(const Object& object) {
  if (const auto* text = dynamic_cast<const String*>(&object)) {
    return Value{ValueKind::kString, text->Value()};
  }
  if (dynamic_cast<const Box<uint64_t>*>(&object) != nullptr) {
    // The number's text comes back from the box's ToString, not from the text the value was made
    // from.
    return Value{ValueKind::kNumber, object.ToString()};
  }
  if (dynamic_cast<const Token*>(&object) != nullptr) {
    return Value{ValueKind::kToken, object.ToString()};
  }
  return std::nullopt;
}

}  // namespace depman::model
