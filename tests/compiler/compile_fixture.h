/*
 * Compiles a source held in memory and keeps the results as plain strings for a test to read.
 * Constructing a Compiled runs the whole compilation: it sets up the diagnostics, the unit and a
 * simple SQL checker, compiles, and fills the public strings before it returns. Compiled is also
 * the source provider of its own unit, so the compiler's requests for files come back to it. A
 * test whose source needs the dictionary has to create a DictionaryEnvironment first.
 */
#pragma once

#include <map>
#include <string>

#include "compiler/captured_output.h"
#include "compiler/compilation.h"
#include "db/dictionary/dictionary.h"
#include "env/log/log.h"
#include "env/users/users.h"
#include "support/sample_dictionary.h"

namespace tarv::compiler {

/// An environment whose sample dictionary this process has open.
struct DictionaryEnvironment : test::Environment {
    /// `counted`: the tables have the reference counters without which the drivers refuse them.
    explicit DictionaryEnvironment(bool counted = true) {
        // The tables have to be in place, with their counters if asked for, before init_local_dd()
        // opens the dictionary.
        install_sample_dictionary(*this);
        if (counted) add_reference_counters(*this);
        log_start_program("test");
        al_init_user(0);
        init_local_dd();
    }
};

/// Accepts any statement without "wrong". Each ":name" is a host variable, which is a target before the "from".
class SimpleSqlChecker : public SqlChecker {
public:
    bool compile_sql_start() override { return true; }

    std::unique_ptr<CheckedStatement> sql_parse(const std::string& text, SqlListener& listener) override {
        if (const size_t wrong = text.find("wrong"); wrong != std::string::npos) {
            listener.sql_error(1 + std::count(text.begin(), text.begin() + wrong, '\n'), "wrong");
            return nullptr;
        }
        auto statement = std::make_unique<Statement>();
        // In "select a into :x from t where b = :y", :x stands before "from" and is a target,
        // while :y is not. Without a "from", find() gives npos and each variable of a select is a
        // target. A name used twice is entered twice.
        for (size_t colon = text.find(':'); colon != std::string::npos; colon = text.find(':', colon + 1)) {
            // With no blank, comma or newline after the name, the length computed from npos is
            // huge, and substr() cuts it to the end of the text.
            const std::string name = text.substr(colon + 1, text.find_first_of(" ,\n", colon) - colon - 1);
            const bool is_target = text.starts_with("select") && colon < text.find("from");
            // The test for an empty name comes first because front() needs a character. A colon
            // before a digit, as in 12:30, makes no variable.
            if (!name.empty() && is_letter(name.front())) statement->variables.push_back({name, is_target});
        }
        return statement;
    }

private:
    struct Statement : CheckedStatement {
        std::vector<HostVariable> host_variables() const override { return variables; }
        std::vector<HostVariable> variables;
    };
};

/// One compilation of a source in memory, "x", with a few built-ins. SQL dialect 6 has no engine, unless a test
/// lends it the checker of dialect 5 to see its code.
class Compiled : SourceProvider {
public:
    // Served for the name "zuv_vekta". Only the last two functions have bodies; the others are
    // prototypes.
    static constexpr const char* kBuiltins = R"(#pragma language sql switch 5
        function global exit()
        function global string chr$(long code)
        function global [long] text.len(const string text())
        function global long push.by.name(const string name())
        function global long bit.and(void a, void b)
        function global long bit.or(void a, void b)
        function global long bit.exor(void a, void b)
        function global long bit.inv(void a)
        function global long bit.in(void a, void b)
        function global long sql.parse(const string text(), [long flags])
        function global long sql.select.bind(...)
        function global long sql.where.bind(...)
        function global long sql.bind.input(...)
        function global long sql.exec(long id)
        function global long sql.fetch(long id)
        function global long sql.break(long id)
        function global show(const string code() whereused 5, [const string language() whereused "l"])
        global long pid
        #pragma nowarnings
        #pragma nodebug
        function __initialize_object() {}
        function message(const string text()) {}
    )";

    explicit Compiled(std::string source, CompileOptions options = {.output = CompileOptions::Output::kObject},
                      bool checks_dialect_6 = false)
        : source_(std::move(source)), options_(std::move(options)) {
        // Replaces a name given by the caller, because src_read_file() knows the source only as
        // "x".
        options_.source_name.assign(1, 'x');
        test::CapturedOutput reported;
        test::CapturedOutput printed;
        SimpleSqlChecker checker;
        Diagnostics diagnostics(options_, reported.file());
        Unit unit(options_, diagnostics, *this,
                  {.dialect_5 = &checker, .dialect_6 = checks_dialect_6 ? &checker : nullptr}, printed.file());
        try {
            compile_source(unit);
            // Ordinary errors let compile_source() return, so this is filled after them too; it
            // stays empty if compile_source() throws.
            where_used = unit.symbols.where_used().text();
            if (!diagnostics.has_errors()) {
                const bool lists = options_.output == CompileOptions::Output::kListing;
                output = lists ? listing_text(unit) : object_image(unit).value_or("");
            }
        } catch (const CompilationEnded&) {
            output.clear();
        }
        // Read after the try block, so that the messages of a compilation that ended early are
        // kept as well.
        messages = reported.text();
    }

    std::string output;  // the object or the listing; empty after an error
    std::string messages;
    std::string where_used;

private:
    SourceText src_read_file(const std::string& name, char) override {
        // Other names read as empty files instead of failing.
        return {name, name == "x" ? source_ : name == "zuv_vekta" ? kBuiltins : ""};
    }
    std::string open_include_file(const std::string& name) override { return name; }

    std::string source_;
    CompileOptions options_;
};

}  // namespace tarv::compiler
