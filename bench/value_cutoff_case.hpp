// W9, early cutoff on numbers: the update case under each change test.
#pragma once

namespace bench {

void RegisterValueCutoffCases();

}  // namespace bench
