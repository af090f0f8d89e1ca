// The benchmark's own host: cell actions that read through an InputReader,
// compute with the shared Compute() and share one GetDefs list between an
// input cell's successive actions.
#pragma once

#include "host.hpp"

namespace bench {

// Case names end in "/depman".
const Host& CellsHost();

}  // namespace bench
