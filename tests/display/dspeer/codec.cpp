/*
 * Translates between the bytes of the display protocol, a Message in memory and a readable text
 * form. decode_message works on the front of a growing input: no result and an empty fault mean
 * that more bytes are needed, a filled fault means that more bytes will not help. Unicode mode
 * changes how texts are delimited and how certain data blocks are laid out; reading turns both
 * modes into one internal form. format_message prints a message, and parse_value reads single
 * values back from the same notation. Events are encoded here but not decoded.
 */
#include "display/dspeer/codec.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace dspeer {
namespace {

constexpr char kMarker[] = "\x9A\xEA";
constexpr size_t kLargestBlock = 16 << 20;  // a larger count is a fault of the sender's
constexpr int kPrintPrimitive = 15;
constexpr int kDataAttribute = 33;

// These data attributes have a Unicode form that differs from the internal one and are converted
// on reading.
constexpr int kFieldData = 327;
constexpr int kFunctionCallVoid = 355;
constexpr int kMenuData = 232;
constexpr int kCommandStrings = 266;
constexpr int kTreeData = 330;
// Data attributes whose block is a list of texts. They are held both as a joined block and as
// separate texts.
constexpr int kStringArrays[] = {308, 309, 310, 314, 328, 365};

/// 'L' a 32-bit word, 'S' a 16-bit one, after the object.
constexpr std::string_view event_layout(int kind) {
    // The empty layout and "-" differ: the first is a known event with nothing after its object,
    // the second an unknown kind. Kind 4, "LS", has a 32-bit word and then a 16-bit one, six bytes
    // in all.
    switch (kind) {
        case 1:
        case 2:
        case 14: return "SSLLSS";
        case 3: return "SSLSS";
        case 4: return "LS";
        case 5:
        case 6:
        case 10:
        case 11: return "SSSS";
        case 7:
        case 31: return "S";
        case 8:
        case 12:
        case 16:
        case 30: return "";
        case 9:
        case 21: return "SL";
        case 17:
        case 25:
        case 26: return "SSS";
        case 20: return "L";
        case 23:
        case 33: return "LLS";
        case 27:
        case 32: return "LLLL";
        case 28: return "LL";
        case 29: return "LLLLLLLLSS";
        default: return "-";
    }
}

/// Runs out quietly: the rest of the message has not come yet.
class Reader {
public:
    // Keeps a view, so the input must outlive the reader. A read that fails leaves the position
    // where it was.
    explicit Reader(std::string_view input) : input_(input) {}

    bool u16(uint32_t& value) { return number(2, value); }
    bool u32(uint32_t& value) { return number(4, value); }
    bool bytes(size_t count, std::string& value) {
        // position_ never passes the end, so the subtraction cannot wrap; adding count to
        // position_ instead could overflow for a huge count.
        if (input_.size() - position_ < count) return false;
        value.assign(input_.substr(position_, count));
        position_ += count;
        return true;
    }
    /// Up to its NUL, which is consumed.
    bool text(std::string& value) {
        const size_t end = input_.find('\0', position_);
        if (end == input_.npos) return false;
        value.assign(input_.substr(position_, end - position_));
        position_ = end + 1;
        return true;
    }
    size_t position() const { return position_; }

private:
    bool number(size_t width, uint32_t& value) {
        if (input_.size() - position_ < width) return false;
        value = 0;
        // The high byte comes first: 00 19 gives 25. The cast keeps bytes from 0x80 up from being
        // sign-extended into the higher bits.
        for (size_t i = 0; i < width; ++i) value = value << 8 | static_cast<unsigned char>(input_[position_ + i]);
        position_ += width;
        return true;
    }

    std::string_view input_;
    size_t position_ = 0;
};

void put16(std::string& out, uint32_t value) {
    out += static_cast<char>(value >> 8 & 0xFF);
    out += static_cast<char>(value & 0xFF);
}

// High half first: 0x12345678 becomes 12 34 56 78.
void put32(std::string& out, uint32_t value) {
    put16(out, value >> 16);
    put16(out, value & 0xFFFF);
}

/// Reading a structured block's Unicode form back into its internal form.
class FormReader {
public:
    explicit FormReader(std::string_view form) : reader_(form), size_(form.size()) {}

