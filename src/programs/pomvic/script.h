// A standard program script: 4GL code cut into sections by labels, some of which open a context (a choice, a form, a
// field, a zoom, a group, the main table) whose labels name its events.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarv::pomvic {

/// The marker name of the sections that are written verbatim.
inline constexpr std::string_view kNoBraces = "NO_BRACES";

struct Section {
    std::optional<std::string> function;  // none for context labels, labels of no output and refused ones
    std::string label;
    std::string comment;
    int32_t comment_line = 0;
    std::string text;
    int32_t line = 0;  // of the label
    std::string prefix;
};

struct FieldRecord {
    std::string name;
    bool zoom = false;
    bool has_check_input = false;
};

/// What the examination of a script found.
struct Script {
    std::vector<Section> sections;
    std::vector<FieldRecord> fields;  // in the order of their labels
};

enum class MessageLevel { kError, kWarning };
/// Receives each message with the script line that it is about.
using MessageSink = std::function<void(MessageLevel level, int32_t line, const std::string& text)>;

/// Scans and checks the script's text; messages go to `sink`, and the sections are whole only when none is an error.
Script pomvic_parse(std::string_view text, const MessageSink& sink);

}  // namespace tarv::pomvic
