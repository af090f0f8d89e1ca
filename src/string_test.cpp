#include "string_test.hpp"

namespace depman {

bool StringTest::operator()(const Object& o) noexcept {
  const std::type_info& type = typeid(o);
  if (&type == m_other) return false;
  // Equal type_infos may be distinct objects (a type's information copied
  // into another shared library); == compares them by name.
  if (type == typeid(String)) return true;
  m_other = &type;
  return false;
}

}  // namespace depman