    // Appends to out, and only once all bytes are there, so a failed call adds nothing.
    bool copy(size_t count, std::string& out) {
        std::string part;
        if (!reader_.bytes(count, part)) return false;
        out += part;
        return true;
    }
    // Replaces the 16-bit length in front of a text by a NUL behind it: 00 02 61 62 becomes 61 62
    // 00.
    bool text(std::string& out) {
        uint32_t length = 0;
        std::string part;
        if (!reader_.u16(length) || !reader_.bytes(length, part)) return false;
        out += part;
        out += '\0';
        return true;
    }
    bool at_end() const { return reader_.position() >= size_; }

private:
    Reader reader_;
    size_t size_;
};

// The head of 8 bytes is copied unchanged and then read from the copy: the version is its fourth
// byte, the entry count its last four. Each entry is a fixed part, a text and another fixed part,
// and the sizes of the fixed parts depend on the version.
std::optional<std::string> menu_data_of(std::string_view form) {
    FormReader reader(form);
    std::string block;
    if (!reader.copy(8, block)) return std::nullopt;
    const uint32_t version = static_cast<unsigned char>(block[3]);
    uint32_t count = 0;
    for (int i = 4; i < 8; ++i) count = count << 8 | static_cast<unsigned char>(block[i]);
    // Around its text an entry has 8 and 4 bytes in version 1, 3 and 1 in version 2, and 3 and 5
    // in the others.
    const size_t head = version == 1 ? 8 : 3;
    const size_t tail = version == 1 ? 4 : version == 2 ? 1 : 5;
    // Stops at the announced count or at the end of the form, whichever comes first. An entry that
    // breaks off in the middle makes the whole block malformed.
    for (uint32_t entry = 0; entry < count && !reader.at_end(); ++entry) {
        if (!reader.copy(head, block) || !reader.text(block) || !reader.copy(tail, block)) return std::nullopt;
    }
    return block;
}

std::optional<std::string> command_strings_of(std::string_view form) {
    FormReader reader(form);
    std::string block;
    if (!reader.copy(8, block)) return std::nullopt;
    uint32_t count = 0;
    for (int i = 4; i < 8; ++i) count = count << 8 | static_cast<unsigned char>(block[i]);
    for (uint32_t entry = 0; entry < count && !reader.at_end(); ++entry) {
        // An entry is 4 fixed bytes and two texts; there is no version to look at here.
        if (!reader.copy(4, block) || !reader.text(block) || !reader.text(block)) return std::nullopt;
    }
    return block;
}

std::optional<std::string> tree_data_of(std::string_view form) {
    FormReader reader(form);
    std::string block;
    if (!reader.copy(12, block)) return std::nullopt;
    // Reads a word from the copied head, so at may be 0, 4 or 8.
    const auto word = [&](int at) {
        uint32_t value = 0;
        for (int i = at; i < at + 4; ++i) value = value << 8 | static_cast<unsigned char>(block[i]);
        return value;
    };
    const uint32_t version = word(0), records = word(4), entries = word(8);
    // The limit is checked before the multiplication, which is done in 32 bits: 16777216 records
    // of 22 bytes are 369098752 and still fit, a larger count might wrap to a small size. The
    // records hold no texts and are copied as one piece.
    if (records > kLargestBlock || !reader.copy(records * (version == 1 ? 18 : 22), block)) return std::nullopt;
    for (uint32_t entry = 0; entry < entries && !reader.at_end(); ++entry) {
        // An entry is one byte, its text and six more bytes.
        if (!reader.copy(1, block) || !reader.text(block) || !reader.copy(6, block)) return std::nullopt;
    }
    return block;
}

// Splits at the NULs. A NUL ends a text and does not begin another, so "a", NUL, "b", NUL gives
// two texts and two NULs in a row give an empty one. A last piece without a NUL counts as a text
// too.
std::vector<std::string> texts_of_block(std::string_view block) {
    std::vector<std::string> texts;
    while (!block.empty()) {
        const size_t end = block.find('\0');
        texts.emplace_back(block.substr(0, end));
        block.remove_prefix(end == block.npos ? block.size() : end + 1);
    }
    return texts;
}

// Two attributes are UTF-16 in whatever message they come; the general data attribute is so just
// in a print request, which is why the message's type and class are needed.
bool travels_as_utf16(int id, int message_type, int message_class) {
    if (id == kFieldData || id == kFunctionCallVoid) return true;
    return id == kDataAttribute && message_type == kPrintPrimitive && message_class == kRequest;
}

/// Reads one attribute; false with `fault` empty while incomplete.
bool read_attribute(Reader& reader, TextMode mode, const Message& message, Attribute& attribute, std::string& fault) {
    uint32_t id = 0;
    if (!reader.u16(id)) return false;
    attribute.id = static_cast<int>(id);
    const AttributeInfo* const info = attribute_info(attribute.id);
    if (!info) {
        // The id alone tells the data type and thereby the length, so nothing behind an unknown id
        // can be read.
        fault = "attribute of unknown id " + std::to_string(id);
        return false;
    }
    Value& value = attribute.value;
    value.type = info->type;
    uint32_t count = 0;
    switch (info->type) {
        case DataType::kInt:
        case DataType::kLong:
            if (!reader.u32(count)) return false;
            // The word is read unsigned and turned signed here: FF FF FF FE becomes -2.
            value.number = static_cast<int32_t>(count);
            return true;
        case DataType::kString:
            if (mode == TextMode::kPlain) return reader.text(value.bytes);
            // The length counts bytes, not characters.
            return reader.u16(count) && reader.bytes(count, value.bytes);
        case DataType::kShorts:
        case DataType::kLongs:
        case DataType::kPoints: {
            if (!reader.u32(count)) return false;
            // Refused from the count alone. Otherwise an absurd count would look like an
            // incomplete message, and the caller would go on collecting input for it.
            if (count > kLargestBlock) {
                fault = "an array of " + std::to_string(count) + " elements";
                return false;
            }
            for (uint32_t i = 0; i < count; ++i) {
                uint32_t element = 0;
                if (!(info->type == DataType::kShorts ? reader.u16(element) : reader.u32(element))) return false;
                // The detour through int16_t extends the sign: the element FF FF becomes -1 and
                // not 65535.
                value.numbers.push_back(info->type == DataType::kShorts ? static_cast<int16_t>(element)
                                                                        : static_cast<int32_t>(element));
            }
            return true;
        }
        case DataType::kData: {
            if (!reader.u32(count)) return false;
            if (count > kLargestBlock) {
                fault = "a data block of " + std::to_string(count) + " bytes";
                return false;
            }
            std::string block;
            if (!reader.bytes(count, block)) return false;
            value.is_string_array = is_string_array(attribute.id);
            if (mode == TextMode::kPlain) {
                value.bytes = block;
                // The block is kept as it came and split in addition, so bytes and texts describe
                // the same list.
                if (value.is_string_array) value.texts = texts_of_block(block);
                return true;
            }
            // Starts as the block itself, so an attribute without a special form passes through
            // unchanged. The branches below replace it, with nothing if the form is malformed.
            std::optional<std::string> internal = block;
            if (value.is_string_array) {
                FormReader form(block);
                std::string number;
                internal = std::nullopt;
                if (form.copy(2, number)) {
                    // A 16-bit number of texts comes first, then each text with its own length: 00
                    // 02 00 01 61 00 01 62 holds "a" and "b" and is joined to 61 00 62 00.
                    const uint32_t texts =
                        static_cast<unsigned char>(number[0]) << 8 | static_cast<unsigned char>(number[1]);
                    std::string joined;
                    uint32_t read = 0;
                    while (read < texts && form.text(joined)) ++read;
                    // The number of texts must use up the block exactly; too few texts and bytes
                    // left over are both malformed.
                    if (read == texts && form.at_end()) internal = joined;
                }
                if (internal) value.texts = texts_of_block(*internal);
            } else if (travels_as_utf16(attribute.id, message.type, message.message_class)) {
                internal = utf16_to_utf8(block);
            } else if (attribute.id == kMenuData) {
                internal = menu_data_of(block);
            } else if (attribute.id == kCommandStrings) {
                internal = command_strings_of(block);
            } else if (attribute.id == kTreeData) {
                internal = tree_data_of(block);
            }
            // The block has arrived completely at this point, so a failure is a fault of its
            // contents and not a sign of missing bytes.
            if (!internal) {
                fault = "a malformed Unicode form of " + std::string(info->name);
                return false;
            }
            value.bytes = *internal;
            return true;
        }
        default:
            fault = "attribute " + std::string(info->name) + " of data type " +
                    std::to_string(static_cast<int>(info->type)) + ", which has no coding";
            return false;
    }
}

void escape_into(std::string& out, std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    out += '"';
    for (const char c : bytes) {
        // Compared as unsigned, so bytes from 0x80 up are not taken for control characters and
        // UTF-8 text is printed as it is. A tab becomes \x09, with two digits in every case, so
        // that unquote knows where the code ends.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte == 0x7F) {
            out += "\\x";
            out += kDigits[byte >> 4];
            out += kDigits[byte & 0xF];
        } else {
            out += c;
        }
    }
    out += '"';
}

