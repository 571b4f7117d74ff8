#pragma once

#include <span>

#include "driver/admin/users/command.h"
#include "util/short_options.h"

namespace tarv::dba {

/// The option letters of the command; a ':' follows each that takes a value.
constexpr std::string_view kOptionLetters = "a:A:b:c:d:D:G:i:m:o:O:p:P:q:r:R:FehnU";

bool takes_value(char letter);

enum class OptionsRead {
    kRead,           // to the end without an error
    kStopped,        // at an error, which has been reported: status 1
    kFileNotOpened,  // a -b or -q file, reported on standard error: status 2
};

/// Reads `arguments`, which begin with the program's name, into the context: those of the command line, or of a batch
/// line.
OptionsRead read_options(DbaContext& context, std::span<char* const> arguments, bool command_line);

}  // namespace tarv::dba
