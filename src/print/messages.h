#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The print program's messages. Each has two wordings: a box text with %1 and %2 for the window, and a printf format
// with %s for the log, which silent mode (switch s) writes in place of every box, with the area word "prenvo".

namespace tarv::print {

inline constexpr const char* kLogArea = "prenvo";

enum class BoxKind { kOk, kOkCancel, kInformation, kWarning, kError };
enum class Answer { kOk, kCancel };

struct Message {
    std::u16string_view box;  // %1, %2
    const char* log;          // %s, %s; null: the box text stands in the log too
};

/// Shows boxes. The window plugs one in; without one, or in silent mode, messages are logged.
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    virtual Answer show(std::u16string_view text, std::u16string_view caption, BoxKind kind) = 0;
};

class MessageSink {
public:
    explicit MessageSink(bool silent = true, MessageBoxes* boxes = nullptr) : silent_(silent), boxes_(boxes) {}

    bool silent() const { return silent_ || boxes_ == nullptr; }
    void set_silent(bool silent) { silent_ = silent; }
    void set_boxes(MessageBoxes* boxes) { boxes_ = boxes; }

    /// Shows the box, or logs the line and answers OK.
    Answer report(const Message& message, BoxKind kind, std::u16string_view first = {}, std::u16string_view second = {},
                  std::u16string_view caption = {});
    /// Logs the line whatever the mode (the messages that are log lines only).
    void log(const char* format, std::u16string_view first = {}, std::u16string_view second = {});

private:
    bool silent_;
    MessageBoxes* boxes_;
};

/// Writes a wide text as one log message, in the native code page as far as it has the characters.
void LogWideText(std::u16string_view text);

/// %1 and %2 replaced.
std::u16string fill_in(std::u16string_view text, std::u16string_view first, std::u16string_view second = {});

std::string to_utf8(std::u16string_view text);
std::u16string from_utf8(std::string_view text);

}  // namespace tarv::print
