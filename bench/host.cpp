/*
 * Lists both hosts, the cells host first, then the usual host.
 */
#include "host.hpp"

#include "host_cells.hpp"
#include "usual_host.hpp"

namespace bench {

std::array<const Host*, 2> Hosts() { return {&CellsHost(), &UsualHost()}; }

}  // namespace bench
