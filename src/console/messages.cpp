/*
 * Turns error numbers into texts and tells the user of failures through the status text and a
 * message box. report_operation_failure chooses the box by its kind, failure_message or
 * format_error_text builds the text, and show_message asks the console. Apart from that,
 * insert_texts fills numbered places in a format, which format_resource_string takes from the
 * resources.
 */
#include "console/messages.h"

#include <cerrno>
#include <cstring>

#include "console/resources.h"
#include "platform/service_records.h"
#include "util/strings.h"

namespace tarv::console {
namespace {

// Counts one place beyond the text, as the size of format_error_text does: 519 allows 518
// characters.
constexpr size_t kMessageSize = 519;
constexpr size_t kNameRoom = 480;

// From this number on, the errno texts are not tried.
constexpr uint32_t kFirstServiceError = 1016;

BoxStyle style_of(MessageKind kind) {
    switch (kind) {
        case MessageKind::error: return {BoxIcon::error, BoxButtons::ok};
        case MessageKind::warning: return {BoxIcon::warning, BoxButtons::ok};
        case MessageKind::plain: return {BoxIcon::none, BoxButtons::ok};
        case MessageKind::question: return {BoxIcon::question, BoxButtons::yes_no};
    }
    return {};
}

bool is_known(MessageKind kind) {
    return kind >= MessageKind::error && kind <= MessageKind::question;
}

std::string_view caption_of(int32_t kind) {
    switch (static_cast<Operation>(kind)) {
        case Operation::start: return "Failed to start the Service";
        case Operation::stop: return "Failed to stop the Service";
        case Operation::install: return "Failed to install the service";
        case Operation::remove: return "Failed to remove the service";
        case Operation::change_properties: return "Failed to change properties of the service";
        case Operation::rename: break;
    }
    // An empty caption sends report_operation_failure on to its internal error box.
    return {};
}

}  // namespace

std::string format_error_text(uint32_t error, size_t size) {
    std::string text;
    using platform::ServiceError;
    const auto service_error = static_cast<ServiceError>(error);
    // Below 1016 just these three try the service texts first; 3, for example, goes straight to
    // the errno text.
    if (error >= kFirstServiceError || error == 2 || error == 5 || error == 123) {
        text = platform::describe(service_error);
        // Cleared so that 2, 5 and 123 can still fall back to the errno text.
        if (text == "Unknown error.") text.clear();
    }
    if (text.empty() && error < kFirstServiceError) {
        const char* system = ::strerrordesc_np(static_cast<int>(error));
        if (system) text = std::string(system) + ".";
    }
    // The test for 0 keeps size - 1 from wrapping; such a size leaves the text uncut.
    if (size > 0 && text.size() > size - 1) text.resize(size - 1);
    return text;
}

BoxAnswer show_message(Console* console, MessageKind kind, std::string_view caption, std::string_view text) {
    BoxAnswer answer = BoxAnswer::none;
    if (!console || !is_known(kind)) return answer;
    (void)console->message_box(text, caption, style_of(kind), answer);
    return answer;
}

std::string failure_message(std::string_view name, uint32_t error) {
    std::string message(name.substr(0, kMessageSize));
    // A name of 479 characters grows to 481 here, which leaves a size of 38 and so 37 characters
    // of error text, 518 in all.
    if (message.size() < kNameRoom) {
        message += ": ";
        message += format_error_text(error, kMessageSize - message.size());
    }
    // Cuts a name of 519 characters, the most that substr lets through.
    if (message.size() > kMessageSize - 1) message.resize(kMessageSize - 1);
    return message;
}

void report_operation_failure(Console* console, int32_t kind, std::string_view text, uint32_t error) {
    // Read before the console calls below, which may change errno.
    if (error == 0) error = static_cast<uint32_t>(errno);
    // kind holds either a Result or an Operation, so this value is tested before the operations.
    if (static_cast<Result>(kind) == Result::out_of_memory) {
        show_message(console, MessageKind::error, "An Internal Error has occured",
                     "Unable to allocate memory in the system. Please close some applications and try again");
        return;
    }
    if (static_cast<Operation>(kind) == Operation::rename) {
        show_message(console, MessageKind::warning, "QRV operation failed", "Rename of the QRV has failed");
        return;
    }
    const std::string_view caption = caption_of(kind);
    if (!caption.empty()) {
        const std::string message = failure_message(text, error);
        if (console) (void)console->set_status_text(message);
        show_message(console, MessageKind::warning, caption, message);
        return;
    }
    const std::string message = format_error_text(error) + std::string(text);
    if (console) (void)console->set_status_text(message);
    show_message(console, MessageKind::error, "An Internal Error has occured", message);
}

std::string insert_texts(std::string_view format, std::initializer_list<std::string_view> inserts) {
    std::string text;
    for (size_t at = 0; at < format.size(); ++at) {
        const char c = format[at];
        // A place is one digit: %12 gives the first insert and then a 2. %0 and a last % stay as
        // they are, and a number past the inserts, such as %3 with two, gives nothing.
        if (c == '%' && at + 1 < format.size() && is_digit(format[at + 1]) && format[at + 1] != '0') {
            const size_t index = static_cast<size_t>(format[++at] - '1');
            if (index < inserts.size()) text += inserts.begin()[index];
            continue;
        }
        text += c;
    }
    return text;
}

std::string format_resource_string(int32_t id, std::initializer_list<std::string_view> inserts) {
    const std::optional<std::string> format = resources().string(id);
    if (!format) return formatted("RC string id %d not found", id);
    return insert_texts(*format, inserts);
}

}  // namespace tarv::console
