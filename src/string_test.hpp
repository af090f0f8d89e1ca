// Telling strings from other values, as the change test must: in its string
// mode it remembers strings and nothing else.
#pragma once

#include "depman/host.hpp"

namespace depman {

// Whether `o` is a String. String is final, so comparing type identities is
// exact. Equal type_infos may be distinct objects (a type's information
// copied into another shared library), and == then compares their names; so
// the last other type met is remembered, and the usual case, a value of that
// type again, costs one comparison of pointers: see "What the speed tricks
// gain" in bench/README.md. The memory is one relaxed atomic pointer for the
// whole process: any thread may overwrite it, and each reads a type it may
// trust.
bool IsString(const Object& o) noexcept;

}  // namespace depman
