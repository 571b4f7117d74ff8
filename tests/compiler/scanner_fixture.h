/*
 * Scans files held in memory and gives the tokens back as one string, so that a test can compare
 * them at a glance. ScannerFixture owns the whole chain from options to scanner and plays both
 * outside roles itself: it supplies the files and answers the lookups of names, recording in notes
 * what it is told. The scan runs only when tokens() or the scanner is called, so messages are
 * complete only afterwards; expect_scans() keeps to that order for tables of cases.
 */
#pragma once

#include <gmock/gmock.h>

#include <map>
#include <string>
#include <vector>

#include "compiler/captured_output.h"
#include "compiler/scanner/scanner.h"

namespace tarv::compiler {

/// A scanner over files in memory, whose main source is "main".
class ScannerFixture : SourceProvider, ScannerClient {
public:
    using Files = std::map<std::string, std::string>;

    explicit ScannerFixture(std::string source, CompileOptions given = {}, Files includes = {})
        : files(std::move(includes)), options(std::move(given)) {
        // Replaces an include of the same name, and has to come before "main" is opened.
        files["main"] = std::move(source);
        preprocessor.src_open_main("main");
    }

    /// The texts of the tokens that are left, between blanks; strings are in single quotes, and labels end in '@'.
    std::string tokens() {
        std::vector<std::string> texts;
        try {
            for (Token token; (token = scanner.lex_token()) != Token::END_OF_FILE;) {
                const std::string& text = scanner.current().text;
                texts.push_back(token == Token::STRING_CONSTANT ? "'" + text + "'" : text);
                if (token == Token::LABEL_NAME) texts.back() += '@';
                // The scanner has to be told before the next token is read that a label follows.
                if (token == Token::GOTO) scanner.expect_label();
            }
            // Reached only at a normal end: a compilation that ended early gets "<ended>" after
            // its tokens and no further message about open conditionals.
            preprocessor.close_source();
            preprocessor.report_open_conditionals();
        } catch (const CompilationEnded&) {
            texts.emplace_back("<ended>");
        }
        return join(texts, " ");
    }

    Files files;
    CompileOptions options;
    std::vector<std::string> notes;  // what the symbol table was told
    test::CapturedOutput messages;
    test::CapturedOutput trace;
    // From here the order of the members matters: each is built from ones declared above it.
    Diagnostics diagnostics{options, messages.file()};
    Preprocessor preprocessor{options, diagnostics, *this, *this, trace.file()};
    Scanner scanner{preprocessor};

private:
    // An unknown name makes at() throw std::out_of_range, which tokens() does not catch, so the
    // test fails instead of scanning an empty file.
    SourceText src_read_file(const std::string& name, char) override { return {name, files.at(name)}; }
    std::string open_include_file(const std::string& name) override { return name; }

    // No symbols are known here; the kind of a name depends only on whether a parenthesis follows.
    Name lex_lookup_identifier(std::string_view, bool before_parenthesis) override {
        return {before_parenthesis ? Token::FUNCTION_NAME : Token::NAME, nullptr};
    }
    SymbolRecord* lex_lookup_label(std::string_view) override { return nullptr; }
    void add_where_used(std::string_view name, WhereUsedKind kind) override {
        // The kind is written as its number, as in "2 tccom001" for a table.
        notes.push_back(std::to_string(static_cast<int>(kind)) + " " + std::string(name));
    }
    void add_dll_list(std::string_view name) override { notes.push_back("dll " + std::string(name)); }
    void ident_add_text(std::string_view text) override { notes.emplace_back(text); }
};

struct ScanCase {
    std::string source;
    std::string tokens;
    std::string message = {};  // a part of the only one
};

inline void expect_scans(const std::vector<ScanCase>& cases, const CompileOptions& options = {},
                         const ScannerFixture::Files& includes = {}) {
    for (const ScanCase& expected : cases) {
        // Some sources run to thousands of characters, so only their start labels a failure.
        SCOPED_TRACE(expected.source.substr(0, 200));
        ScannerFixture fixture(expected.source, options, includes);
        EXPECT_EQ(fixture.tokens(), expected.tokens);
        const std::string messages = fixture.messages.text();
        // Messages are counted by lines. An empty expected message demands none at all, which the
        // substring check below could not show, as it accepts an empty text everywhere.
        EXPECT_EQ(split_lines(messages).size(), expected.message.empty() ? 0u : 1u) << messages;
        EXPECT_THAT(messages, testing::HasSubstr(expected.message));
    }
}

}  // namespace tarv::compiler
