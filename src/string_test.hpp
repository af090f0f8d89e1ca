// Telling strings from other values, as the change test must: it remembers
// strings and nothing else.
#pragma once

#include <typeinfo>

#include "depman/host.hpp"

namespace depman {

// Tells Strings from other values, for the change test. String is final, so
// comparing type identities is exact; the test remembers the last other type
// it met, so that the usual case, a value of that type again, costs one
// comparison of pointers.
class StringTest {
 public:
  bool operator()(const Object& o) noexcept;

 private:
  const std::type_info* m_other = nullptr;
};

}  // namespace depman
