#pragma once

#include <bitset>
#include <cstdint>
#include <optional>
#include <string_view>

// A user's rights to sessions and libraries come from the roles that the user file names: files under
// lib/roles/session, which are read once. They end up in role_get(RoleType::kSession).

namespace tarv::builtins {

inline constexpr int kMinutesPerQuarter = 15;
using QuarterHours = std::bitset<24 * 60 / kMinutesPerQuarter>;

struct role_permission {
    int32_t value = 0;
    std::optional<QuarterHours> time_mask;  // of the day, in which it holds
};

/// Marks in a cleared mask the quarter hours from the start of an "hhmmHHMM" window up to its end; a start at or
/// after the end marks none.
void role_time_mask_set(QuarterHours& mask, std::string_view window);

/// False, after logging, when the user must not work for want of a role. A super user needs none.
[[nodiscard]] bool load_session_roles();

bool is_super_user();

}  // namespace tarv::builtins
