/*
 * Forwards each notice to the host function, boxing handle and status.
 */
#include "function_notify.hpp"

#include <memory>

namespace depman {

void FNotify::Invoke(int32_t h, Status s) const {
  f->Invoke2(std::make_shared<Box<int32_t>>(h), std::make_shared<Box<Status>>(s));
}

}  // namespace depman
