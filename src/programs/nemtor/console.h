#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "programs/nemtor/console_binder.h"
#include "statement/statement.h"

namespace tarv {

struct ConsoleSettings {
    std::FILE* input = stdin;
    std::FILE* output = nullptr;
    std::string blob_directory;
    uint32_t parse_mode = 0;
    Compnr compnr = kNoCompnr;
    int32_t buffer_size = 0;  // 0: not set
    int32_t timeout = 0;
};

/// Performs action strings on queries. It has its sessions for as long as it lives, and the client must be logged on.
class Console {
public:
    static constexpr int kLastSession = 15;

    explicit Console(const ConsoleSettings& settings);
    ~Console();

    /// Goes on to the end of the string, or to the first action that fails. False when an action failed; its reason is
    /// on standard error.
    bool qpc_perform_actions(std::string_view query, std::string_view actions);

private:
    static constexpr int kLastSlot = 10;

    struct Statement {
        ConsoleBinder binder;
        SqlHandle handle;  // null once it is closed
    };

    /// What an action string has chosen so far.
    struct Selection {
        std::shared_ptr<Statement> statement;
        size_t slot = 0;
        int32_t session = 0;
        Compnr compnr = 0;
    };

    using Number = std::optional<int32_t>;

    // Those that give a bool say whether the string goes on.
    bool perform(char action, Number number, std::string_view query);
    /// Always false.
    [[gnu::format(printf, 2, 3)]] bool complain(const char* format, ...);
    bool perform_on_statement(char action, Number number);
    bool use_session(Number number);
    bool parse(std::string_view query, Number id);
    bool qpc_cache_query(int32_t id);
    bool select_cached(Number id);
    void select_slot(int32_t slot);
    bool set_company(int32_t compnr);
    bool execute(SQLClassicHandle* handle);
    void fetch(SQLClassicHandle& handle, int32_t rows);
    bool close();

    ConsoleSettings settings_;
    int32_t main_session_;
    std::array<int32_t, kLastSession + 1> sessions_{};
    ValuePrinter printer_;
    ConsoleBinder no_statement_;  // hears that there is none
    std::array<std::shared_ptr<Statement>, kLastSlot + 1> slots_;
    std::map<int32_t, std::shared_ptr<Statement>> cache_;
    Selection current_;
    bool failed_ = false;  // by the current action string
};

}  // namespace tarv
