/*
 * Searches this process's memory map line by line and stops at the first one holding the name.
 */
#include "support/mapped_files.h"

#include <fstream>
#include <string>

namespace tarv::test {

bool maps_file(std::string_view name) {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        if (line.find(name) != std::string::npos) return true;
    }
    return false;
}

}  // namespace tarv::test
