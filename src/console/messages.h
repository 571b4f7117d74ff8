// console/messages.h
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/host.h"

/// How the service manager tells of a failed operation, and its boxes.
namespace tarv::console {

/// The system's text of an error number, or empty when none is known. At most `size` - 1 characters.
std::string format_error_text(uint32_t error, size_t size = 260);

/// The message kinds of the boxes: 1 error, 2 warning, 3 plain, 4 a question with Yes and No.
enum class MessageKind { error = 1, warning = 2, plain = 3, question = 4 };
/// The answer; `BoxAnswer::none` without a console.
BoxAnswer show_message(Console* console, MessageKind kind, std::string_view caption, std::string_view text);

/// What failed, for `report_operation_failure`.
enum class Operation { start = 1, stop = 2, install = 3, remove = 4, rename = 5, change_properties = 6 };
/// An `error` of 0 stands for errno. The out-of-memory result as `kind` gets its own box.
void report_operation_failure(Console* console, int32_t kind, std::string_view text, uint32_t error);
/// The message of a failure of a named thing: the name and, when it is shorter than 480 characters, ": " and the
/// error's text, at most 518 characters in all.
std::string failure_message(std::string_view name, uint32_t error);

/// `format` with %1, %2 ... replaced by the inserts.
std::string insert_texts(std::string_view format, std::initializer_list<std::string_view> inserts);
/// A text resource with %1, %2 ... replaced by the inserts; "RC string id %d not found" when there is none.
std::string format_resource_string(int32_t id, std::initializer_list<std::string_view> inserts);

}  // namespace tarv::console
