#pragma once

#include <string>

#include "util/strings.h"

namespace tarv {

/// How the names of users, variables and functions are folded, whatever the locale.
inline std::string latin1_lower_case(std::string name) {
    for (char& c : name) {
        const auto code = static_cast<unsigned char>(c);
        if (is_upper(c) || (code >= 0xC0 && code <= 0xDE && code != 0xD7)) c = static_cast<char>(code + ('a' - 'A'));
    }
    return name;
}

}  // namespace tarv
