// A host written the way hosts usually write their actions. Each action holds
// its own copy of the cell (its name and its input names as std::wstring),
// builds its GetDefs list once in its constructor with List::Names, reads an
// input with env->Lookup(name), then ->Get(name), then a
// std::dynamic_pointer_cast to the type it needs, and returns a new
// Dictionary of default capacity on every run. It exists to show that the
// performance targets hold for that shape too, not only for the benchmark's
// own leaner host (host_cells.hpp). Its arithmetic is Calculate() of
// formulas.hpp, counted by CountComputation, so its answers and counts are
// those of Compute().
#pragma once

#include "host.hpp"

namespace bench {

// Case names end in "/depman-usual".
const Host& UsualHost();

}  // namespace bench