/// A quoted text at the front of `text`, which is advanced past it.
std::optional<std::string> unquote(std::string_view& text) {
    if (text.empty() || text.front() != '"') return std::nullopt;
    std::string value;
    for (size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            // The view is moved just when the closing quote is found; on failure the caller's text
            // is unchanged.
            text.remove_prefix(i + 1);
            return value;
        }
        if (c != '\\') {
            value += c;
            continue;
        }
        // A backslash as the last character has nothing to escape.
        if (++i == text.size()) return std::nullopt;
        switch (text[i]) {
            case 'n': value += '\n'; break;
            case 't': value += '\t'; break;
            case '0': value += '\0'; break;
            case 'x': {
                unsigned byte = 0;
                // Two characters must follow the x and both must be hex digits: from_chars has to
                // stop exactly behind the second, so \x4G is refused.
                if (i + 2 >= text.size() ||
                    std::from_chars(text.data() + i + 1, text.data() + i + 3, byte, 16).ptr != text.data() + i + 3) {
                    return std::nullopt;
                }
                value += static_cast<char>(byte);
                // Skips the two digits; the loop itself steps over the last character.
                i += 2;
                break;
            }
            // Any other character stands for itself, which covers the escaped quote and the
            // escaped backslash.
            default: value += text[i];
        }
    }
    return std::nullopt;
}

