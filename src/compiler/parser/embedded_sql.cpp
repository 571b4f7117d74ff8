/*
 * Compiles an embedded select, update or delete into calls of the sql.* built-ins and branches to
 * its sections. The constructor reads the text, emits the parse, has the text checked by the
 * engine for the current dialect and binds the host variables found in it. Explicit binds may
 * follow, then execute(), then the sections, and finish() closes the statement. The handle from
 * the parse is kept in the hidden variable id_, which later calls get as their first argument.
 * Branches to a section are collected in jump lists and patched in finish(), when all sections
 * have a position.
 */
#include "compiler/parser/embedded_sql.h"

#include "compiler/code/emission.h"
#include "compiler/parser/expressions.h"
#include "compiler/parser/statements.h"
#include "env/system/tools_version.h"

namespace tarv::compiler {

struct SqlStatement::Verb {
    const char* word;
    const char* missing;
    Token first_end;  // the keywords from this to `last_end` end the text
    Token last_end;

    bool is_select() const { return last_end == Token::ENDSELECT; }
};

namespace {

using enum Opcode;

// What the built-ins take and give.
constexpr uint32_t kDialect5Flag = 64;
constexpr uint32_t kDialect6Flag = 1024;
constexpr int32_t kEndOfSet = 110;
constexpr int32_t kEmptySet = 111;

// Indexed by Section, so the order must be that of the enum.
constexpr const char* kSectionWords[] = {"DO", "EOS", "EMPTY", "ERROR"};
// Only fills in the message; the cut itself is made by the scanner.
constexpr int kTextKilobytes = 8;

// Folds case and white space, then wants the phrase at the end and nowhere else. A query ending in
// "AS  SET With 1 rows" counts; one ending in "as set with 11 rows" does not, nor does a text that
// has the phrase twice.
bool sql_is_one_row(std::string_view text) {
    constexpr std::string_view kOneRow = "as set with 1 rows";
    std::string folded;
    for (const char c : trim(text)) {
        const bool is_layout = kWhiteSpace.find(c) != std::string_view::npos;
        if (!is_layout || !folded.ends_with(' ')) folded += is_layout ? ' ' : to_lower(c);
    }
    // The subtraction cannot wrap, since ends_with has already shown that the text is at least as
    // long as the phrase.
    return folded.ends_with(kOneRow) && folded.find(kOneRow) == folded.size() - kOneRow.size();
}

// The type must be masked with kTypeMask first, as an added flag such as kArray would make it miss
// its case. Without a result the checker is told nothing about the parameter.
std::optional<ParameterType> parameter_type(Type type) {
    switch (type) {
        case flag::kLong:
        case flag::kBoolean:
        case flag::kEnum:
        case flag::kBitset: return ParameterType::kLong;
        case flag::kDouble: return ParameterType::kDouble;
        case flag::kString: return ParameterType::kString;
        default: return std::nullopt;
    }
}

/// It is 0 until the statement has been parsed, which is then not done again.
SymbolRecord* declare_id(Unit& unit) {
    SymbolRecord& id = unit.symbols.sym_get(nullptr, formatted("sql_id__%d", ++unit.sql_statements));
    if (id.state.declared) {
        unit.diagnostics.compile_error("'%s' already declared at %s(%d).", id.c_name(), id.position.path(),
                                       id.position.line);
    }
    id.flags |= flag::kLong;
    id.state.declared = true;
    return &id;
}

// Null means that the name cannot be a variable or is not known; sql_implicit_binds() decides
// whether that is an error.
SymbolRecord* sql_host_variable(Unit& unit, const std::string& name) {
    if (find_keyword(name) || unit.symbols.lex_lookup_identifier(name, false).token != Token::NAME) return nullptr;
    return resolve_variable(unit, name);
}

void emit_break(Unit& unit, SymbolRecord& id) {
    code_push_symbol(unit, id);
    emit_builtin_call(unit, "sql.break", 1, UseCode::kIgnored);
}

}  // namespace

// Any keyword but SELECT and UPDATE gives the delete verb. The entries are static, so verb_ can
// stay a reference for the life of the statement.
const SqlStatement::Verb& SqlStatement::verb_of(Token keyword) {
    static constexpr Verb kSelect{"select", "'ENDSELECT' on 'SELECT'", Token::WHEREBIND, Token::ENDSELECT};
    static constexpr Verb kUpdate{"update", "'ENDUPDATE' on 'UPDATE'", Token::BINDINPUT, Token::ENDUPDATE};
    static constexpr Verb kDelete{"delete", "'ENDDELETE' on 'DELETE'", Token::BINDINPUT, Token::ENDDELETE};
    return keyword == Token::SELECT ? kSelect : keyword == Token::UPDATE ? kUpdate : kDelete;
}

// The current token must still be the verb, because the base class and verb_ both look it up there
// before read_text() moves the scanner on.
SqlStatement::SqlStatement(Unit& unit)
    : Block(unit, {verb_of(unit.token().token).missing, true, true}),
      verb_(verb_of(unit.token().token)),
      id_(declare_id(unit)),
      dialect_(unit.switches().sql_dialect) {
    statement_start(unit);
    // Taken before the text is read, so that what the checker finds is reported from the start of
    // the text and not from its end.
    const SourcePosition start = unit.diagnostics.position();
    const std::string text = read_text();
    is_one_row_ = sql_is_one_row(text);
    sql_emit_parse(text);
    {
        const ReportAt at(unit.diagnostics, start);
        check_text(text);
    }
    if (checked_) sql_implicit_binds();
}

std::string SqlStatement::read_text() {
    const SqlText sql = unit_.scanner.lex_sql_text(verb_.first_end, verb_.last_end);
    if (sql.is_cut) {
        unit_.diagnostics.compile_error("Buffer %d Kb too small for %s statement.", kTextKilobytes, verb_.word);
    }
    // The verb was consumed before the text was read, so it is put back in front, in lower case.
    return verb_.word + (' ' + sql.text);
}

void SqlStatement::check_text(const std::string& text) {
    SqlChecker* const checker = dialect_ == '5' ? unit_.sql_checkers.dialect_5 : unit_.sql_checkers.dialect_6;
    if (!checker) {
        return sql_error(
            0, formatted("SQL dialect '%c' is not available; choose another with '#pragma language sql'.", dialect_));
    }
    if (!checker->compile_sql_start()) unit_.diagnostics.compile_fatal("Failed to initialize SQL");
    checked_ = checker->sql_parse(text, *this);
}

void SqlStatement::sql_error(int line, std::string_view text) {
    unit_.diagnostics.compile_sql_error(line, text);
}

void SqlStatement::sql_name_used(std::string_view name, WhereUsedKind kind) {
    unit_.symbols.add_where_used(name, kind);
}

// Emits code that skips the parse when the id is already set. Otherwise sql.parse gets the text,
// MOVE stores its result in the id pushed before the text, and a result of 0 branches to the error
// section.
void SqlStatement::sql_emit_parse(const std::string& text) {
    push_id();
    const JumpList is_parsed = code_.branch_forward(TBNE);
    push_id();
    push_string(unit_, text);
    // The dialect is passed only where it differs from the default of the output format, which
    // makes the argument count 2 instead of 1.
    const bool names_dialect = dialect_ != default_sql_dialect(unit_.options.format);
    if (names_dialect) code_.emit(PUSHLONG, dialect_ == '5' ? kDialect5Flag : kDialect6Flag);
    emit_builtin_call(unit_, "sql.parse", names_dialect ? 2 : 1);
    code_.emit(MOVE);
    push_id();
    jump_to(kError, TBEQ);
    code_.patch_here(is_parsed);
}

void SqlStatement::sql_implicit_binds() {
    for (const auto& [name, is_target] : checked_->host_variables()) {
        SymbolRecord* const variable = sql_host_variable(unit_, name);
        // Outside dialect 5 an unknown name in an input place is passed over without a message,
        // while a select target has to be a variable.
        if (!variable && (is_target || dialect_ == '5')) {
            unit_.diagnostics.compile_error("SQL host variable ':%s' not declared.", name.c_str());
        }
        if (!variable) continue;
        if (!is_target) check_sql_parameter(name, variable->flags);
        push_id();
        push_string(unit_, name);
        code_push_symbol(unit_, *variable);
        call_checked(is_target ? "sql.select.bind" : "sql.where.bind", 3);
    }
}

// Gives the checker the type of an input parameter. Without a checked statement it does nothing,
// which is the case after a failed check and once execute() has run.
void SqlStatement::check_sql_parameter(const std::string& name, uint32_t flags) {
    if (dialect_ == '5' || !checked_ || !al_dt_version_flag3()) return;
    if (flags & flag::kArray)
        unit_.diagnostics.compile_error("SQL parameter '%s' should not be an array", name.c_str());
    if (const auto type = parameter_type(flags & kTypeMask)) checked_->sql_bind_input(name, *type);
}

void SqlStatement::bind_target() {
    call_checked("sql.select.bind", 3);
}

void SqlStatement::bind_input(const expr_desc& position, const expr_desc& value) {
    // A constant position serves as the parameter's name, so position 2 is checked as "2". A
    // computed position is known only at run time and goes unchecked.
    if (position.is_constant && position.type == flag::kLong) {
        check_sql_parameter(std::to_string(position.constant), value.type | (array_dims(value) > 0 ? flag::kArray : 0));
    }
    call_checked(verb_.is_select() ? "sql.where.bind" : "sql.bind.input", 3);
}

void SqlStatement::push_id() {
    code_push_symbol(unit_, *id_);
}

void SqlStatement::jump_to(Section section, Opcode branch) {
    code_.jump_list_append(sections_[section].entries, code_.branch_forward(branch));
}

void SqlStatement::call_checked(const char* builtin, uint32_t arguments) {
    emit_builtin_call(unit_, builtin, arguments);
    jump_to(kError, TBNE);
}

// execute() makes several of these tests in a row on the result of one call, so that result has to
// outlast a comparison that fails.
void SqlStatement::jump_on_result(int32_t result, Section section) {
    code_.push_long(result);
    jump_to(section, EQ21);
}

// Comes after the last bind and before the first section, since it drops the checked statement and
// sets to_end_ and fetch_, which the sections use.
void SqlStatement::execute() {
    checked_.reset();
    push_id();
    if (!verb_.is_select()) {
        emit_builtin_call(unit_, "sql.exec", 1);
        // 111 is not 0 either, so it has to be tested before TBNE would take it for an error.
        jump_on_result(kEmptySet, kEmpty);
        jump_to(kError, TBNE);
        to_end_ = code_.branch_forward(BRA);
        return;
    }
    call_checked("sql.exec", 1);
    // Later rows come back to this position, which is past sql.exec, so the query is executed once
    // and each round only fetches.
    fetch_ = code_.position();
    code_.emit(RESETBUF);
    push_id();
    emit_builtin_call(unit_, "sql.fetch", 1);
    jump_on_result(kEndOfSet, kEos);
    jump_on_result(kEmptySet, kEmpty);
    jump_to(kError, TBNE);
    jump_to(kDo, BRA);
}

void SqlStatement::begin_section(Section section) {
    end_section();
    if (sections_[section].start) {
        unit_.diagnostics.compile_error("%s%s already present.", to_upper(verb_.word).c_str(), kSectionWords[section]);
    }
    sections_[section].start = code_.position();
    open_section_ = section;
}

void SqlStatement::end_section() {
    if (!open_section_) return;
    const Section section = *std::exchange(open_section_, std::nullopt);
    // The section's normal way out. What follows depends on the section: DO goes on to the next
    // row, the others go past the statement.
    sections_[section].exits = code_.branch_forward(BRA);
    // The unreachable flag is cleared even if there are breaks, since the next section is entered
    // by branches of its own. This must precede the next line, which empties breaks_: a break gets
    // to the end, so a section with one does not leave.
    sections_[section].leaves = std::exchange(unit_.unreachable, false) && breaks_.empty();
    code_.jump_list_append(to_end_, std::exchange(breaks_, {}));

    // Only these sections may go on to another row. In an update or delete fetch_ is not set, so
    // there is nothing to continue with.
    const bool may_fetch = verb_.is_select() && (section == kDo || section == kError);
    if (!continues_.empty() && !may_fetch) {
        unit_.diagnostics.compile_error("CONTINUE not allowed in %s%s.", to_upper(verb_.word).c_str(),
                                        kSectionWords[section]);
    }
    code_.jump_list_patch(std::exchange(continues_, {}), fetch_);
}

void SqlStatement::add_missing_sections() {
    // Without DO, a select that has EOS runs through the rows to reach it, so the added DO just
    // branches back to the fetch. If EOS is missing too, the branch goes to the end after the
    // first row.
    if (verb_.is_select() && !sections_[kDo].start) {
        const bool loops = sections_[kEos].start.has_value();
        unit_.diagnostics.compile_warning(Warning::kMissingSelectdo, "Missing selectdo; %s.",
                                          loops ? "loop until selecteos" : "break generated");
        sections_[kDo].start = code_.position();
        code_.jump_list_append(loops ? sections_[kDo].exits : to_end_, code_.branch_forward(BRA));
    }
    // A missing section becomes a lone branch past the statement, so that the jumps already aimed
    // at it have a target.
    for (const Section section : {kEos, kEmpty, kError}) {
        if (sections_[section].start || (section == kEos && !verb_.is_select())) continue;
        sections_[section].start = code_.position();
        sections_[section].exits = code_.branch_forward(BRA);
    }
}

void SqlStatement::finish() {
    end_section();
    add_missing_sections();
    emit_line(unit_);
    if (verb_.is_select()) {
        // With a one-row text the end of DO goes straight to EOS, without another fetch. The list
        // is emptied here, or the loop below would patch it again. EOS has a start by now because
        // add_missing_sections() gave it one.
        code_.jump_list_patch(std::exchange(sections_[kDo].exits, {}), is_one_row_ ? *sections_[kEos].start : fetch_);
    }
    for (const SectionCode& section : sections_) {
        if (section.start) code_.jump_list_patch(section.entries, *section.start);
        code_.patch_here(section.exits);
    }
    code_.patch_here(to_end_);

    // The id is still 0 after a failed parse, and then sql.break is skipped.
    push_id();
    const JumpList not_parsed = code_.branch_forward(TBEQ);
    emit_break(unit_, *id_);
    code_.patch_here(not_parsed);
    // DO and EOS lie on the same path through the rows, so one of them leaving is enough, but
    // EMPTY and ERROR must leave as well. An update or delete gets neither DO nor EOS added, which
    // fits its branch to the end after a successful sql.exec.
    unit_.unreachable =
        (sections_[kDo].leaves || sections_[kEos].leaves) && sections_[kEmpty].leaves && sections_[kError].leaves;
}

// A return does not get to the sql.break that finish() emits, so the call is made here for each
// open statement.
void break_open_statements(Unit& unit) {
    for (SymbolRecord* id : unit.blocks.sql_ids()) emit_break(unit, *id);
}

}  // namespace tarv::compiler
