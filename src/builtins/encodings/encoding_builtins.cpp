#include "builtins/encodings/encoding_builtins.h"

#include "util/base64.h"
#include "util/strings.h"
#include "util/uuid.h"
#include "vm/builtin.h"
#include "vm/values/assignment.h"
#include "vm/values/multi_language.h"

namespace tarv::builtins {
namespace {

template <size_t (*kCode)(std::string_view, std::span<char>)>
BuiltinResult recode(BuiltinCall& call) {
    mir_clean_dirty(call.arg(0));
    const std::string source(get_sval(call.arg(0)));
    const size_t length = kCode(source, call.buffer_arg(1));
    mlsym_propagate_write(call.arg(1));
    return call.return_long(static_cast<int32_t>(length));
}

BuiltinResult generate_uuid(BuiltinCall& call) {
    return call.return_string(new_uuid_text());
}

BuiltinResult format_uuid(BuiltinCall& call) {
    return call.return_string(uuid_text_of_field(call.string_arg(0)).value_or(""));
}

constexpr builtin_entry kEncodingBuiltins[] = {
    {"base64.encode", recode<base64_encode>, "[long] (void source, ref string destination())",
     "base64.encode(source, destination) puts the source's bytes in Base64 into the destination; the length of the "
     "encoding."},
    {"base64.decode", recode<base64_decode>, "[long] (const string source(), ref string destination())",
     "base64.decode(source, destination) puts the bytes of the Base64 text into the destination; their number."},
    {"uuid.generate$", generate_uuid, "string ()", "A new UUID in its compact form of 22 characters."},
    {"uuid.format$", format_uuid, "string (const string compact())",
     "The compact UUID in its usual form of 36 characters; empty when the text is not one."},
};

}  // namespace

std::optional<std::string> uuid_text_of_field(std::string_view field) {
    constexpr size_t kCompactLength = 22;
    field = without_trailing_blanks(up_to_nul(field));
    if (field.size() != kCompactLength) return std::nullopt;
    const std::optional<uuid_record> uuid = uuid_from_base64(padded(field, kCompactLength + 2, '='));
    return uuid ? std::optional(uuid_text(*uuid)) : std::nullopt;
}

BuiltinFamily encoding_builtins() {
    return {"encodings", kEncodingBuiltins};
}

}  // namespace tarv::builtins
