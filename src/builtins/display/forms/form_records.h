// The packed form, field and menu records of form and menu files, and the descriptor tables that unpack them.
// A packed record is a sequence of values in table order; a descriptor says how each is stored, whether it is in the
// packed record at all, and which predefined variable shows it to a 4GL program.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "util/bytes.h"

namespace tarv::builtins {

/// How a field is kept in memory and, where flagged present, how it is packed.
enum class PackedType : uint8_t {
    kTextPointer = 1,  // NUL-terminated text
    kInlineText = 2,   // NUL-terminated text
    kCharacter = 3,    // one byte
    kByte = 4,         // one unsigned byte
    kShort = 5,        // two bytes, big-endian
    kDouble = 6,       // decimal text
    kLongText = 7,     // 32-bit number as decimal text
    kByteText = 8,     // one byte as decimal text
    kLong = 9,         // four bytes, big-endian
};

enum FieldFlag : uint16_t {
    kTypeBits = 0x1f,
    kSkipText = 0x20,   // the packed record holds a text here that is skipped
    kReadBack = 0x40,   // the field is read back from its predefined variable
    kPublished = 0x80,  // the field is published to its predefined variable
    kPacked = 0x100,    // the field is present in the packed record
    kFieldMark1 = 0x200,
    kFieldMark2 = 0x400,
};

struct FieldDescriptor {
    PackedType type;
    uint16_t flags;             // without the type bits
    std::string_view variable;  // the predefined variable, or empty
    std::string_view key;       // the variable, or the name of a field that none shows; empty when unnamed
};

/// The descriptor tables, named by their layout and field count.
enum class RecordLayout {
    kMenuEntry,
    kFormHeader16,
    kFormHeader18,
    kShortFormHeader,
    kSecondShortFormHeader,
    kField55,
    kField58,
    kField78,
    kField78Block,
    kField80,
    kField80Block,
};

std::span<const FieldDescriptor> record_table(RecordLayout layout);

/// The key of a field record's format expression, whose value attr.format.addition$ shows.
constexpr std::string_view kFormatExpression = "attr.format.expression";

/// A field's value in memory: types 1 to 3 as text (3 as one character), 6 as a double, the others as a number.
/// A field that was never set holds `std::monostate`.
using FieldValue = std::variant<std::monostate, std::string, int32_t, double>;

/// One unpacked record: a value for each descriptor of its table.
struct UnpackedRecord {
    RecordLayout layout;
    std::vector<FieldValue> values;

    explicit UnpackedRecord(RecordLayout layout);
    /// The value of the field that `key` names (its variable, or its name where no variable shows it), or none when
    /// the table has no such field.
    const FieldValue* find(std::string_view key) const;
    FieldValue* find(std::string_view key);
};

/// Where the texts of menu entries are kept while a menu is read: a fixed area that texts of several records fill in
/// turn, each with its NUL. A text that does not fit fails the record.
class TextArea {
public:
    explicit TextArea(size_t capacity) : capacity_(capacity) {}
    bool take(std::string_view text);
    size_t used() const { return used_; }
    size_t capacity() const { return capacity_; }

private:
    size_t capacity_;
    size_t used_ = 0;
};

/// Fills `record` from the packed data. Fields that are not packed keep their values, except that texts that are not
/// packed become empty. False when the packed data ends inside a field, or a text overflows `area`; `record` is then
/// not to be used.
bool frm_record_unpack(UnpackedRecord& record, ByteReader& packed, TextArea* area = nullptr);
/// The same with a table of the caller's; `values` has an element for each descriptor.
bool frm_record_unpack(std::span<const FieldDescriptor> table, std::span<FieldValue> values, ByteReader& packed,
                       TextArea* area = nullptr);

/// A field record of the 78- or 80-field layout with, when the record names no domain and `extra` is given, the
/// optional block that `extra` holds next as a 16-bit length and that many bytes; `extra` then steps past it.
bool frm_unpack_field_with_block(UnpackedRecord& record, UnpackedRecord& block, ByteReader& packed, ByteReader* extra);

/// The trace names of `form.control`, which the runtime asks for the name of the running built-in. Asked with -1
/// they are "form.control"; with 1 the name built last; otherwise "form.control", "." and the name of the call's
/// sub-command (its first argument), blank-padded to 18 characters, when that is 1 to 41, else "form.control" alone.
class FormControlTraceNames {
public:
    static constexpr int32_t kBareName = -1;
    static constexpr int32_t kLastName = 1;

    const std::string& name(int32_t request, int32_t subcommand);

private:
    std::string last_ = "form.control";
};

/// The name of a `form.control` sub-command 1 to 41 ("?(13)" for the unnamed ones), or empty.
std::string form_control_subcommand_name(int32_t subcommand);

}  // namespace tarv::builtins
