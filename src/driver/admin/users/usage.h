#pragma once

#include <cstdio>

namespace tarv::dba {

/// The text of -U, which "--help" prints too.
void print_usage(std::FILE* stream);

}  // namespace tarv::dba
