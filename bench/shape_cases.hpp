// Document shapes that once made single edits cost more than they touch:
// each timed at two sizes, so that the summary can print how the cost grows.
#pragma once

namespace bench {

// The prefix of the shape cases' names, which the summary reports as growth.
inline constexpr const char* kShapePrefix = "Shape_";
// The two sizes of every shape case, smallest first.
inline constexpr int kShapeSizes[] = {20'000, 200'000};

// Registers the shape cases and W8 (pasting many nodes into one place).
void RegisterShapeCases();

}  // namespace bench
