// The host objects that stand for a test action's values (see ValueKind),
// and the way back from an object to its value.
#pragma once

#include <optional>

#include "action_recipe.hpp"
#include "depman/host.hpp"

namespace depman::model {

// A new object for `value`: a String, a Box<uint64_t> or a token.
ObjectRef MakeObject(const Value& value);
// The value `object` stands for; none for an object no test action makes.
std::optional<Value> ReadObject(const Object& object);

}  // namespace depman::model
