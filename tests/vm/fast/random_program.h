#pragma once

#include <cstdint>
#include <string>

namespace tarv::test {

/// The source of a 4GL program that always ends, and runs most of its code often. It passes its variables to
/// show(...) as it goes. Now and then one divides by zero, overflows, or leaves an array or a string.
std::string random_program(uint32_t seed);

}  // namespace tarv::test
