#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vm/process/process.h"

namespace tarv::builtins {

/// The table ttadv999, in which the development tools describe modules and sessions.
class ToolsTable {
public:
    virtual ~ToolsTable() = default;

    /// What follows the key in that row, and in the row after the last one read. Nothing when there is no such row.
    virtual std::optional<std::string> find(std::string_view key) = 0;
    virtual std::optional<std::string> next() = 0;
};

/// What the tools say about the session that a process runs, beyond its program and main table. The forms and the
/// standard program give these their meaning.
struct SessionRecord : ProcessExtension {
    static constexpr CleanUp kCleanUp = CleanUp::kLast;

    struct Form {
        std::string name;
        std::array<int32_t, 2> digits;
    };

    bool module_flag = true;
    std::string program_object;  // the program's name, and whatever follows that
    std::string kind;
    std::array<int32_t, 2> numbers{};
    std::string keys;
    std::vector<Form> forms;
    std::array<std::string, 2> subjects;  // the first are its reports
    std::string text_fields;
};

/// Reads the record of the process's session; without a table or a row, the program is the session's namesake.
/// False, after logging, when the record is corrupt.
bool read_session_record(mir_process& process, ToolsTable* table);

}  // namespace tarv::builtins
