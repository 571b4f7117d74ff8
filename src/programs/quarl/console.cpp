#include "programs/quarl/console.h"

#include <strings.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "db/client/client.h"
#include "db/common/commands.h"
#include "db/common/errors.h"
#include "env/log/log.h"
#include "env/system/version.h"
#include "env/texts/data_languages.h"
#include "env/time/clock.h"
#include "env/users/user_record.h"
#include "sql/base/library_check.h"
#include "sql/plan/roles/role_conditions.h"
#include "sql/statement/combo_fetches.h"
#include "sql/statement/sql_lifetime.h"
#include "statement/statement.h"
#include "table_tools/tool_startup.h"
#include "util/short_options.h"
#include "util/strings.h"

namespace tarv {
namespace {

constexpr const char* kName = "quarl";
constexpr const char* kPrompt = "quarl> ";
constexpr const char* kContinuationPrompt = "    > ";
constexpr size_t kLineBuffer = 100004;
constexpr size_t kRecordBuffer = 10000;
constexpr int kRemoveSessionsForStop = 1000;
constexpr int32_t kNotFound = 506;  // E_QDM_NOT_EXIST: a table that is not there
constexpr int kOptionError = -1;

bool is_white(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string session_name(int32_t slot) {
    return formatted("%s_%02d", kName, slot);
}

}  // namespace

std::optional<std::string> sql_console_next_word(std::string_view text, size_t& position) {
    while (position < text.size() && is_white(text[position])) ++position;
    if (position >= text.size()) return std::nullopt;
    std::string word;
    if (text[position] == '\'') {
        for (++position; position < text.size(); ++position) {
            if (text[position] != '\'') {
                word += text[position];
            } else if (position + 1 < text.size() && text[position + 1] == '\'') {
                word += '\'';
                ++position;
            } else {
                ++position;
                break;
            }
        }
        return word;
    }
    while (position < text.size() && !is_white(text[position])) word += text[position++];
    return word;
}

bool sql_console_match_word(std::string_view text, size_t& position, std::string_view keyword) {
    size_t after = position;
    const std::optional<std::string> word = sql_console_next_word(text, after);
    if (!word || *word != keyword) return false;
    position = after;
    return true;
}

bool sql_console_is_quit(std::string_view text) {
    size_t position = 0;
    const std::optional<std::string> word = sql_console_next_word(text, position);
    return word && *word == "quit";
}

SQLConsole::SQLConsole()
    : statements_(static_cast<size_t>(kLastStatementSlot) + 1), sessions_(static_cast<size_t>(kLastSessionSlot) + 1) {}

SQLConsole::~SQLConsole() {
    statements_.clear();
    if (input_ != stdin) std::fclose(input_);
    if (output_ != stdout) std::fclose(output_);
    if (record_file_ != nullptr && record_file_ != stdout) std::fclose(record_file_);
}

// The channels.

void SQLConsole::Record(std::string_view mark, std::string_view text) {
    if (!recording_) return;
    if (text.size() > kRecordBuffer - 1) text = text.substr(0, kRecordBuffer - 1);
    while (!text.empty()) {
        const size_t newline = text.find('\n');
        const std::string_view line = text.substr(0, newline == std::string_view::npos ? text.size() : newline + 1);
        if (record_at_line_start_) std::fwrite(mark.data(), 1, mark.size(), record_file_);
        std::fwrite(line.data(), 1, line.size(), record_file_);
        record_at_line_start_ = line.back() == '\n';
        text.remove_prefix(line.size());
    }
    std::fflush(record_file_);
}

void SQLConsole::VRecordAndWrite(std::FILE* stream, std::string_view mark, const char* format, va_list arguments) {
    va_list copy;
    va_copy(copy, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(static_cast<size_t>(std::max(length, 0)), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, arguments);
    if (prompt_ || !recording_) std::fwrite(text.data(), 1, text.size(), stream);
    Record(mark, text);
}

void SQLConsole::Output(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    VRecordAndWrite(output_, "  ", format, arguments);
    va_end(arguments);
}

void SQLConsole::OutputText(std::string_view text) {
    if (prompt_ || !recording_) std::fwrite(text.data(), 1, text.size(), output_);
    Record("  ", text);
}

void SQLConsole::Error(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    VRecordAndWrite(stderr, "! ", format, arguments);
    va_end(arguments);
}

void SQLConsole::EchoInput(std::string_view text) {
    Record("> ", text);
}

// The program frame.

void SQLConsole::Usage() const {
    const char* name = program_name_.c_str();
    std::printf("Usage: %s [options] -q <script>\n", name);
    std::printf("    or %s [options] -f <file name>\n", name);
    std::printf("    or %s [options]\n", name);
    std::printf("\n");
    std::printf("Use \"%s -q help\" for help on using a script.\n", name);
    std::printf("\n");
    std::printf("Possible options are:\n");
    std::printf(" -a <actions>    the actions to perform on the statement,\n");
    std::printf("                 possible actions are:\n");
    std::printf("                 p      prepare the statement\n");
    std::printf("                 p<num> prepare the statement with prepare mode <num>\n");
    std::printf("                        possible modes are:\n");
    static constexpr std::pair<int, const char*> kModes[] = {
        {1, "Ignore duplicate table names"},
        {2, "Add tables from SELECT and REFERS TO to the from clause"},
        {4, "Handle UNREF modes from REFERS TO"},
        {16, "Parse in ANSI mode"},
        {32, "Create default target for array indexing, e.g. \"rorar110.dtfm(1)\""},
        {64, "Recognize quoted identifier \"<array column>(<n>)\" as array indexing (ANSI mode only)"},
        {128, "Simulate rcd_utc column with value 1970-01-01 00:00:00"},
        {256, "Interpret TIMESTAMP literals in UTC"},
        {512, "Select current language part only from MLE columns"},
    };
    for (const auto& [mode, text] : kModes) std::printf("                        %d - %s\n", mode, text);
    std::printf("                        Modes can be combined by adding the values.\n");
    std::printf("                        Combined mode used by ODBC/JDBC: %d+%d+%d+%d+%d = %d\n", 16, 64, 128, 256, 512,
                976);
    std::printf("                 n<num> set global compnr to <num>\n");
    std::printf("                 i<num> bind parameter <num>\n");
    std::printf("                 d<num> set buffer size to <num>\n");
    std::printf("                 t<num> set time out to <num>\n");
    std::printf("                 e      execute the statement\n");
    std::printf("                 r      retry the statement\n");
    std::printf("                 s      save the retry values\n");
    std::printf("                 f      fetch one record from the query\n");
    std::printf("                 f*     fetch all remaining records from the query\n");
    std::printf("                 k<num> skip <num> records from the query\n");
    std::printf("                 b      break the statement\n");
    std::printf(" -c <compnr>     specifies the compnr in which to execute the statement\n");
    std::printf(" -D <blob dir>   store BLOB columns in sequentially numbered files (e.g. 00000001.data)\n");
    std::printf("                 and display the sequence numbers in the result set\n");
    std::printf(" -e <encoding>   output string data in the supplied encoding,\n");
    std::printf("                 available encodings are: 'tss', 'utf-8' (default: 'tss')\n");
    std::printf(" -i <filename>   read input from file <filename>\n");
    std::printf(" -o <filename>   redirect output to file <filename>\n");
    std::printf(" -r <filename>   record to file <filename>\n");
    std::printf(" -s              do not print schema information\n");
    std::printf(" -u/-U           print usage information\n");
    std::printf(" -v/-V           print version information\n");
}

bool SQLConsole::ReadScriptFile(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "re");
    std::error_code status;
    const uintmax_t size = file != nullptr ? std::filesystem::file_size(path, status) : 0;
    if (file == nullptr || status) {
        Error("Error: Cannot open file %s (errno=%d)\n", path.c_str(), file == nullptr ? errno : status.value());
        if (file != nullptr) std::fclose(file);
        return false;
    }
    std::string text;
    try {
        text.resize(static_cast<size_t>(size) + 1);
    } catch (const std::bad_alloc&) {
        Error("Error: Cannot allocate memory for file buffer\n");
        std::fclose(file);
        return false;
    }
    const size_t read = std::fread(text.data(), 1, static_cast<size_t>(size), file);
    const bool failed = std::ferror(file) != 0;
    const int error = errno;
    std::fclose(file);
    if (failed) {
        Error("Error: Error while reading file %s (errno=%d)\n", path.c_str(), error);
        return false;
    }
    // A short read ends the text where the data end.
    text.resize(read);
    script_ = std::move(text);
    return true;
}

void SQLConsole::StartRecording(const std::string& path) {
    record_file_ = path == "-" ? stdout : std::fopen(path.c_str(), "we");
    if (record_file_ == nullptr) {
        Error("Warning: Could not open handle to recording stream; recording disabled\n");
        return;
    }
    recording_ = true;
    std::printf("Recording enabled.\n");
}

int SQLConsole::Run(std::span<char* const> arguments) {
    const std::string_view path = arguments.empty() ? kName : arguments.front();
    std::string_view base = path.substr(path.find('!') + 1);
    program_name_ = base.substr(base.find_last_of("/\\") + 1);

    ShortOptions line{arguments, "a:c:e:f:i:o:p:q:r:suUvVxD:"};
    line.usage = [this](std::FILE*) { Usage(); };
    std::optional<std::string> actions, compnr, mode, script_file, record;
    for (int letter; (letter = al_getopt(line)) != kEndOfOptions;) {
        const std::string value(line.value);
        switch (letter) {
            case 'a': actions = value; break;
            case 'c': compnr = value; break;
            case 'D': blob_directory_ = value; break;
            case 'e':
                if (strcasecmp(value.c_str(), "utf-8") == 0) {
                    encoding_ = Encoding::kUtf8;
                } else if (strcasecmp(value.c_str(), "tss") == 0) {
                    encoding_ = Encoding::kTss;
                } else {
                    Error("Error: Unknown output encoding '%s'\n", value.c_str());
                }
                break;
            case 'f':
                script_file = value;
                prompt_ = false;
                break;
            case 'i':
                if (std::FILE* file = std::fopen(value.c_str(), "re")) {
                    if (input_ != stdin) std::fclose(input_);
                    input_ = file;
                } else {
                    Error("Error: Cannot open file %s (errno=%d)\n", value.c_str(), errno);
                }
                break;
            case 'o':
                if (std::FILE* file = std::fopen(value.c_str(), "we")) {
                    if (output_ != stdout) std::fclose(output_);
                    output_ = file;
                } else {
                    Error("Error: Cannot open file '%s' (errno=%d)\n", value.c_str(), errno);
                }
                break;
            case 'p': mode = value; break;
            case 'q':
                script_ = value;
                prompt_ = false;
                break;
            case 'r': record = value; break;
            case 's': schema_ = false; break;
            case 'u':
            case 'U': Usage(); return EXIT_SUCCESS;
            case 'v':
            case 'V':
                print_version();
                quimb_smoke_test_if_asked();
                return EXIT_SUCCESS;
            case 'x': hex_ = true; break;
            default: return kOptionError;
        }
    }

    if (record) StartRecording(*record);
    if (script_file && !ReadScriptFile(*script_file)) return EXIT_FAILURE;
    if (qdm_tool_init(path, kLogFile, SharedMemoryUse::kIfThere, kDdModePlain) != 0) {
        Error("Error: Failed to initialize QDM API\n");
        return EXIT_FAILURE;
    }
    compnr_ = static_cast<uint16_t>(compnr ? std::atoi(compnr->c_str()) : user_record().compnr);
    prepare_mode_ = mode ? static_cast<uint32_t>(std::atoi(mode->c_str())) : 0;
    if (qdm_logon(kName) != 0) {
        Error("Error: Failed to logon to QDM (qdm_errno %d)\n", qdm_errno);
        return EXIT_FAILURE;
    }
    sql_init();
    sql_startup();
    sql_set_statement_sources({.fetches = &sql_combo_fetches(), .role_conditions = &sql_roles_condition_source()});
    for (int32_t slot = 0; slot <= kLastSessionSlot; ++slot) {
        sessions_[static_cast<size_t>(slot)] = qdm_start_session(session_name(slot));
        if (sessions_[static_cast<size_t>(slot)] == 0) {
            Error("Error: Failed to start session (qdm_errno %d)\n", qdm_errno);
            qdm_logoff();
            return EXIT_FAILURE;
        }
    }
    const int32_t last_session = sessions_.back();

    if (actions) {
        PerformActions(last_session, script_.value_or(""), *actions);
    } else {
        ReadStatements();
    }

    // The statements go before the sessions that they were prepared in.
    statements_.clear();
    // A session that a command stopped is not stopped again; the logoff ends one that a command started.
    if (sessions_.back() == last_session && c_end_transaction(last_session) < 0)
        Error("Error: Failed to stop session (qdm_errno %d)\n", qdm_errno);
    if (qdm_logoff() != 0) Error("Error: Failed to logoff from QDM (qdm_errno %d)\n", qdm_errno);
    sql_cleanup();
    return failed_ ? EXIT_FAILURE : EXIT_SUCCESS;
}

// The reader.

bool SQLConsole::ReadLine() {
    line_.clear();
    line_position_ = 0;
    while (line_.size() < kLineBuffer - 1) {
        int c;
        if (script_) {
            c = script_position_ < script_->size() ? static_cast<unsigned char>((*script_)[script_position_++]) : 0;
        } else {
            c = std::fgetc(input_);
            if (c == EOF) c = 0;
        }
        if (c == 0) break;
        line_ += static_cast<char>(c);
        if (c == '\n') break;
    }
    if (line_.empty()) return false;
    EchoInput(line_);
    return true;
}

char SQLConsole::NextChar() {
    if (line_position_ >= line_.size() && !ReadLine()) return 0;
    return line_[line_position_++];
}

void SQLConsole::HandleStatement(std::string_view text) {
    if (ExecuteCommand(text) != 0) return;
    size_t start = 0;
    while (start < text.size() && is_white(text[start])) ++start;
    RunStatement(text.substr(start), CurrentSession());
}

void SQLConsole::ReadStatements() {
    enum class Quote { kNone, kComment, kSingle, kDouble };
    std::string buffer;
    Quote quote = Quote::kNone;
    int depth = 0;
    bool line_start = true;
    prompt_text_ = kPrompt;
    if (prompt_) {
        std::fputs(prompt_text_, stdout);
        std::fflush(stdout);
    }
    for (char c; (c = NextChar()) != 0;) {
        if (c == '#' && line_start) {
            while ((c = NextChar()) != 0 && c != '\n') {
            }
            if (c == 0) break;
        }
        if (is_white(c) || c == ';') {
            if (sql_console_is_quit(buffer)) return;
        }
        if (!is_white(c)) prompt_text_ = kContinuationPrompt;
        if (c == '\n') {
            if (prompt_) {
                std::fputs(prompt_text_, stdout);
                std::fflush(stdout);
            }
            if (quote == Quote::kComment) quote = Quote::kNone;
        }
        if (quote == Quote::kNone) {
            if (c == '|') quote = Quote::kComment;
            if (c == '\'') quote = Quote::kSingle;
            if (c == '"') quote = Quote::kDouble;
            if (c == '(') ++depth;
            if (c == ')') --depth;
        } else if ((quote == Quote::kSingle && c == '\'') || (quote == Quote::kDouble && c == '"')) {
            quote = Quote::kNone;
        }
        if (c == ';' && (line_start || (quote == Quote::kNone && depth == 0))) {
            HandleStatement(buffer);
            buffer.clear();
            prompt_text_ = kPrompt;
            quote = Quote::kNone;
            depth = 0;
            line_start = false;
            continue;
        }
        if (buffer.size() >= kMaxStatement) {
            Error("Error: Statement too large; maximum is %d characters.\n", static_cast<int>(kMaxStatement));
            failed_ = true;
            return;
        }
        buffer += c;
        line_start = c == '\n';
    }
    if (buffer.find_first_not_of(" \t\r\n") != std::string::npos) HandleStatement(buffer);
}

// The console commands.

std::optional<int32_t> sql_console_next_number(std::string_view text, size_t& position) {
    while (position < text.size() && is_white(text[position])) ++position;
    size_t end = position;
    if (end < text.size() && text[end] == '-') ++end;
    const size_t digits = end;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    if (end == digits) return std::nullopt;
    const int32_t number = std::atoi(std::string(text.substr(position, end - position)).c_str());
    position = end;
    return number;
}

std::optional<int32_t> SQLConsole::NextNumber(std::string_view text, size_t& position) {
    const std::optional<int32_t> number = sql_console_next_number(text, position);
    if (!number) Error("Syntax error: expected number; got %s\n", std::string(text.substr(position)).c_str());
    return number;
}

void SQLConsole::TableCommand(std::string_view keyword, std::string_view text, size_t& position) {
    const bool drop = keyword == "drop";
    const std::optional<std::string> table_word = sql_console_next_word(text, position);
    if (!table_word) {
        Error("Syntax error: expected \"table\"\n");
        return;
    }
    if (*table_word != "table") {
        Error("Syntax error: expected \"table\"; got %s\n", table_word->c_str());
        return;
    }
    bool if_exists = false;
    if (drop && sql_console_match_word(text, position, "if")) {
        size_t after = position;
        const std::optional<std::string> exists = sql_console_next_word(text, after);
        position = after;
        if (!exists || *exists != "exists") {
            Error("Syntax error: expected \"exists\"; got %s\n", exists.value_or("").c_str());
            return;
        }
        if_exists = true;
    }
    const std::optional<std::string> table = sql_console_next_word(text, position);
    if (!table) {
        if (drop) {
            Error("Syntax error: expected \"<table name>\"; got %s\n", "");
        } else {
            Error("Syntax error: expected \"<table name>\"\n");
        }
        return;
    }
    const auto compnr = static_cast<Compnr>(compnr_);
    dbc_table_handle* handle = qdm_open(*table, compnr, Row{}, CurrentSession());
    if (handle == nullptr) {
        Error("Open cursor failed; qdm_errno = %d\n", qdm_errno);
        failed_ = true;
        return;
    }
    const int command = keyword == "create" ? T_CRTBL : drop ? T_DRTBL : T_LOCK;
    int32_t argument = 0;
    const bool done = c_check_compnr(*handle, command, argument, compnr) == 0;
    const int32_t error = qdm_errno;
    if (done || (drop && if_exists && error == kNotFound)) {
        Output("Table \"%s\" %s.\n", table->c_str(), keyword == "create" ? "created" : drop ? "dropped" : "locked");
    } else {
        Error("%s table failed; qdm_errno = %d\n", keyword == "create" ? "Create" : drop ? "Drop" : "Lock", error);
        failed_ = true;
    }
    c_close_cursor_list(*handle);
}

void SQLConsole::StopServer(std::string_view text, size_t& position) {
    const std::optional<std::string> what = sql_console_next_word(text, position);
    if (!what) {
        Error("Syntax error: expected \"session\" or \"server\"\n");
        return;
    }
    int32_t& session = sessions_[static_cast<size_t>(current_session_)];
    if (*what == "session") {
        if (session == 0) {
            Output("Session %d not started; command ignored.\n", current_session_);
            return;
        }
        if (c_end_transaction(session) < 0) {
            Error("Error: Failed to stop session %d (qdm_errno %d)\n", current_session_, qdm_errno);
            failed_ = true;
        } else {
            Output("Session %d stopped.\n", current_session_);
        }
        session = 0;
        return;
    }
    if (*what != "server") {
        Error("Syntax error: expected \"session\" or \"server\"; got %s\n", what->c_str());
        return;
    }
    Output("Stopping all sessions...\n");
    for (int32_t slot = 0; slot <= kLastSessionSlot; ++slot) {
        int32_t& id = sessions_[static_cast<size_t>(slot)];
        if (id == 0) continue;
        const bool stopped = c_end_transaction(id) >= 0;
        id = 0;
        if (!stopped) {
            Error("Error: Failed to stop session %d (qdm_errno %d)\n", slot, qdm_errno);
            failed_ = true;
        }
    }
    for (int round = 0; round < kRemoveSessionsForStop; ++round) {
        if (c_remove_sessions() != 0) Error("Schedule failed (qdm_errno=%d)\n", qdm_errno);
    }
    Output("Server (probably) stopped.\n");
}

int SQLConsole::ExecuteCommand(std::string_view text) {
    size_t position = 0;
    const std::optional<std::string> first = sql_console_next_word(text, position);
    if (!first) return 0;
    const std::string& word = *first;
    int32_t& session = sessions_[static_cast<size_t>(current_session_)];

    if (word == "commit" || word == "rollback") {
        const bool commit = word == "commit";
        if (c_exec_flags(commit ? D_COMMIT : D_ABORT, session) == 0) {
            Output("%s session %d successful\n", commit ? "Commit" : "Rollback", current_session_);
        } else {
            Output("Error in %s of session %d; qdm_errno = %d\n", word.c_str(), current_session_, qdm_errno);
            failed_ = true;
        }
    } else if (word == "start") {
        const std::optional<std::string> what = sql_console_next_word(text, position);
        if (!what || *what != "session") {
            Error("Syntax error: expected \"session\"; got %s\n", what.value_or("").c_str());
        } else if (session != 0) {
            Output("Session %d already started; command ignored.\n", current_session_);
        } else if ((session = qdm_start_session(session_name(current_session_))) == 0) {
            Error("Error: Failed to start session %d (qdm_errno %d)\n", current_session_, qdm_errno);
            failed_ = true;
        } else {
            Output("Session %d started.\n", current_session_);
        }
    } else if (word == "stop") {
        StopServer(text, position);
    } else if (word == "schedule") {
        if (c_remove_sessions() == 0) {
            Output("Schedule done.\n");
        } else {
            Error("Schedule failed (qdm_errno=%d)\n", qdm_errno);
            failed_ = true;
        }
    } else if (word == "stmtid" || word == "sessid" || word == "compnr") {
        const std::optional<int32_t> number = NextNumber(text, position);
        if (!number) return 1;
        if (word == "stmtid") {
            if (*number >= 0 && *number <= kLastStatementSlot) {
                current_statement_ = *number;
                Output("Current statement id set to %d.\n", *number);
            } else {
                Error("Invalid statement id %d  specified.\n", *number);
            }
        } else if (word == "sessid") {
            if (*number >= 0 && *number <= kLastSessionSlot) {
                current_session_ = *number;
                Output("Current session id set to %d.\n", *number);
            } else {
                Error("Invalid session id %d specified.\n", *number);
            }
        } else if (static_cast<uint32_t>(*number) <= kMaxCompnr) {
            compnr_ = static_cast<uint16_t>(*number);
            Output("Current company number set to %d.\n", *number);
        } else {
            Error("Invalid company number %d specified.\n", *number);
        }
    } else if (word == "datalang") {
        const std::optional<std::string> code = sql_console_next_word(text, position);
        if (!code) {
            Error("Syntax error: expected string; got %s\n", "");
        } else if (al_set_data_lang(*code)) {
            Output("Current data language set to '%s'.\n", code->c_str());
        } else {
            Error("Invalid data language '%s' specified.\n", code->c_str());
        }
    } else if (word == "prepare") {
        while (position < text.size() && is_white(text[position])) ++position;
        PerformActions(session, text.substr(position), "p");
        return 1;
    } else if (word == "buffersize" || word == "timeout" || word == "skiprows") {
        const std::optional<int32_t> number = NextNumber(text, position);
        if (!number) return 1;
        const char letter = word == "buffersize" ? 'd' : word == "timeout" ? 't' : 'k';
        PerformActions(session, {}, formatted("%c%d", letter, *number));
    } else if (word == "bind") {
        const std::optional<int32_t> number = NextNumber(text, position);
        if (!number) return 1;
        const std::optional<std::string> type = sql_console_next_word(text, position);
        static constexpr std::pair<const char*, char> kTypes[] = {
            {"integer", 'i'}, {"string", 's'}, {"raw", 'w'}, {"real", 'r'}, {"date", 'd'}, {"timestamp", 't'}};
        if (!type) {
            Error("Syntax error: expected data type; got %s\n", "");
            return 1;
        }
        if (*type == "null") {
            BindValue(*number, 'n', {});
        } else {
            char letter = 0;
            for (const auto& [name, code] : kTypes) {
                if (*type == name) letter = code;
            }
            if (letter == 0) {
                Error("Syntax error: expected data type %s, %s, %s, %s, %s or %s; got %s\n", "integer", "string", "raw",
                      "real", "date", "timestamp", type->c_str());
                return 1;
            }
            const std::optional<std::string> value = sql_console_next_word(text, position);
            if (!value) {
                Error("Syntax error: expected value; got %s\n", "");
                return 1;
            }
            BindValue(*number, letter, *value);
        }
    } else if (word == "exec") {
        PerformActions(session, {}, "e");
    } else if (word == "fetch") {
        const std::optional<std::string> all = sql_console_next_word(text, position);
        PerformActions(session, {}, all && *all == "all" ? "f*" : "f");
    } else if (word == "save") {
        for (const char* expected : {"retry", "values"}) {
            if (!sql_console_match_word(text, position, expected)) {
                const std::optional<std::string> got = sql_console_next_word(text, position);
                Error("Syntax error: expected '%s'; got %s\n", expected, got.value_or("").c_str());
                return 1;
            }
        }
        PerformActions(session, {}, "s");
    } else if (word == "retry" || word == "break" || word == "softclose") {
        PerformActions(session, {}, word == "retry" ? "r" : word == "break" ? "b" : "c");
    } else if (word == "destroy") {
        StatementSlot& slot = statements_[static_cast<size_t>(current_statement_)];
        slot.FreeArrays();
        slot.statement.reset();
    } else if (word == "create" || word == "drop" || word == "lock") {
        TableCommand(word, text, position);
    } else if (word == "sleep") {
        const std::optional<int32_t> seconds = NextNumber(text, position);
        if (!seconds) return 1;
        if (*seconds > 0) al_sleep_ms(int64_t{*seconds} * 1000);
    } else if (word == "show") {
        Output("Current statement id   : %d\n", current_statement_);
        Output("Current session id     : %d\n", current_session_);
        Output("Current company number : %d\n", compnr_);
        Output("Current data language  : %s\n", std::string(al_lang_code(al_current_lang())).c_str());
    } else if (word == "echo") {
        std::string words;
        while (const std::optional<std::string> next = sql_console_next_word(text, position)) {
            if (!words.empty()) words += ' ';
            words += *next;
        }
        Output("%s\n", words.c_str());
    } else if (word == "help") {
        Output("%s",
               "Commands\n--------\n commit\n rollback\n\n stmtid <number>\n sessid <number>\n compnr <number>\n"
               " datalang <iso-639.2 language code>\n\n start session\n stop session\n stop server\n\n"
               " prepare <statement>\n buffersize <number>\n timeout <number>\n"
               " bind <parameter number> integer|real|string|raw|date|timestamp <value>\n exec\n fetch [all]\n"
               " skiprows <number>\n save retry values\n retry\n break\n destroy\n\n create table <table name>\n"
               " drop table <table name>\n\n echo <word>...\n show\n help\n\n quit\n");
    } else {
        return 0;
    }
    while (const std::optional<std::string> left = sql_console_next_word(text, position))
        Error("Warning: word '%s' following action ignored\n", left->c_str());
    return 1;
}

}  // namespace tarv
