#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "env/log/log.h"

namespace tarv {

/// Turns internal text into what a log or a terminal shows. The text layer supplies it.
class LogConverter {
public:
    /// The result of a conversion that met a character which the target cannot hold.
    static constexpr int kUnconvertible = -3;

    struct Result {
        int status;  // 0 or more for success
        size_t consumed;
        size_t produced;
    };

    virtual ~LogConverter() = default;

    /// Loads what conversions need. Called by log_set_progname, which ends the program when it fails.
    virtual bool initialize() = 0;
    /// The installation's store mode: kClassic or kUtfT.
    virtual LogStoreMode store_mode() = 0;
    /// Converts all of `text` to the native character set (kClassic) or to UTF-8 (kUtfT).
    virtual Result convert(LogStoreMode mode, std::string_view text, std::span<char> out) = 0;
};

/// Call it before log_set_progname; `converter` must outlive all logging. Without one, texts are logged as they are.
void log_set_converter(LogConverter* converter);

/// Whether the installed converter, if there is one, finds that the installation stores text as Unicode.
bool al_text_is_unicode();

/// Converts to fewer than `out_size` bytes. What cannot be converted is shown in hexadecimal, between brackets.
std::string ConvertTssLogString(std::string_view text, size_t out_size);
std::string log_convert_text(std::string_view text);

/// Makes the installed converter ready; false when it cannot be.
bool log_start_conversion(LogStoreMode mode);

}  // namespace tarv
