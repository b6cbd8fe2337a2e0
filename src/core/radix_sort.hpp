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

// Sorts `keys` ascending, moving `payload` along (the two have one length); equal keys keep
// their order, so keys given with their rows in ascending order come out as (key, row) pairs
// would sort.
void sort_keyed(std::vector<uint64_t>& keys, std::vector<uint32_t>& payload);

// A key that orders as the number does: every real but NaN, -0.0 and 0.0 alike.
uint64_t real_order_key(double x);

}  // namespace vorn