std::optional<int64_t> integer_of(std::string_view text) {
    // Sign and prefix are taken off by hand because from_chars does not accept 0x. The sign comes
    // first, so -0x10 gives -16.
    const bool negative = text.starts_with('-');
    if (negative) text.remove_prefix(1);
    int base = 10;
    if (text.starts_with("0x")) {
        base = 16;
        text.remove_prefix(2);
    }
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // The whole text must be a number: 12a is refused, and so is a lone minus.
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return negative ? -value : value;
}

/// [a,b,...] of numbers or of quoted texts.
std::optional<std::vector<std::string>> list_of(std::string_view text, bool quoted) {
    if (!text.starts_with('[') || !text.ends_with(']')) return std::nullopt;
    text = text.substr(1, text.size() - 2);
    std::vector<std::string> items;
    while (!text.empty()) {
        if (quoted) {
            // unquote finds the end of the item, so a comma inside the quotes does not split it.
            std::optional<std::string> item = unquote(text);
            if (!item) return std::nullopt;
            items.push_back(std::move(*item));
        } else {
            const size_t comma = text.find(',');
            items.emplace_back(text.substr(0, comma));
            // Leaves the comma in place, so that both kinds of item are followed by the same check
            // for a separator.
            text.remove_prefix(comma == text.npos ? text.size() : comma);
        }
        if (text.empty()) break;
        if (text.front() != ',') return std::nullopt;
        text.remove_prefix(1);
    }
    return items;
}

