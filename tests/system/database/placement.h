#pragma once

#include <ostream>

namespace tarv {

/// Which drivers hold the tables of a test.
struct Placement {
    const char* name;
    const char* table_definitions;
};

inline std::ostream& operator<<(std::ostream& out, const Placement& placement) {
    return out << placement.name;
}

}  // namespace tarv
