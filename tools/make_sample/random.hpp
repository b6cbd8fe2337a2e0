// Deterministic random draws for the sample generator. Every distribution is derived here from
// the raw 64-bit engine output with integer and basic floating arithmetic only, so a seed gives
// the same workbook whatever the standard library.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <random>
#include <utility>

namespace vorn::sample {

// A (value, weight) pair of a weighted choice.
using Weighted = std::pair<int, int>;

class Rng {
 public:
  explicit Rng(uint64_t seed) : eng_(seed) {}

  uint64_t next() { return eng_(); }

  // A whole number in [lo, hi].
  int64_t uniform_int(int64_t lo, int64_t hi) {
    auto span = static_cast<unsigned __int128>(hi - lo + 1);
    return lo + static_cast<int64_t>((static_cast<unsigned __int128>(next()) * span) >> 64);
  }

  // A real in [0, 1) with 53 random bits.
  double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

  bool chance(double p) { return uniform() < p; }

  // Approximately normal: the sum of twelve uniforms, centred (range mean +- 6 sd).
  double normal(double mean, double sd) {
    double s = 0;
    for (int i = 0; i < 12; ++i) s += uniform();
    return mean + (s - 6.0) * sd;
  }

  // One value of a weighted list.
  int pick(std::initializer_list<Weighted> choices) {
    int64_t total = 0;
    for (const auto& c : choices) total += c.second;
    int64_t x = uniform_int(0, total - 1);
    for (const auto& c : choices) {
      if (x < c.second) return c.first;
      x -= c.second;
    }
    return choices.begin()->first;
  }

 private:
  std::mt19937_64 eng_;
};

// A well-mixed seed for a sub-stream (one per cohort or fault) of a main seed.
inline uint64_t derive_seed(uint64_t seed, uint64_t stream) {
  uint64_t z = seed + 0x9E3779B97F4A7C15ULL * (stream + 1);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

}  // namespace vorn::sample