// The counterpart of read_attribute: it writes the id and then the value in the layout that the
// mode asks for.
void write_attribute(std::string& out, const Attribute& attribute, TextMode mode) {
    const Value& value = attribute.value;
    put16(out, static_cast<uint32_t>(attribute.id));
    switch (value.type) {
        case DataType::kInt:
        case DataType::kLong: put32(out, static_cast<uint32_t>(value.number)); return;
        case DataType::kString:
            // The length goes in front in Unicode mode, the NUL behind in plain mode; a text never
            // has both.
            if (mode == TextMode::kUnicode) put16(out, static_cast<uint32_t>(value.bytes.size()));
            out += value.bytes;
            if (mode == TextMode::kPlain) out += '\0';
            return;
        case DataType::kShorts:
        case DataType::kLongs:
        case DataType::kPoints:
            put32(out, static_cast<uint32_t>(value.numbers.size()));
            for (const int32_t element : value.numbers) {
                if (value.type == DataType::kShorts) {
                    put16(out, static_cast<uint32_t>(element) & 0xFFFF);
                } else {
                    put32(out, static_cast<uint32_t>(element));
                }
            }
            return;
        case DataType::kData: {
            std::string block;
            if (value.is_string_array && mode == TextMode::kUnicode) {
                // Built from the separate texts, not from the joined bytes, so texts must be
                // filled for a string array. The number of texts and each length take 16 bits.
                put16(block, static_cast<uint32_t>(value.texts.size()));
                for (const std::string& text : value.texts) {
                    put16(block, static_cast<uint32_t>(text.size()));
                    block += text;
                }
            } else if (value.is_string_array) {
                for (const std::string& text : value.texts) block.append(text).push_back('\0');
            } else if (mode == TextMode::kUnicode &&
                       (attribute.id == kFieldData || attribute.id == kFunctionCallVoid)) {
                block = utf8_to_utf16(value.bytes);
            } else {
                block = value.bytes;
            }
            // The size is that of the converted block: two ASCII characters sent as UTF-16 count
            // as 4 bytes.
            put32(out, static_cast<uint32_t>(block.size()));
            out += block;
            return;
        }
        default: return;
    }
}

}  // namespace

bool is_string_array(int id) {
    return std::find(std::begin(kStringArrays), std::end(kStringArrays), id) != std::end(kStringArrays);
}

std::string format_value(const Value& value) {
    std::string out;
    switch (value.type) {
        case DataType::kInt:
        case DataType::kLong: return std::to_string(value.number);
        case DataType::kString: escape_into(out, value.bytes); return out;
        case DataType::kData:
            if (!value.is_string_array) {
                escape_into(out, value.bytes);
                return out;
            }
            // A string array is printed from its texts, giving ["a","b"], where the NULs of the
            // joined block would otherwise show as \x00.
            out += '[';
            for (size_t i = 0; i < value.texts.size(); ++i) {
                if (i > 0) out += ',';
                escape_into(out, value.texts[i]);
            }
            return out + ']';
        case DataType::kShorts:
        case DataType::kLongs:
        case DataType::kPoints:
            out += '[';
            for (size_t i = 0; i < value.numbers.size(); ++i) {
                if (i > 0) out += ',';
                out += std::to_string(value.numbers[i]);
            }
            return out + ']';
        default: return "?";
    }
}

std::string format_message(const Message& message) {
    std::string out = message_name(message.type);
    out += " process=" + std::to_string(message.process) + " object=" + std::to_string(message.object);
    for (const Attribute& attribute : message.attributes) {
        const AttributeInfo* const info = attribute_info(attribute.id);
        out += ' ';
        // An id without a known name is printed as its number.
        out += info ? std::string(info->name) : std::to_string(attribute.id);
        out += '=';
        out += format_value(attribute.value);
    }
    return out;
}

// Reads the notation that format_value writes. The id decides which notation is expected, and an
// unknown id or anything left over after the value gives no result.
std::optional<Value> parse_value(int id, std::string_view text) {
    const AttributeInfo* const info = attribute_info(id);
    if (!info) return std::nullopt;
    Value value;
    value.type = info->type;
    switch (info->type) {
        case DataType::kInt:
        case DataType::kLong: {
            const std::optional<int64_t> number = integer_of(text);
            if (!number) return std::nullopt;
            // Keeps the low 32 bits, so 0xFFFFFFFF and -1 give the same value.
            value.number = static_cast<int32_t>(static_cast<uint32_t>(*number));
            return value;
        }
        case DataType::kString: {
            std::optional<std::string> bytes = unquote(text);
            // unquote has moved text past the closing quote, so whatever is left stands behind the
            // value.
            if (!bytes || !text.empty()) return std::nullopt;
            value.bytes = std::move(*bytes);
            return value;
        }
        case DataType::kData: {
            value.is_string_array = is_string_array(id);
            if (value.is_string_array) {
                std::optional<std::vector<std::string>> texts = list_of(text, true);
                if (!texts) return std::nullopt;
                value.texts = std::move(*texts);
                // Fills the joined block as well, each text with its NUL, as a decoded value has
                // it.
                for (const std::string& item : value.texts) value.bytes.append(item).push_back('\0');
                return value;
            }
            std::optional<std::string> bytes = unquote(text);
            if (!bytes || !text.empty()) return std::nullopt;
            value.bytes = std::move(*bytes);
            return value;
        }
        case DataType::kShorts:
        case DataType::kLongs:
        case DataType::kPoints: {
            const std::optional<std::vector<std::string>> items = list_of(text, false);
            if (!items) return std::nullopt;
            for (const std::string& item : *items) {
                const std::optional<int64_t> number = integer_of(item);
                if (!number) return std::nullopt;
                // Elements of a short array are kept at 32 bits here; write_attribute cuts them to
                // 16, so 65535 goes out as FF FF.
                value.numbers.push_back(static_cast<int32_t>(static_cast<uint32_t>(*number)));
            }
            return value;
        }
        default: return std::nullopt;
    }
}

