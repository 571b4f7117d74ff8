#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "util/short_options.h"

namespace tarv {

struct SetBits {
    uint32_t* word;
    uint32_t bits;
};

/// With `then_exit`, the process ends with status 0 after the call.
struct Action {
    std::function<void()> run;
    bool then_exit = false;
};

struct ActionWithArgument {
    std::function<void(std::string_view)> run;
    bool then_exit = false;
};

/// One command-line option of a program, and where its value goes. Numbers may be octal or hexadecimal as in C.
struct Option {
    std::string_view name;  // without the leading '-'
    std::variant<char*, int16_t*, uint16_t*, int32_t*, uint32_t*, std::string*, SetBits, Action, ActionWithArgument>
        target;
};

/// Parses the leading options of `args`, which begins with the program's name; `-set NAME=VALUE` is always understood.
/// "--" ends the options, and "--NAME" is an unknown one. Returns the index of the first other argument, or -1 after
/// logging the fault. With `usage`, "--help" as the first argument writes it on standard output and ends the program
/// with status 0.
int al_parse_args(std::span<char* const> args, std::span<const Option> options, const UsagePrinter& usage = {});

}  // namespace tarv
