#pragma once

// The reader of label dumps: "L0", the language, the package, the VRC, the text locale and the unique id, then
// label records up to the footer "01234567890123456789" and the end of the file.

#include <cstdint>
#include <functional>
#include <string>

#include "env/streams/stream.h"

namespace tarv {

inline constexpr std::string_view kLabelDumpFooter = "01234567890123456789";
inline constexpr size_t kLabelTextMaxSize = 280;

// Values of a label's expired byte.
inline constexpr uint8_t kLabelExpired = 1;
inline constexpr uint8_t kLabelNotExpired = 2;

struct DumpHeader {
    char language = 0;
    std::string package;  // two characters
    std::string vrc;
    std::string locale;
    std::string unique_id;
};

struct DumpLabel {
    uint32_t context = 0;
    uint8_t expired = 0;
    uint8_t height = 0;
    uint8_t length = 0;
    uint32_t offset = 0;  // of the text in the dump
    uint16_t size = 0;    // of the text, without its NUL
    uint16_t weight = 0;  // the length for a label one line high, else the text's display width
    std::string lookup_key;
    std::string label_code;
    std::string text;
};

/// A callback's false ends the reading with failure.
using DumpHeaderCallback = std::function<bool(const DumpHeader& header)>;
using DumpLabelCallback = std::function<bool(const DumpLabel& label)>;

/// Reads a whole dump; a fault is named on standard error and gives false. `self_check` goes to the key hash.
bool ixlor_read_labeldump_from_stream(al_stream& stream, const DumpHeaderCallback& header,
                                      const DumpLabelCallback& label, bool self_check = false);

}  // namespace tarv