// Takes one message from the front of input and says in size how many bytes it used. Nothing is
// kept between calls, so after an incomplete message the caller passes the same bytes again with
// more behind them. fault must be empty beforehand, because it is set on a fault and never
// cleared. The decoded message holds copies and does not depend on input.
std::optional<Decoded> decode_message(std::string_view input, TextMode mode, std::string& fault) {
    if (input.size() < 2) return std::nullopt;
    if (!input.starts_with(std::string_view(kMarker, 2))) {
        fault = "bytes outside a message";
        return std::nullopt;
    }
    // The reader starts behind the marker, which is why 2 is added to its position at the end.
    Reader reader(input.substr(2));
    Decoded decoded;
    Message& message = decoded.message;
    uint32_t word = 0;
    if (!reader.u16(word)) return std::nullopt;
    message.message_class = static_cast<int>(word);
    switch (message.message_class) {
        // The class is the whole message.
        case kSynchronize: break;
        case kSignal:
            if (!reader.u16(word)) return std::nullopt;
            message.type = static_cast<int>(word);
            // A signal has no process and object; its two values are stored in these fields.
            if (!reader.u32(message.process) || !reader.u32(message.object)) return std::nullopt;
            break;
        case kFatalError:
            // Unlike the other classes with a process, this one has no type in front of it.
            if (!reader.u32(message.process) || !reader.u32(message.object)) return std::nullopt;
            break;
        case kRequest:
        case kReply:
        case kRequestError:
        case kDllCall:
        case kExtendedEvent: {
            uint32_t count = 0;
            if (!reader.u16(word) || !reader.u32(message.process) || !reader.u32(message.object) ||
                !reader.u32(count)) {
                return std::nullopt;
            }
            message.type = static_cast<int>(word);
            // The count has been read as part of the header, but no attributes are read after an
            // error answer.
            if (message.message_class == kRequestError) break;
            // Checked before the reserve and the loop, so a wild count costs neither memory nor
            // waiting.
            if (count > 32) {
                fault = "a message of " + std::to_string(count) + " attributes";
                return std::nullopt;
            }
            message.attributes.reserve(count);
            for (uint32_t i = 0; i < count; ++i) {
                Attribute attribute;
                // False covers both cases; the caller tells them apart by fault, which stays empty
                // if bytes are still to come.
                if (!read_attribute(reader, mode, message, attribute, fault)) return std::nullopt;
                message.attributes.push_back(std::move(attribute));
            }
            break;
        }
        default: fault = "a message of class " + std::to_string(word); return std::nullopt;
    }
    decoded.size = 2 + reader.position();
    return decoded;
}

// Writes the header with type, process, object and count, so it suits the classes that carry
// attributes and the error answer. Signals, fatal errors, synchronisation and events have shorter
// or other layouts and their own functions.
std::string encode_message(const Message& message, TextMode mode) {
    constexpr size_t kUsualSize = 256;
    std::string out(kMarker, 2);
    out.reserve(kUsualSize);
    put16(out, static_cast<uint32_t>(message.message_class));
    put16(out, static_cast<uint32_t>(message.type));
    put32(out, message.process);
    put32(out, message.object);
    if (message.message_class == kRequestError) {
        // An error answer announces 0 attributes even if the message holds some.
        put32(out, 0);
        return out;
    }
    put32(out, static_cast<uint32_t>(message.attributes.size()));
    for (const Attribute& attribute : message.attributes) write_attribute(out, attribute, mode);
    return out;
}

