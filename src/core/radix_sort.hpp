// Sorting of 64-bit integers in linear time, for the large arrays of packed keys the engines and
// the level merge order.
#pragma once

#include <cstdint>
#include <vector>

namespace vorn {

// Sorts `values` ascending. Every value must be below 2^bits (1 <= bits <= 64). Large arrays go
// through a least-significant-digit radix sort over the `bits` low bits, small ones through
// std::sort; the result is the same.
void sort_packed(std::vector<uint64_t>& values, int bits);

}  // namespace vorn
