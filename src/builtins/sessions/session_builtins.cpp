#include "builtins/sessions/session_builtins.h"

#include <algorithm>
#include <optional>

#include "builtins/display/forms/form_set.h"
#include "builtins/permissions/session_record.h"

// What the session record says of the calling process. Entries count from 1.

namespace tarv::builtins {
namespace {

constexpr size_t kNumberLength = 2;
constexpr size_t kKeyLength = 2 * kNumberLength;
constexpr size_t kSubjectLength = 14;
constexpr size_t kTextFieldName = 17;
constexpr size_t kTextFieldLength = kTextFieldName + 1;
constexpr size_t kMaxObjectName = 255;

const SessionRecord& record_of(BuiltinCall& call) {
    return call.process().extension<SessionRecord>();
}

int32_t entry_count(std::string_view list, size_t entry_length) {
    return static_cast<int32_t>(list.size() / entry_length);
}

std::optional<std::string_view> entry_of(std::string_view list, size_t entry_length, int32_t number) {
    if (number < 1 || number > entry_count(list, entry_length)) return std::nullopt;
    return list.substr((number - 1) * entry_length, entry_length);
}

BuiltinResult info(BuiltinCall& call) {
    const SessionRecord& record = record_of(call);
    const std::string_view kind = record.kind;
    call.put_string(0, 't' + call.process().main_table);
    call.put_long(1, record.numbers.front());
    call.put_long(2, entry_count(record.keys, kKeyLength));
    call.put_long(3, static_cast<int32_t>(form_set(call.process()).size()));
    call.put_long(4, entry_count(record.text_fields, kTextFieldLength));
    if (call.has_arg(5)) call.put_long(5, 1 + static_cast<int32_t>(std::ranges::count(record.program_object, ':')));
    if (call.has_arg(6)) call.put_long(6, kind.starts_with('1'));
    if (call.has_arg(7)) call.put_string(7, kind.substr(0, 1));
    if (call.has_arg(8)) call.put_long(8, kind.size() > 1 ? kind[1] - '0' : 0);
    return call.return_bool(true);
}

/// The entries of the group that the first two arguments name. Groups begin with their number, and end at a '+'.
std::optional<std::string_view> subject_group_arg(BuiltinCall& call) {
    const int32_t number = call.long_arg(1);
    for (const std::string_view group : split(record_of(call).subjects[call.long_arg(0) == 1 ? 0 : 1], '+')) {
        if (group.size() >= kNumberLength && leading_long(group.substr(0, kNumberLength)) == number) {
            return group.substr(kNumberLength);
        }
    }
    return std::nullopt;
}

/// A group's length is counted from its first digit, so that its last entry may be short by up to two characters.
int32_t subject_count(std::string_view entries) {
    return static_cast<int32_t>((kNumberLength + entries.size()) / kSubjectLength);
}

BuiltinResult subject_info(BuiltinCall& call) {
    const std::optional<std::string_view> group = subject_group_arg(call);
    if (group) call.put_long(2, subject_count(*group));
    return call.return_bool(group.has_value());
}

BuiltinResult subject(BuiltinCall& call) {
    const std::string_view group = subject_group_arg(call).value_or("");
    const int32_t number = call.long_arg(2);
    if (number < 1 || number > subject_count(group)) return call.return_bool(false);
    call.put_string(3, without_trailing_blanks(group.substr((number - 1) * kSubjectLength, kSubjectLength)));
    return call.return_bool(true);
}

BuiltinResult key(BuiltinCall& call) {
    const auto entry = entry_of(record_of(call).keys, kKeyLength, call.long_arg(0));
    if (!entry) return call.return_bool(false);
    call.put_long(1, leading_long(entry->substr(0, kNumberLength)));
    if (call.has_arg(2)) call.put_long(2, leading_long(entry->substr(kNumberLength)));
    return call.return_bool(true);
}

/// From the process's form set, in which a form gets its description when it is read.
BuiltinResult form(BuiltinCall& call) {
    const std::span<const LoadedForm> forms = form_set(call.process());
    const int32_t number = call.long_arg(0);
    if (number < 1 || number > std::ssize(forms)) return call.return_bool(false);
    call.put_string(1, forms[number - 1].name);
    call.put_string(2, form_description(forms[number - 1]));
    return call.return_bool(true);
}

/// The first is the session's own object.
BuiltinResult library(BuiltinCall& call) {
    const std::vector<std::string_view> objects = split(record_of(call).program_object, ':');
    const int32_t number = call.long_arg(0);
    if (number < 1 || number > std::ssize(objects)) return call.return_bool(false);
    call.put_string(1, without_trailing_blanks(objects[number - 1].substr(0, kMaxObjectName)));
    return call.return_bool(true);
}

BuiltinResult text_field(BuiltinCall& call) {
    const auto entry = entry_of(record_of(call).text_fields, kTextFieldLength, call.long_arg(0));
    if (!entry) return call.return_bool(false);
    call.put_string(1, without_trailing_blanks(entry->substr(0, kTextFieldName)));
    call.put_long(2, entry->back() - '0');
    return call.return_bool(true);
}

BuiltinResult permission(BuiltinCall& call) {
    constexpr int32_t kEverything = 30;
    return call.return_long(kEverything);
}

constexpr builtin_entry kSessionBuiltins[] = {
    {"rdi.session.info", info,
     "[long] (ref string maintable(), ref long number, ref long keys, ref long forms, ref long textfields, "
     "[ref long libraries, ref long flag, ref string kind(), ref long digit])",
     "Describes the current session: its main table, number, and the counts of its keys, forms, text fields and "
     "libraries, its flag, character and digit; 1."},
    {"rdi.session.subject.info", subject_info, "[long] (long list, long group, ref long count)",
     "rdi.session.subject.info(list, group, count) puts the number of the session's subjects of the list and group "
     "into count."},
    {"rdi.session.subject", subject, "[long] (long list, long group, long number, ref string subject())",
     "rdi.session.subject(list, group, number, subject) puts the session's subject with the number (from 1) into the "
     "text; 1, or 0."},
    {"rdi.session.key", key, "[long] (long number, ref long first, [ref long second])",
     "Puts the two numbers of the session's key with the number into the variables."},
    {"rdi.session.form", form, "[long] (long number, ref string name(), ref string description())",
     "Puts the name and description of the session's form with the number into the variables."},
    {"rdi.session.dlls", library, "[long] (long number, ref string name())",
     "Puts the name of the session's library with the number into the variable."},
    {"rdi.session.textfield", text_field, "[long] (long number, ref string name(), ref long digit)",
     "Puts the name and digit of the session's text field with the number into the variables."},
    {"rdi.permission", permission, "long (const string name())", "30, the permission for everything."},
};

}  // namespace

BuiltinFamily session_builtins() {
    return {"sessions", kSessionBuiltins};
}

}  // namespace tarv::builtins
