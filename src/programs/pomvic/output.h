// The 4GL source that a standard program script becomes: the sections between the standard program's two includes,
// with line directives that tie each piece to where it came from.
#pragma once

#include <cstdint>
#include <string>

#include "programs/pomvic/script.h"

namespace tarv::pomvic {

struct OutputSettings {
    bool line_directives = true;    // off with -c
    bool plain_directives = false;  // -l: "# %d" in place of "# - %d"
    bool has_maintable = false;     // -m
    std::string script_name;        // as the command line gave it
    std::string directive_name;     // of the output
};

std::string pomvic_generate(const Script& script, const OutputSettings& settings);

}  // namespace tarv::pomvic
