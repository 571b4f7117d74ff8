// The SQL console: reads statements and console commands from the keyboard, a file or a script, runs them on
// statement objects and prints their results in fixed-width columns.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sql/statement/statement.h"

namespace tarv {

/// The results of a successful and of a failed call; kSQLNoData is the one that found no (more) data.
inline constexpr int32_t kSQLSuccess = 0;
inline constexpr int32_t kSQLError = -1;

/// Reads the next word of `text` from `position`: leading blanks, tabs, carriage returns and newlines skipped; a word
/// in single quotes runs to the closing quote, a doubled quote standing for one; any other word to the next white
/// space. Nullopt when nothing is left.
std::optional<std::string> sql_console_next_word(std::string_view text, size_t& position);
/// Reads a word and moves on only when it equals `keyword`.
bool sql_console_match_word(std::string_view text, size_t& position, std::string_view keyword);
/// Reads an optional "-" and decimal digits, after leading white space; the number ends at the first other
/// character. Nullopt, with `position` past the white space, when no digit follows.
std::optional<int32_t> sql_console_next_number(std::string_view text, size_t& position);
/// True when the first word of `text` is exactly "quit".
bool sql_console_is_quit(std::string_view text);
/// Always 17 characters.
std::string sql_console_format_real(double value);

class SQLConsole {
public:
    enum class Encoding { kTss = 1, kUtf8 = 2 };
    static constexpr int32_t kLastStatementSlot = 10000;
    static constexpr int32_t kLastSessionSlot = 10;
    static constexpr size_t kMaxStatement = 100000;

    SQLConsole();
    ~SQLConsole();
    SQLConsole(const SQLConsole&) = delete;
    SQLConsole& operator=(const SQLConsole&) = delete;

    /// The whole run; the exit status.
    int Run(std::span<char* const> arguments);

    // The channels. Output and errors go to the output file and standard error unless a script is being recorded;
    // the recording gets all three, each line marked.
    void Output(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void OutputText(std::string_view text);
    void Error(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void EchoInput(std::string_view text);

private:
    struct StatementSlot {
        std::unique_ptr<SQLStatement> statement;
        bool heading_pending = false;
        int32_t column_count = 0;
        std::vector<const ColumnDescriptor*> columns;
        std::vector<SQLValueStore*> values;

        void FreeArrays() {
            columns.clear();
            values.clear();
            column_count = 0;
        }
    };

    // The program frame.
    void Usage() const;
    bool ReadScriptFile(const std::string& path);
    void StartRecording(const std::string& path);
    void Record(std::string_view mark, std::string_view text);
    void VRecordAndWrite(std::FILE* stream, std::string_view mark, const char* format, va_list arguments);
    char NextChar();
    bool ReadLine();
    void ReadStatements();
    void HandleStatement(std::string_view text);
    int ExecuteCommand(std::string_view text);
    void TableCommand(std::string_view keyword, std::string_view text, size_t& position);
    /// sql_console_next_number, reporting a missing number on the error channel.
    std::optional<int32_t> NextNumber(std::string_view text, size_t& position);
    int32_t CurrentSession() const { return sessions_[static_cast<size_t>(current_session_)]; }
    void StopServer(std::string_view text, size_t& position);

    // Execution (execution.cpp).
    void RunStatement(std::string_view text, int32_t session_id);
    void PerformActions(int32_t session_id, std::string_view text, std::string_view actions);
    void BindValue(int32_t number, char type, std::string_view value);
    int32_t Bind(SQLStatement& statement, int32_t number, char type, std::string_view value);
    int32_t BindInteractive(SQLStatement& statement, int32_t number);
    int32_t BindAllInteractive(SQLStatement& statement);
    StatementSlot* CurrentSlot();
    bool ReadColumns(SQLStatement& statement, std::vector<const ColumnDescriptor*>& columns,
                     std::vector<SQLValueStore*>& values);
    std::optional<std::string> ReadConsoleLine();

    // Printing (printing.cpp).
    void PrintHeader(std::span<const ColumnDescriptor* const> columns);
    void PrintRow(std::span<const ColumnDescriptor* const> columns, std::span<SQLValueStore* const> values);
    void PrintValue(const ColumnDescriptor& column, const SQLValueStore& value);
    void PrintElement(const ColumnDescriptor& column, const SQLValueStore& value);
    void PrintString(const char* text, int32_t length);
    void PrintBlob(const SQLValueStore& value);
    void PrintDiagnostics(const SQLStatement& statement);

    std::string program_name_ = "quarl";
    uint16_t compnr_ = 0;
    uint32_t prepare_mode_ = 0;
    bool schema_ = true;
    std::FILE* input_ = stdin;
    std::FILE* output_ = stdout;
    bool hex_ = false;
    std::string blob_directory_;
    int32_t blob_counter_ = 0;
    bool prompt_ = true;
    bool recording_ = false;
    std::FILE* record_file_ = nullptr;
    bool record_at_line_start_ = true;
    int32_t current_statement_ = 0;
    std::vector<StatementSlot> statements_;
    int32_t current_session_ = 0;
    std::vector<int32_t> sessions_;
    Encoding encoding_ = Encoding::kTss;
    std::optional<std::string> script_;
    size_t script_position_ = 0;
    std::string line_;
    size_t line_position_ = 0;
    const char* prompt_text_ = "quarl> ";
    /// Set by every failure that the console reports, so that the run ends with status 1.
    bool failed_ = false;
};

}  // namespace tarv
