#pragma once

// Two process-wide tables of 32-bit switches, indexed by number.

#include <array>
#include <cstddef>
#include <cstdint>

namespace tarv {

/// `kNegativeIsUnset`: any negative value is stored as -1. A number outside the table is no switch: setting it
/// changes nothing and both calls answer -1.
template <bool kNegativeIsUnset>
class SwitchTable {
public:
    static constexpr size_t kSize = 32;

    /// The old value.
    int32_t set(size_t number, int32_t value) {
        if (number >= kSize) return -1;
        const int32_t old = values_[number];
        values_[number] = kNegativeIsUnset && value < 0 ? -1 : value;
        return old;
    }
    int32_t get(size_t number) const { return number < kSize ? values_[number] : -1; }

private:
    std::array<int32_t, kSize> values_{};
};

SwitchTable<false>& al_switches();
SwitchTable<true>& al_value_switches();

inline int32_t al_set_switch(size_t number, int32_t value) {
    return al_switches().set(number, value);
}
inline int32_t al_get_switch(size_t number) {
    return al_switches().get(number);
}
inline int32_t al_set_value_switch(size_t number, int32_t value) {
    return al_value_switches().set(number, value);
}
inline int32_t al_get_value_switch(size_t number) {
    return al_value_switches().get(number);
}

}  // namespace tarv
