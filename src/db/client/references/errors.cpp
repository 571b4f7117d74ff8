/*
 * Turns a failed reference check into a message and the failure that its caller returns. A caller
 * passes a code and a subject to c_ref_error, which words them with message_of, keeps the text in
 * the cursor's reference state, adds it to the command's error text and traces it. The tracer
 * stays silent unless debugging asks for references.
 */
#include "db/client/references/errors.h"

#include <cstdarg>
#include <cstdio>

#include "db/client/client.h"
#include "db/client/row_printing.h"
#include "db/common/debug.h"
#include "env/users/user_record.h"

namespace tarv {
namespace {

/// The bit of debug_level that -dbgrefer sets.
constexpr uint32_t kTraceReferences = 0x100;
/// Of the subject, and of the key that follows a missing parent.
constexpr size_t kMaxReferenceText = 4096;

std::string message_of(int32_t error, const std::string& subject) {
    switch (error) {
        case E_QDM_REFERENCE: return "Unmappable error for reference " + subject;
        case E_QDM_REF_UNDEFINED: return "Undefined reference for column " + subject;
        case E_QDM_REF_EXISTS: return "There are still references for this table (" + subject + ')';
        case E_QDM_REF_MISSING: return "Reference does not exist: " + subject;
        case E_QDM_REF_NO_TABLE: return "Parent table not found for reference " + subject;
        case E_QDM_REF_NO_COUNTER: return "No reference counter(s) in table " + subject;
        case E_QDM_REF_COUNTER: return "Error in update reference counter " + subject;
        // Other codes, such as that of a locked row, get the bare subject.
        default: return subject;
    }
}

}  // namespace

void trace_reference(const char* format, ...) {
    // Either switch is enough, the debug category or the user's own bit.
    if (!qdm_debugging(kQdmDebugReferences) && (user_record().debug_level & kTraceReferences) == 0) return;
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
}

DbFailure c_ref_error(dbc_cursor& cursor, int32_t error, const std::string& subject, ConstRow row) {
    std::string& text = cursor.state->references.error_text;
    text = message_of(error, subject.substr(0, kMaxReferenceText));
    if (error == E_QDM_REF_MISSING && !row.empty()) {
        text +=
            "\nThe primary key is: _index1={" + c_format_key(cursor.table(), row).substr(0, kMaxReferenceText) + '}';
    }
    // The text holds key values from rows, so it goes through "%s": a percent sign in it must not
    // be read as a format.
    c_error_text_add(false, "%s", text.c_str());
    // Comes after the wording, so the text is that of E_QDM_LOCKED, while the trace and the result
    // carry the new code.
    if (error == E_QDM_LOCKED) error = E_QDM_REF_LOCKED;
    trace_reference("Cursor %s (error %d): >>%s<<\n", cursor.table().name.c_str(), error, text.c_str());
    return DbFailure{error};
}

std::string reference_name(const qpd_ref_from& reference) {
    return reference.from.str() + "->" + reference.to.str();
}

}  // namespace tarv
