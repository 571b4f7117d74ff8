#pragma once

#include <array>
#include <memory>
#include <optional>

#include "compiler/unit.h"

namespace tarv::compiler {

/// A "select", "update" or "delete". Its text is checked by an SQL engine and becomes a string constant; the code
/// calls the sql.* built-ins and branches on their results to the sections.
class SqlStatement : public Block, SqlListener {
public:
    enum Section { kDo, kEos, kEmpty, kError, kSectionCount };

    /// Right after the verb: it reads the text.
    explicit SqlStatement(Unit& unit);

    SymbolRecord* sql_id() const override { return id_; }

    /// Before the position of a bind clause, and after its value.
    void begin_bind() { push_id(); }
    void bind_target();
    void bind_input(const expr_desc& position, const expr_desc& value);

    void execute();
    /// Also ends the section before it.
    void begin_section(Section section);

private:
    struct Verb;

    struct SectionCode {
        JumpList entries{};
        JumpList exits{};
        std::optional<Position> start;
        bool leaves = false;  // control gets from it neither to the next row nor to the end
    };

    static const Verb& verb_of(Token keyword);

    void finish() override;
    void sql_error(int line, std::string_view text) override;
    void sql_name_used(std::string_view name, WhereUsedKind kind) override;

    std::string read_text();
    void check_text(const std::string& text);
    void sql_emit_parse(const std::string& text);
    void sql_implicit_binds();
    void check_sql_parameter(const std::string& name, uint32_t flags);

    void push_id();
    void jump_to(Section section, Opcode branch);
    /// Calls a built-in that answers 0 when all is well.
    void call_checked(const char* builtin, uint32_t arguments);
    void jump_on_result(int32_t result, Section section);

    void end_section();
    void add_missing_sections();

    const Verb& verb_;
    SymbolRecord* id_;
    const char dialect_;
    std::unique_ptr<CheckedStatement> checked_;
    bool is_one_row_ = false;

    Position fetch_ = 0;
    std::array<SectionCode, kSectionCount> sections_;
    std::optional<Section> open_section_;
    JumpList to_end_{};
};

/// Before a "return": ends every open statement, from the innermost out.
void break_open_statements(Unit& unit);

}  // namespace tarv::compiler
