#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "object/object_file.h"

namespace tarv::compiler {

/// A set of warning or where-used levels: bit n-1 stands for level n.
using LevelMask = uint32_t;

inline constexpr LevelMask kAllLevels = ~LevelMask{0};

constexpr LevelMask level_bit(int level) {
    return LevelMask{1} << ((static_cast<uint32_t>(level) - 1) % 32);
}

/// What the command line asks of one compilation.
struct CompileOptions {
    enum class Output { kNone, kObject, kListing };

    std::string source_name;
    Output output = Output::kNone;
    std::string output_name;  // the object's name, or "<source>.i"
    std::vector<std::string> include_directories;

    object::Release format = object::Release::k72;
    int32_t tiv = 0;       // the tools interface version; 0 when not given
    bool debug = false;    // -l
    bool profile = false;  // -p

    LevelMask suppress_mask = 0;      // -w
    LevelMask give_mask = 0;          // -W
    bool warns_after_errors = false;  // -WA

    LevelMask where_used_levels = 0;  // -u

    // What zuv_pre can write on standard output.
    bool can_trace = false;         // this is zuv_pre
    bool writes_all_text = false;   // -E
    bool writes_user_text = false;  // -E1
    bool writes_tokens = false;     // -t

    /// The warnings that are counted but not shown. Those about booleans are off unless asked for, and fewer of them
    /// from tools interface version 1000 on.
    LevelMask suppressed_warnings() const {
        constexpr LevelMask kCasts = level_bit(27) | level_bit(28);
        constexpr LevelMask kFutureRules = level_bit(25) | level_bit(26) | level_bit(29);
        return (suppress_mask | kCasts | (tiv < 1000 ? kFutureRules : 0)) & ~give_mask;
    }
};

}  // namespace tarv::compiler
