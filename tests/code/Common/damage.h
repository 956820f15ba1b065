// Seeded damage for the reader tests: copies of a good file with one to three faults each (a flipped bit,
// a random byte, a 32-bit word set to an extreme, or a cut), the same copies on every run.
#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

class Damage {
  public:
    explicit Damage(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull | 1) {}

    std::vector<uint8_t> copyOf(const std::vector<uint8_t>& good) {
        std::vector<uint8_t> b = good;
        for (uint32_t faults = 1 + below(3); faults > 0 && !b.empty(); --faults) {
            const size_t at = below(static_cast<uint32_t>(b.size()));
            switch (below(4)) {
            case 0: b[at] ^= static_cast<uint8_t>(1u << below(8)); break;
            case 1: b[at] = static_cast<uint8_t>(next()); break;
            case 2: {
                static const uint32_t extremes[] = {0,           1,      0x7FFFFFFF, 0x80000000u,
                                                    0xFFFFFFFFu, 0xFFFF, 16,         17};
                const size_t w = at & ~size_t(3);
                const uint32_t v = extremes[below(8)];
                for (size_t k = 0; k < 4 && w + k < b.size(); ++k)
                    b[w + k] = static_cast<uint8_t>(v >> (8 * k));
                break;
            }
            default: b.resize(at); break;
            }
        }
        return b;
    }
    uint32_t below(uint32_t n) { return n ? static_cast<uint32_t>(next() % n) : 0; }

  private:
    uint64_t next() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return state_ * 0x2545F4914F6CDD1Dull;
    }
    uint64_t state_;
};
