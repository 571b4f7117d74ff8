// The client's codec of the display-server protocol: frames, attributes by data type in both text modes, events, and
// the Unicode forms of the structured attributes. Values are kept as the client sees them: texts in the link's
// encoding (UTF-8 in Unicode mode), string arrays as lists of texts, structured blocks in their internal form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "display/dspeer/vocabulary.h"

namespace dspeer {

enum class TextMode { kPlain, kUnicode };

/// Message classes.
enum : int {
    kRequest = 1,
    kReply = 3,
    kEvent = 4,
    kRequestError = 5,
    kSignal = 6,
    kSynchronize = 7,
    kFatalError = 8,
    kDllCall = 9,
    kExtendedEvent = 10,
};

struct Value {
    DataType type = DataType::kNone;
    int32_t number = 0;              // the two integer types
    std::string bytes;               // texts and data blocks
    std::vector<int32_t> numbers;    // the arrays
    std::vector<std::string> texts;  // string arrays
    bool is_string_array = false;
};

struct Attribute {
    int id = 0;
    Value value;
};

/// A request of the runtime, or what the client sends back.
struct Message {
    int message_class = kRequest;
    int type = 0;
    uint32_t process = 0;
    uint32_t object = 0;
    std::vector<Attribute> attributes;
};

/// Whether the attribute travels as a string array (the block's texts with their NULs).
bool is_string_array(int id);

/// The value as the peer's log and scripts write it: 12, "text", [1,-1], ["a","b"].
std::string format_value(const Value& value);
std::string format_message(const Message& message);

/// Reads a value written as format_value writes it, for the attribute's data type. Nothing for a malformed one.
std::optional<Value> parse_value(int id, std::string_view text);

/// A complete message at the front of `input`, and how many bytes it took; nothing while it is incomplete. A fault
/// of the runtime's (an unknown class, attribute or data type, a malformed text) is put into `fault`.
struct Decoded {
    Message message;
    size_t size = 0;
};
std::optional<Decoded> decode_message(std::string_view input, TextMode mode, std::string& fault);

/// The frame of a reply, request error, DLL call or extended event (class 3, 5, 9 or 10).
std::string encode_message(const Message& message, TextMode mode);
std::string encode_signal(int kind, uint32_t first, uint32_t second);
std::string encode_fatal_error(uint32_t process, uint32_t object);
std::string encode_synchronize();
/// A class 4 event: `values` are the object and the words that the kind's layout has, in order. Kinds without a
/// layout take no values. Nothing when the count does not fit.
std::optional<std::string> encode_event(int kind, uint32_t process, const std::vector<int64_t>& values);
/// How many values encode_event takes for the kind.
size_t event_value_count(int kind);

/// Texts in and out of the two Unicode encodings.
std::optional<std::string> utf16_to_utf8(std::string_view utf16_big_endian);
std::string utf8_to_utf16(std::string_view utf8);

}  // namespace dspeer
