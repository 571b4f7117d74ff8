#pragma once

// The release of the installed development tools, on which some old behaviour depends.

#include <string>
#include <string_view>

namespace tarv {

/// The name of the directory that holds the tools' objects, such as da7.1_z; empty when there is none.
std::string al_tools_obj_path();

/// False, after logging, when the version cannot be found. The three questions below call it until it succeeds.
bool determine_DT_version();
void dt_version_from_text(std::string_view version);

/// Whether the tools are at least 7.1_a, 7.3_a and 7.6_a.
bool al_dt_version_flag();
bool al_dt_version_flag2();
bool al_dt_version_flag3();

}  // namespace tarv
