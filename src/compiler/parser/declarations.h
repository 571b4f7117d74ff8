#pragma once

#include <optional>
#include <string>

#include "compiler/unit.h"

namespace tarv::compiler {

/// "fixed", "based" and "multibyte", alone or in pairs.
struct Attributes {
    uint32_t flags;
    const char* words;  // as messages name them; null when any type may have them
};

/// Declarations of variables, functions and parameters. The parser reports their parts in the order of the source; a
/// part without arguments is the token that was just read.
class Declarations {
public:
    explicit Declarations(Unit& unit) : unit_(unit), symbols_(unit.symbols), diagnostics_(unit.diagnostics) {}

    void begin_variables(uint32_t storage);
    void expect_name() { symbols_.set_declaring(true); }
    void add_type(uint32_t flags);
    void add_domain_type();
    void add_extended_type();

    void declare_variable();
    void add_empty_dimension();
    void add_dimension(const expr_desc& size);
    void end_dimensions();
    void add_attributes(Attributes attributes);
    void end_variable();
    void make_common(SymbolRecord& variable);

    void begin_function();
    void add_function_storage(uint32_t storage);
    void make_result_optional();
    void declare_function();
    void begin_parameter(uint32_t mode);
    void declare_parameter();
    void set_where_used();
    void end_parameter();
    void begin_optional_parameters() { required_parameters_ = parameters_; }
    /// Returns the function, which now has its prototype.
    Function* end_heading(bool is_open_ended);

private:
    /// What the next declared name gets.
    struct DeclaredType {
        uint32_t flags = flag::kIdentName;
        const SymbolRecord* domain = nullptr;
        std::string extension;
        bool is_optional = false;
    };

    void add_storage(uint32_t storage);
    void report_declared(const SymbolRecord& earlier);
    void refuse_builtin_variable(const std::string& name);
    void check_table(const std::string& name);
    void give_type(SymbolRecord& symbol) const;
    /// Makes `current_` a record that is only there to be compared with an earlier declaration.
    void use_scratch(const std::string& name);
    void add_size(uint32_t size);

    void declare_extern(SymbolRecord& declared);
    void compare_externs(const SymbolRecord& declared, const SymbolRecord& global);

    void compare_results(const Function& earlier);
    void check_parameter_redeclaration(const SymbolRecord& earlier);
    void set_function_arg_counts(uint32_t least, uint32_t most);

    Unit& unit_;
    SymbolTable& symbols_;
    Diagnostics& diagnostics_;

    DeclaredType type_;
    SymbolRecord* current_ = nullptr;
    SymbolRecord scratch_;

    Function* function_ = nullptr;
    bool is_first_declaration_ = false;
    uint32_t parameters_ = 0;
    std::optional<uint32_t> required_parameters_;  // known once the optional ones begin
};

}  // namespace tarv::compiler
