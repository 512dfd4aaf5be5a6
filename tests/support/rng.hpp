// The seeded random source of the generated test structures: splitmix64,
// whose values, and the ranges and doubles made from them, do not depend
// on the standard library's distributions, so a seed gives the same
// structures everywhere.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace test_support {

class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // In [0, 1).
    double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    double uniform(double a, double b) { return a + (b - a) * unit(); }
    // On a step: a value of a to b in steps of `step`.
    double stepped(double a, double b, double step) { return a + step * std::floor(unit() * ((b - a) / step + 1.0)); }
    int integer(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<std::uint64_t>(hi - lo + 1)); }
    bool chance(double p) { return unit() < p; }
    template <class T>
    const T& pick(const std::vector<T>& v) {
        return v[next() % v.size()];
    }

private:
    std::uint64_t state_;
};

}  // namespace test_support
