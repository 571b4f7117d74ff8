/*
 * Gathers the details of a failure in one pending message and writes them as a framed entry to the
 * program's log, with a copy to the driver's trace. Opening records the title, the place and the
 * current `dbs_errno`; printing appends text; flushing writes everything but keeps it. Internal
 * errors take the same path, and can stop before the flush so that the caller adds more.
 */
#include "driver/common/errors.h"

#include <cstdarg>

#include "driver/common/log.h"
#include "env/log/log.h"
#include "util/process_state.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

constexpr size_t kMaxMessageLength = 20479;
// The cast gives the constant the type of the characters searched, so the comparison also holds
// where char is signed.
constexpr char kWideCharacterLead = static_cast<char>(0x9B);

struct dbs_mesg_buffer {
    bool opened = false;
    std::string title;
    std::string text;
    std::source_location opened_at;
    // Kept beside the live `dbs_errno`, which may have changed by the time of the flush; the log
    // shows both.
    int32_t opening_errno = 0;
    uint32_t log_flags = 0;
};

/// Forgotten with the environment, so that a message never opened there is opened by its first text.
dbs_mesg_buffer& pending_message() {
    static dbs_mesg_buffer& message = forgettable(*new dbs_mesg_buffer);
    return message;
}

// A number without a name gives an empty text, so dbs_errno_text(215) is "215 " with the blank at
// the end.
const char* error_name(int32_t error) {
    switch (error) {
        case E_QDM_DUPLICATE: return "DUPL";
        case E_QDM_BAD_KEY: return "BADKEY";
        case E_QDM_NOT_EXCLUSIVE: return "NOTEXCL";
        case E_QDM_LOCKED: return "LOCKED";
        case E_QDM_KEY_EXISTS: return "KEXISTS";
        case E_QDM_END_OF_FILE: return "ENDFILE";
        case E_QDM_NO_RECORD: return "NOREC";
        case E_QDM_NO_CURRENT: return "NOCURR";
        case E_QDM_TABLE_LOCKED: return "FLOCKED";
        case E_QDM_ROW_CHANGED: return "ROW_CHANGED";
        case E_QDM_IN_TRANSACTION: return "TRANSACTION_IS_ON";
        case E_QDM_READ_ONLY: return "READ_ONLY";
        case E_QDM_NOT_LOCKED: return "NOT_LOCKED";
        case E_QDM_NO_TABLE: return "NO_TABLE";
        case E_QDM_TABLE_EXIST: return "TABLE_EXIST";
        case E_QDM_BAD_CURSOR: return "BAD_CURSOR";
        case E_QDM_DATABASE_OFF: return "DB_NOT_ON";
        default: return "";
    }
}

// One overload for each alternative of ErrorArgument; a new alternative needs its own here. Octal
// 8 shows as "010" and Hex 255 as "0xff".
struct ArgumentText {
    std::string operator()(Octal number) const { return formatted("0%o", number.value); }
    std::string operator()(int64_t number) const { return std::to_string(number); }
    std::string operator()(Hex number) const { return formatted("%#x", number.value); }
    std::string operator()(std::string_view text) const { return std::string(text); }
    std::string operator()(double number) const { return formatted("%f", number); }
    std::string operator()(Address address) const { return formatted("%p", address.value); }
    std::string operator()(char character) const { return {character}; }
};

/// The log takes at most kMaxLogText characters at a time, and the message holds more. A four-byte character stays
/// in one piece.
void write_in_pieces(std::string_view text) {
    constexpr size_t kMaxLogText = 16383;
    constexpr size_t kWideCharacterSize = 4;
    while (text.size() > kMaxLogText) {
        size_t end = kMaxLogText;
        const size_t lead = text.substr(0, end).find_last_of(kWideCharacterLead);
        // Moves the cut back to a lead byte whose character would be split. A lead at 16381 has
        // only 2 bytes before the limit, so the piece ends at 16381 and the character opens the
        // next one; a lead at 16379 has all 4 and stays.
        if (lead != std::string_view::npos && end - lead < kWideCharacterSize) end = lead;
        log_printf("%.*s", static_cast<int>(end), text.data());
        text.remove_prefix(end);
    }
    log_printf("%.*s", static_cast<int>(text.size()), text.data());
}

}  // namespace

std::string dbs_errno_text(int32_t error) {
    return formatted("%d %s", error, error_name(error));
}

int dbs_mesg_open(std::string_view title, std::source_location where) {
    return dbs_mesg_open_flags(title, 0, where);
}

int dbs_mesg_open_flags(std::string_view title, uint32_t log_flags, std::source_location where) {
    // Replaces whatever was pending: text that was not flushed before is dropped.
    pending_message() = {true, std::string(title), {}, where, dbs_errno, log_flags};
    return dbs_errno;
}

int dbs_mesg_printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = vformatted(format, args);
    va_end(args);

    dbs_mesg_buffer& message = pending_message();
    if (!message.opened) dbs_mesg_open("Message");
    // With 20000 characters held, 600 more would exceed 20479, so the 20000 are written first and
    // the 600 start again under the same title. The clear is needed because a flush keeps the
    // text.
    if (message.text.size() + text.size() > kMaxMessageLength) {
        dbs_mesg_flush();
        message.text.clear();
    }
    // A single text longer than the limit is cut to it, while the return value still gives its
    // full length.
    message.text.append(text, 0, kMaxMessageLength);
    return static_cast<int>(text.size());
}

// The text remains pending, so a second flush without a new opening writes it again, together with
// anything added since.
int dbs_mesg_flush(std::source_location where) {
    const dbs_mesg_buffer& message = pending_message();
    const char* file = message.opened_at.file_name();
    const int line = static_cast<int>(message.opened_at.line());
    log_mesg_start({message.title.c_str(), file, line}, message.log_flags);
    log_printf("\ndbs_errno = %d, ", message.opening_errno);
    log_printf("Error %d occurred: %s", dbs_errno, message.text.starts_with('\n') ? "" : "\n");
    write_in_pieces(message.text);
    log_printf("\nFlushed at %s : #%u.", where.file_name(), where.line());
    log_mesg_end();
    dbs_log_trace("\nFATAL %s:#%d :\n%s", file, line, message.text.c_str());
    return -1;
}

const char* dbs_mesg_kind_name(Condition condition) {
    constexpr const char* kNames[] = {"Illegal condition", "Unexpected condition", "Not implemented"};
    // Indexed by the enumerator's value, so the names must keep the order of Condition.
    return kNames[static_cast<int>(condition)];
}

int dbs_begin_internal_error(Condition condition, std::initializer_list<ErrorArgument> arguments,
                             std::source_location where) {
    // Set before the message is opened, so that 215 is also the number recorded at opening.
    dbs_errno = E_QDM_ILLEGAL_STATE;
    const char* title = dbs_mesg_kind_name(condition);
    dbs_mesg_open(title, where);
    dbs_mesg_printf("\nInternal exception error :\n%s, args [%zu] : ", title, arguments.size());
    for (const ErrorArgument& argument : arguments) {
        dbs_mesg_printf("[%s] ", std::visit(ArgumentText(), argument).c_str());
    }
    return -1;
}

int dbs_internal_error(Condition condition, std::initializer_list<ErrorArgument> arguments,
                       std::source_location where) {
    // The caller's location is passed on to both steps; their default arguments would name this
    // line instead.
    dbs_begin_internal_error(condition, arguments, where);
    return dbs_mesg_flush(where);
}

}  // namespace tarv::driver