// Kind 5 with the values 0 and 1 gives the marker, the class, 00 05, 00 00 00 00 and 00 00 00 01,
// 14 bytes in all.
std::string encode_signal(int kind, uint32_t first, uint32_t second) {
    std::string out(kMarker, 2);
    put16(out, kSignal);
    put16(out, static_cast<uint32_t>(kind));
    put32(out, first);
    put32(out, second);
    return out;
}

std::string encode_fatal_error(uint32_t process, uint32_t object) {
    std::string out(kMarker, 2);
    put16(out, kFatalError);
    put32(out, process);
    put32(out, object);
    return out;
}

std::string encode_synchronize() {
    std::string out(kMarker, 2);
    put16(out, kSynchronize);
    return out;
}

size_t event_value_count(int kind) {
    const std::string_view layout = event_layout(kind);
    // One more than the layout, for the object in front of it: kind 4 takes 3 values and kind 8
    // takes 1. An unknown kind takes none.
    return layout == "-" ? 0 : layout.size() + 1;
}

std::optional<std::string> encode_event(int kind, uint32_t process, const std::vector<int64_t>& values) {
    // The check makes the indexing below valid: a known kind has at least values[0].
    if (values.size() != event_value_count(kind)) return std::nullopt;
    std::string out(kMarker, 2);
    put16(out, kEvent);
    put16(out, static_cast<uint32_t>(kind));
    put32(out, process);
    const std::string_view layout = event_layout(kind);
    // An unknown kind ends after the process, without an object, so that a receiver can be given a
    // kind it does not know.
    if (layout == "-") return out;
    put32(out, static_cast<uint32_t>(values[0]));
    for (size_t i = 0; i < layout.size(); ++i) {
        const auto word = static_cast<uint32_t>(values[i + 1]);
        // Kind 4 with the values 2, 0x61 and 0 ends in 00 00 00 02, 00 00 00 61 and 00 00.
        layout[i] == 'L' ? put32(out, word) : put16(out, word & 0xFFFF);
    }
    return out;
}

// The high byte of each unit comes first. An odd number of bytes or a surrogate without its
// partner gives no result.
std::optional<std::string> utf16_to_utf8(std::string_view utf16) {
    if (utf16.size() % 2 != 0) return std::nullopt;
    std::string out;
    const auto unit = [&](size_t at) {
        return static_cast<uint32_t>(static_cast<unsigned char>(utf16[at]) << 8 |
                                     static_cast<unsigned char>(utf16[at + 1]));
    };
    for (size_t i = 0; i < utf16.size(); i += 2) {
        uint32_t code = unit(i);
        if (code >= 0xD800 && code < 0xDC00) {
            if (i + 2 >= utf16.size()) return std::nullopt;
            const uint32_t low = unit(i + 2);
            if (low < 0xDC00 || low >= 0xE000) return std::nullopt;
            // Each half supplies 10 bits above 0x10000: D83D and DE00 give 0x10000 + 0xF400 +
            // 0x200, which is 0x1F600.
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            // The low half is used up here; the loop steps over the high one.
            i += 2;
        } else if (code >= 0xDC00 && code < 0xE000) {
            return std::nullopt;
        }
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            // The first byte holds the top bits and each following byte six more: 0xE9 becomes C3
            // A9.
            out += static_cast<char>(0xC0 | code >> 6);
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | code >> 12);
            out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | code >> 18);
            out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

// Expects well-formed UTF-8 and takes the length of a sequence from its first byte alone.
std::string utf8_to_utf16(std::string_view utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
        // The mask keeps the bits of the first byte that belong to the character: 0x1F, 0x0F or
        // 0x07 for one, two or three bytes to follow.
        uint32_t code = extra == 0 ? lead : lead & (0x3F >> extra);
        // The second condition keeps a sequence cut off by the end of the text from being read
        // past that end.
        for (int k = 1; k <= extra && i + k < utf8.size(); ++k) code = code << 6 | (utf8[i + k] & 0x3F);
        i += extra + 1;
        if (code >= 0x10000) {
            // Beyond 16 bits a pair is needed: 0x1F600 less 0x10000 is 0xF600, whose upper bits
            // 0x3D give D83D and whose lower ten, 0x200, give DE00.
            code -= 0x10000;
            put16(out, 0xD800 + (code >> 10));
            put16(out, 0xDC00 + (code & 0x3FF));
        } else {
            put16(out, code);
        }
    }
    return out;
}

}  // namespace dspeer
