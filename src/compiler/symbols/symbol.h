#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "compiler/code/code_buffer.h"
#include "compiler/diagnostics.h"
#include "compiler/scanner/token.h"
#include "object/object_file.h"

namespace tarv {
struct qpd_domain;
}

namespace tarv::compiler {

namespace flag = object::flag;

/// Type bits of a flag word. 0 is the type of what is not known yet, such as a function without a prototype.
using Type = uint32_t;

inline constexpr Type kEnumerated = flag::kEnum | flag::kBitset;
inline constexpr Type kTypeMask =
    flag::kLong | flag::kDouble | flag::kString | flag::kBoolean | flag::kExtended | kEnumerated;

struct Function;

/// What a name stands for. `tok` tells the kind: a variable (NAME), a domain, a value of one, the name of an extended
/// type, or one of the derived records below.
struct SymbolRecord {
    Token tok = Token::NAME;
    std::string name;
    uint32_t flags = 0;
    object::StateWords state;
    SourcePosition position;
    Function* scope = nullptr;  // null for the global one
    uint16_t number = 0;        // in the list of its kind, once it is used

    const qpd_domain* domain = nullptr;
    std::vector<uint32_t> sizes;  // one for each dimension; a string's length is the first
    std::string extension;        // the name of its extended type
    uint16_t where_used_kind = 0;
    int32_t value = 0;  // of a domain value

    SymbolRecord* external = nullptr;     // for an "extern" inside a function: the program's variable that it names
    const Function* listed_by = nullptr;  // the last function that took it into its trailer

    bool has(uint32_t any_of) const { return (flags & any_of) != 0; }
    Type type() const { return flags & kTypeMask; }
    uint32_t dims() const { return static_cast<uint32_t>(sizes.size()); }
    const char* c_name() const { return name.c_str(); }
};

struct Label : SymbolRecord {
    Position target = 0;
    JumpList pending{};
    bool is_reached = false;
};

/// What is known of an expression whose code has been emitted. It lies on the parser's stack, so it has no constructor.
struct expr_desc {
    Type type;  // with flag::kBoolExpr it leaves no value: it falls through when true, or takes one of its jumps
    uint32_t dims;
    const qpd_domain* domain;
    SymbolRecord* symbol;  // the variable or function that the value comes from
    bool is_constant;
    int32_t constant;  // a constant's value, or the number of a string; nothing for a double
    Position code_start;
    JumpList true_list;
    JumpList false_list;
};

/// Whether the value of a call is needed.
enum class UseCode { kValue, kIgnored };

/// A use of a function before its prototype, to be checked when that comes.
struct deferred_check {
    enum class Kind { kCall, kArgument, kResult };

    Kind kind;
    SourcePosition position;
    expr_desc value{};   // the argument, or what the result is used as
    uint32_t count = 0;  // the argument's number, or how many the call has
    UseCode use = UseCode::kValue;
};

struct Function : SymbolRecord {
    static constexpr uint32_t kOpenEnded = object::Prototype::kOpenEnded;

    uint32_t min_arguments = 0;
    uint32_t max_arguments = 0;
    std::vector<SymbolRecord*> parameters;
    StringMap<SymbolRecord*> names;  // of its scope
    std::vector<deferred_check> deferred;

    bool has_body = false;
    Routine code;
    std::vector<SymbolRecord*> locals;
    std::vector<SymbolRecord*> statics;
    std::vector<Function*> callees;
    std::optional<std::string> description;
    size_t dll = 0;  // with `ref_to_dll`: its place in the DLL list

    bool is_builtin() const { return has(flag::kGlobal); }
    bool has_prototype() const { return state.declared || state.ref_to_dll; }
    /// Those that the machine fills at a call; the optional ones are ordinary locals to it.
    std::span<SymbolRecord* const> required_parameters() const {
        return std::span(parameters).first(std::min<size_t>(min_arguments, parameters.size()));
    }
};

/// Null unless the symbol is a function.
inline Function* as_function(SymbolRecord* symbol) {
    return symbol && symbol->tok == Token::FUNCTION_NAME ? static_cast<Function*>(symbol) : nullptr;
}

}  // namespace tarv::compiler
