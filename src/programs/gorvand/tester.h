#pragma once

#include <array>
#include <list>
#include <string>

#include "db/client/client.h"
#include "programs/gorvand/command.h"
#include "programs/gorvand/command_file.h"

namespace tarv {

/// Runs a command file on a client that is logged on.
class Tester {
public:
    Tester(StreamPtr commands, Compnr customer, CommandLog& log)
        : file_(std::move(commands), log), customer_(customer), log_(log) {}

    /// False when a table could not be opened. What the database answers is only logged.
    bool run();

private:
    static constexpr int32_t kSessionCount = 16;
    static constexpr size_t kMaxCursors = 300;

    struct cmdfile_cursor_entry {
        dbc_table_handle* handle = nullptr;
        int32_t number = 0;
        std::string row;
        std::string saved_row;
    };

    struct Session {
        int32_t trans_id = 0;
        std::list<cmdfile_cursor_entry> cursors;
    };

    enum class Next { kGoOn, kStop, kFail };

    Next run_line(std::string_view line);
    Next run_shell_line(std::string_view line);
    Next run_command(const Command& command, cmdfile_cursor_entry& cursor);
    /// False after a faulty check line.
    bool judge(const Command& command, int32_t error, const cmdfile_cursor_entry& cursor);
    void finish_command(const Command& command, Session& session, cmdfile_cursor_entry& cursor);

    static cmdfile_cursor_entry* cmdfile_find_cursor(Session& session, const Command& command);
    static cmdfile_cursor_entry* cmdfile_open_cursor(Session& session, const Command& command);
    static void cmdfile_end_session(Session& session);

    CommandFile file_;
    Compnr customer_;
    CommandLog& log_;
    std::array<Session, kSessionCount> sessions_;
};

}  // namespace tarv
