/*
 * Tests whether a value is a String, remembering the last non-String type met so that repeated
 * misses need only a pointer comparison.
 */
#include "string_test.hpp"

#include <atomic>
#include <typeinfo>

namespace depman {

bool IsString(const Object& o) noexcept {
  static std::atomic<const std::type_info*> last_other{nullptr};
  const std::type_info& type = typeid(o);
  if (&type == last_other.load(std::memory_order_relaxed)) return false;
  if (type == typeid(String)) return true;
  last_other.store(&type, std::memory_order_relaxed);
  return false;
}

}  // namespace depman
