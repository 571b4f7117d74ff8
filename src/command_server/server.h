// The command server: one external client's SQL sessions over a pair of streams, from Init to Exit or the end of
// the input.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "command_server/stream/command_stream.h"
#include "command_server/stream/option_table.h"
#include "command_server/stream/requests.h"

namespace tarv {

class SQLStatement;
struct qpd_column;
struct qpd_table;

namespace Application {

/// The program name of messages: the first argument after its first '!' and its last '/' or '\\'.
std::string hollin_program_name(std::string_view path);

struct SessionEntry {
    int32_t id = 0;
    std::string options;
    uint32_t prepare_mode = 0;
};

/// A prepared statement, with the mode that it was prepared in.
struct StatementEntry {
    std::unique_ptr<SQLStatement> statement;
    uint32_t prepare_mode = 0;
};

/// Time stamps are exchanged in UTC with this bit of the prepare mode, else as local wall-clock time.
inline constexpr uint32_t kPrepareUtc = 256;
inline constexpr uint32_t kPrepareModeLocalTime = 720;
inline constexpr uint32_t kPrepareModeUtc = kPrepareModeLocalTime | kPrepareUtc;

class Server {
public:
    /// `program_path` is the first argument of the command line.
    Server(std::string program_path, std::FILE* input, std::FILE* output);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    /// The one that callbacks reach; null when none.
    static Server* current();

    /// Serves commands; true when serving ended normally (Exit or the end of the input between requests).
    bool hollin_command_loop();
    /// Frees the statements and sessions and logs off the database client.
    void hollin_shutdown();
    /// The unsolicited error reply, sent when the database side breaks away, in or between replies.
    void hollin_send_async_error(std::string_view text);

    const std::string& program_name() const { return program_name_; }
    const std::string& program_path() const { return program_path_; }
    Output& output() { return output_; }
    CommandReader& reader() { return reader_; }

    // The commands. Each answers its request on the output, between the echo of its letter and the ';'.
    void hollin_get_version(const VersionRequest& request);
    void hollin_init(InitRequest& request);
    void hollin_exit();
    void hollin_start_session(StartSessionRequest& request);
    void hollin_stop_session(const IdRequest& request);
    void hollin_prepare(PrepareRequest& request);
    void hollin_describe(const IdRequest& request);
    void hollin_execute(ExecuteRequest& request);
    void hollin_fetch(const IdRequest& request);
    void hollin_break(const IdRequest& request);
    void hollin_close(const IdRequest& request);
    void hollin_rdi_function(RdiRequest& request);

    /// "%s ( %s )": the release and the port of the version block.
    static std::string version_text();
    /// The version text as a string item.
    void hollin_write_version();

private:
    void dispatch(char letter, Request& request);
    /// The statement error reply from the first diagnostic record.
    void hollin_write_statement_error(const SQLStatement& statement);
    /// Before Init, the session and statement commands are refused; true after the refusal is written.
    bool refused_before_init();
    SessionEntry* find_session(int32_t id);
    StatementEntry* find_statement(int32_t id);
    void write_connection_failure();
    /// The table that an RDIFunction request names; null after the error reply.
    const qpd_table* hollin_rdi_open_table(const RdiRequest& request);
    void hollin_rdi_table_columns(const qpd_table& table);
    void hollin_rdi_child_columns(const qpd_table& table, const RdiRequest& request);
    void hollin_rdi_reference_information(const qpd_table& table, const RdiRequest& request);
    /// The column that the request numbers, traced; null after the error reply for a number outside the table.
    const qpd_column* rdi_column(const qpd_table& table, const RdiRequest& request);
    bool hollin_check_connection_options();
    void local_setup();
    /// False after the reply, which a failure of the set-up or of the ticket request has written.
    bool remote_setup();
    bool start_database();

    std::string program_path_;
    std::string program_name_;
    CommandReader reader_;
    Output output_;
    char letter_ = 0;
    bool logged_on_ = false;
    bool initialized_ = false;
    bool sql_started_ = false;
    std::string connection_options_;
    std::string sso_error_;  // why the last proxy-ticket request gave none
    OptionTable options_;
    std::unordered_map<int32_t, SessionEntry> sessions_;
    std::unordered_map<uint32_t, StatementEntry> statements_;
};

}  // namespace Application

/// Arms the exit handler, which sends "Unexpected exit of database client (check log messages)" when the process
/// ends from inside the database client rather than through the program's own end.
void hollin_arm_exit_handler(bool armed);

}  // namespace tarv
