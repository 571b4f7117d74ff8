#pragma once

#include <deque>
#include <span>
#include <string_view>
#include <vector>

#include "compiler/scanner/scanner_client.h"
#include "compiler/symbols/symbol.h"
#include "compiler/symbols/text_list.h"
#include "compiler/symbols/where_used.h"

namespace tarv::compiler {

/// The names of a compilation, and the lists that number them for the code. Records live as long as the table.
///
/// There are two scopes at most: the program's and a function's. Functions and domains are reserved words in both.
class SymbolTable : public ScannerClient {
public:
    SymbolTable(const CompileOptions& options, Diagnostics& diagnostics)
        : diagnostics_(diagnostics), where_used_(options.where_used_levels, diagnostics) {}

    /// A variable is left to be looked up when the parser gets to it: the scanner is often one token ahead of the end
    /// of a declaration.
    Name lex_lookup_identifier(std::string_view name, bool before_parenthesis) override;
    Label* lex_lookup_label(std::string_view name) override;
    void add_where_used(std::string_view name, WhereUsedKind kind) override { where_used_.add_where_used(name, kind); }
    void add_dll_list(std::string_view name) override { dll_list.number_of(name); }
    void ident_add_text(std::string_view text) override { ident_list.emplace_back(text); }

    /// The function whose parameters or body are being compiled.
    Function* scope() const { return scope_; }
    /// The same, but only in its body.
    Function* current_function() const { return in_body_ ? scope_ : nullptr; }
    void enter_heading(Function& function) { scope_ = &function; }
    void enter_body(Function& function);
    void leave_function();

    /// While set, an unknown name is about to be declared, and so neither a call nor a value of a domain.
    void set_declaring(bool declaring) { declaring_ = declaring; }

    // These return null when there is none.
    SymbolRecord* sym_find(const Function* scope, std::string_view name) const;
    /// In the current scope, else in the global one.
    SymbolRecord* find_variable(std::string_view name) const;
    SymbolRecord* find_table(std::string_view name) const;
    Function* find_function(std::string_view name) const;

    /// The record of that name in the scope, which is made if need be.
    SymbolRecord& sym_get(Function* scope, std::string_view name);
    Function& function_named(std::string_view name);
    SymbolRecord& declare_domain(std::string_view name);

    /// The number by which code names a variable. From here on the current function lists it.
    uint16_t use_variable(SymbolRecord& variable);
    void sym_number(SymbolRecord& variable);
    /// Numbers a function or a built-in at its first use.
    void func_number(Function& function);
    /// Ends the compilation when the built-in has no prototype.
    uint16_t find_builtin_prototype(const char* name);

    /// Every record, in the order in which they were made.
    std::span<SymbolRecord* const> records() const { return records_; }
    /// Those of the current function, in the order of their first mention.
    std::span<Label* const> label_list() const { return label_list_; }
    WhereUsed& where_used() { return where_used_; }

    std::vector<SymbolRecord*> symbol_list;
    std::vector<Function*> function_list;
    TextList builtin_list;
    StringConstants string_pool;
    TextList double_pool;
    TextList dll_list;
    std::vector<std::string> ident_list;

private:
    template <class Record>
    Record& sym_declare(std::deque<Record>& store, Function* scope, std::string_view name, Token tok, uint32_t flags);

    Diagnostics& diagnostics_;
    WhereUsed where_used_;

    std::deque<SymbolRecord> plain_records_;
    std::deque<Function> functions_;
    std::deque<Label> labels_;
    std::vector<SymbolRecord*> records_;

    StringMap<SymbolRecord*> reserved_names_;
    StringMap<SymbolRecord*> global_names_;
    StringMap<Label*> label_names_;
    std::vector<Label*> label_list_;

    Function* scope_ = nullptr;
    bool in_body_ = false;
    bool declaring_ = false;
};

}  // namespace tarv::compiler
