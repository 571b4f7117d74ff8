#pragma once

// The bridge's messages: one line of fields, each ended by '~' when the bridge writes it, whose first five are the
// type, the action, the provider type, the subprovider type and a count.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarv::tax {

/// What a message may hold; the queue's buffers are one byte longer, for the NUL.
inline constexpr size_t kMaxMessageText = 1023;

enum MessageType : int32_t {
    kInitRequest = 1,
    kEndRequest = 2,
    kEndRequestToo = 3,
    kTerminateRequest = 4,
    kStatus = 5,
    kResultHeader = 6,
    kResultRow = 7,
    kActionRequest = 8,
    kActionData = 9,
    kAcknowledgement = 10,
};

enum Action : int32_t { kTaxCalculation = 1, kAddressLookup = 2 };

inline constexpr int32_t kTaxProvider = 1;
enum Subprovider : int32_t { kTaxware = 1, kVertex = 2 };

/// The five leading numbers; those that a message lacks are 0.
struct MessageHeader {
    int32_t type = 0, action = 0, provider = 0, subprovider = 0, count = 0;
};

/// Reads the numbers as "%d%c%d%c%d%c%d%c%d" does: each may follow blanks and a sign, and one character of any kind
/// ends it. A number beyond 32 bits ends the reading and makes the type 0, which no request has.
MessageHeader read_header(std::string_view message);

/// Whether a message that the bridge receives has the form of one: each of its first five fields, as far as the text
/// goes, a decimal integer (after blanks and a sign) that '~' or the end of the text ends. An empty text counts as
/// one, with every number 0, and so does one whose number is beyond 32 bits, of type 0. Anything else, such as bytes
/// that begin with a digit by chance, is no message.
bool has_message_form(std::string_view message);

/// Field `number` (from 1): the text up to the next '~' or the end; nothing when the message ends before it begins.
std::optional<std::string_view> field_text(std::string_view message, int number);

/// A field's text, or empty.
inline std::string_view field_or_empty(std::string_view message, int number) {
    return field_text(message, number).value_or(std::string_view());
}

/// A numeric field as the products' work area holds it: its first 19 characters. Decimal conversion of what leads
/// them, 0 when nothing converts; the integer is cut to 32 bits, as the products store it.
double field_number(std::string_view message, int number);
int32_t field_integer(std::string_view message, int number);

/// The integer that leads `text` after blanks and a sign, as atoi reads it; 0 when none does. Cut to 32 bits.
int32_t leading_integer(std::string_view text);

/// How many separators the message holds.
size_t separator_count(std::string_view message);

/// Builds a message that the bridge sends, every field ended by '~'. A number that is not finite, or a message
/// that would grow past kMaxMessageText, spoils it: `text` then gives nothing, so that nothing is sent cut.
class FiscorMessage {
public:
    FiscorMessage& integer(int64_t value);
    /// As "%f" writes it in the C locale.
    FiscorMessage& number(double value);
    /// At most `width` characters, and none from a NUL on.
    FiscorMessage& text(std::string_view value, size_t width = std::string_view::npos);
    /// The first five fields.
    FiscorMessage& header(int32_t type, int32_t action, int32_t provider, int32_t subprovider, int32_t count);

    std::optional<std::string> text() const;

private:
    void append(std::string_view field);

    std::string text_;
    bool spoiled_ = false;
};

/// 5~0~P~S~0~CODE~, the code as "%f" writes it.
std::string status_message(int32_t provider, int32_t subprovider, double code);
/// 10~0~P~S~0~~.
std::string acknowledgement_message(int32_t provider, int32_t subprovider);

}  // namespace tarv::tax
