#include "programs/gorvand/tester.h"

#include "db/client/client.h"
#include "db/dictionary/dictionary.h"
#include "platform/process.h"
#include "programs/gorvand/row_values.h"
#include "table_tools/tool_startup.h"

namespace tarv {
namespace {

constexpr char kAssignmentLine = '=';
constexpr char kCheckLine = 'c';

struct Outcome {
    bool succeeded = false;
    std::optional<int32_t> row_count;
};

Outcome call_client(const Command& command, dbc_table_handle& handle) {
    const int32_t trans_id = handle.transaction->trans_id;
    const auto code = [&] { return cmdfile_command_code(std::string_view(command.word).substr(1)); };
    qdm_errno = 0;
    c_error_text().clear();
    if (command.word == "FLUSH") return {c_ex_fet_check_transaction(trans_id) == 0, {}};
    if (command.word.starts_with('D')) return {c_exec_flags(code(), trans_id) == 0, {}};
    if (command.word.starts_with('R')) {
        return {c_check_command(handle, code(), static_cast<uint32_t>(command.number), command.compnr) == 0, {}};
    }
    if (command.word.starts_with('T')) {
        const int table_command = code();
        int32_t argument = command.number;
        const bool succeeded = c_check_compnr(handle, table_command, argument, command.compnr) == 0;
        return {succeeded, table_command == T_NRROWS ? std::optional(argument) : std::nullopt};
    }
    std::fprintf(stderr, "\nWrong command '%s'.\n", command.word.c_str());
    return {};
}

bool cmdfile_error_expected(const Command& command, int32_t error) {
    return std::ranges::count(command.expected_errors, error) > 0;
}

void wait_if_asked(const Command& command) {
    if (!command.waits) return;
    std::fputs("       Hit RETURN to continue ...", stdout);
    std::fflush(stdout);
    std::getchar();
}

}  // namespace

bool Tester::run() {
    Next next = Next::kGoOn;
    while (next == Next::kGoOn) {
        const std::optional<std::string_view> line = file_.cmdfile_next_line();
        if (!line && !file_.refusal().empty()) {
            std::fputs(file_.refusal().c_str(), stderr);
            next = Next::kFail;
            break;
        }
        if (!line) std::fputs(file_.faulty() ? "\nSyntax error in command.\n" : "\nEnd of command file.\n", stderr);
        next = line ? run_line(*line) : Next::kStop;
        log_.flush();
    }
    for (Session& session : sessions_) cmdfile_end_session(session);
    return next != Next::kFail;
}

Tester::Next Tester::run_line(std::string_view line) {
    if (line.starts_with('!')) return run_shell_line(line);
    const Command command = parse_command(line, customer_);
    const int32_t slot = command.session.value_or(0);
    if (slot < 0 || slot >= kSessionCount) {
        log_.print("\nSession %d is higher than max. supported %d\n", slot, kSessionCount);
        return Next::kGoOn;
    }
    if (command.word.starts_with('Q')) {
        std::fputs("\nProgram terminated by QUIT.\n", stderr);
        return Next::kStop;
    }
    Session& session = sessions_[static_cast<size_t>(slot)];
    if (session.trans_id == 0) session.trans_id = qdm_start_session(formatted("gorv_%d", slot));
    cmdfile_cursor_entry* const cursor = cmdfile_find_cursor(session, command);
    if (!cursor) return Next::kFail;
    const Next next = run_command(command, *cursor);
    if (next == Next::kGoOn) finish_command(command, session, *cursor);
    return next;
}

Tester::Next Tester::run_shell_line(std::string_view line) {
    log_.print("\n%s", std::string(line).c_str());
    log_.flush();
    platform::Command shell;
    shell.program = "/bin/sh";
    shell.arguments = {"-c", ' ' + std::string(line.substr(1))};
    const auto status = platform::run(shell);
    if (status && status->succeeded()) return Next::kGoOn;
    std::fputs("\nError running command.\n", stderr);
    return Next::kStop;
}

Tester::Next Tester::run_command(const Command& command, cmdfile_cursor_entry& cursor) {
    const qpd_table& table = *cursor.handle->table;
    const std::string prefix = command.session ? formatted("#%d ", *command.session) : "";
    log_.print("\n%s%s %-8s %2d", prefix.c_str(), command.table.c_str(), command.word.c_str(), command.number);
    if (command.loads) {
        std::ranges::copy(cursor.saved_row, cursor.row.begin());
        log_.print("\n\tRecord loaded");
    }
    while (const auto line = command.assignments_follow ? file_.cmdfile_follow_line(kAssignmentLine) : std::nullopt) {
        if (!cmdfile_assignment(log_, table, cursor.row, *line)) return Next::kStop;
    }

    std::fprintf(stderr, "\nServer %d --> Command: %s ", command.session.value_or(0), command.word.c_str());
    const Outcome outcome = call_client(command, *cursor.handle);
    const int32_t error = qdm_errno;
    if (error != 0 && !c_error_text().empty()) qdm_output_message(error, trim_right(c_error_text()));
    if (!outcome.succeeded || error != 0) {
        if (!command.silent || !cmdfile_error_expected(command, error)) {
            log_.print("%s\tqdm_errno = %s", command.assignments_follow ? "\n" : "", error_name(error).c_str());
        }
    } else if (command.prints && outcome.row_count) {
        log_.print("\n\tRow Count = %d", *outcome.row_count);
    } else if (command.prints) {
        cmdfile_print_row(log_, table, cursor.row);
    }
    return judge(command, error, cursor) ? Next::kGoOn : Next::kStop;
}

bool Tester::judge(const Command& command, int32_t error, const cmdfile_cursor_entry& cursor) {
    const bool expected = cmdfile_error_expected(command, error);
    if (!expected) {
        log_.print("\n!!! Test failed: error should be ");
        for (const int32_t wanted : command.expected_errors) log_.print("%s ", error_name(wanted).c_str());
        log_.print("!!!");
        log_.cmdfile_file_positions();
    } else if (error != 0 && !command.silent) {
        log_.print("  --> ok");
    }
    while (const auto line = command.checks_follow ? file_.cmdfile_follow_line(kCheckLine) : std::nullopt) {
        if (expected && error == 0 && !cmdfile_check(log_, *cursor.handle->table, cursor.row, *line)) return false;
    }
    return true;
}

void Tester::finish_command(const Command& command, Session& session, cmdfile_cursor_entry& cursor) {
    if (command.saves) {
        cursor.saved_row = cursor.row;
        log_.print("\n\tRecord saved ");
    }
    if (command.closes_cursor) {
        c_close_cursor_list(*cursor.handle);
        session.cursors.remove_if([&](const cmdfile_cursor_entry& entry) { return &entry == &cursor; });
        log_.print("\nCursor closed.");
    }
    if (command.ends_session) cmdfile_end_session(session);
    for (int32_t tick = 0; tick < command.schedule_ticks; ++tick) {
        log_.print("\nSchedule tick performed.");
        std::fputs("\nSchedule tick performed.", stderr);
        c_remove_sessions();
        wait_if_asked(command);
    }
    wait_if_asked(command);
}

Tester::cmdfile_cursor_entry* Tester::cmdfile_find_cursor(Session& session, const Command& command) {
    for (cmdfile_cursor_entry& cursor : session.cursors) {
        const bool same_table =
            cursor.handle->table->name == command.table && cursor.handle->compnr == command.open_compnr;
        if (same_table && cursor.number == command.cursor_number) return &cursor;
    }
    return cmdfile_open_cursor(session, command);
}

Tester::cmdfile_cursor_entry* Tester::cmdfile_open_cursor(Session& session, const Command& command) {
    if (session.cursors.size() == kMaxCursors) {
        std::fprintf(stderr, "\nMaximum number of open cursors per server exceeded (%zu)\n", kMaxCursors);
        return nullptr;
    }
    const qpd_table* const table = qpd_get_table(command.table);
    if (!table) {
        std::fprintf(stderr, "\nCannot read dd of table '%s' : error %d\n", command.table.c_str(), qdm_errno);
        return nullptr;
    }
    const std::string zeros(table->default_row.size(), '\0');
    session.cursors.push_back({nullptr, command.cursor_number, zeros, zeros});
    cmdfile_cursor_entry& cursor = session.cursors.back();
    cursor.handle = qdm_open(command.table, command.open_compnr, Row(cursor.row), session.trans_id);
    if (cursor.handle) return &cursor;
    std::fprintf(stderr, "\nError %d in qdm_open", qdm_errno);
    session.cursors.pop_back();
    return nullptr;
}

void Tester::cmdfile_end_session(Session& session) {
    for (const cmdfile_cursor_entry& cursor : session.cursors) c_close_cursor_list(*cursor.handle);
    if (session.trans_id != 0) c_end_transaction(session.trans_id);
    session = {};
}

}  // namespace tarv
