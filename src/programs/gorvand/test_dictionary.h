// The dictionary files of the standard test table, written to standard output.
#pragma once

#include <string>

namespace tarv {

void print_test_table(const std::string& table);
void print_test_domains(const std::string& table);

}  // namespace tarv
