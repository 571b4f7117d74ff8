#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/diagnostics.h"
#include "compiler/scanner/macros.h"
#include "compiler/scanner/source_input.h"
#include "compiler/scanner/source_trace.h"

namespace tarv::compiler {

/// "#if" and its kin. A conditional is not tied to a file: it may open in one and close in another.
class Conditionals {
public:
    static constexpr size_t kMaxNesting = 49;

    enum class Directive { kIf, kIfdef, kIfndef, kElif, kElse, kEndif };

    static std::optional<Directive> directive_of(std::string_view word);

    Conditionals(Diagnostics& diagnostics, SourceInput& input, const MacroTable& macros, SourceTrace& trace)
        : diagnostics_(diagnostics), input_(input), macros_(macros), trace_(trace) {}

    /// Carries out the directive whose word was just read, and skips lines until they are to be compiled again.
    void pp_if_directive(Directive directive);

    /// Reports and closes every conditional that is open.
    void report_open();

private:
    struct Level {
        bool enclosing_active;
        bool active;
        bool taken;
        bool in_else;
        uint16_t line;
    };

    bool active() const { return levels_.empty() || levels_.back().active; }

    void carry_out(Directive directive);
    void open_level(Directive directive, const std::string& condition);
    void enter_elif(const std::string& condition);
    bool evaluate(Directive directive, const std::string& condition);
    /// The next conditional directive; nothing at the end of the current text.
    std::optional<Directive> pp_skip_block();
    void skip_line();

    Diagnostics& diagnostics_;
    SourceInput& input_;
    const MacroTable& macros_;
    SourceTrace& trace_;
    std::vector<Level> levels_;
};

}  // namespace tarv::compiler
