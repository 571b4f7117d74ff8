#include "compiler/listing/symbol_dump.h"

#include <algorithm>
#include <array>

namespace tarv::compiler {
namespace {

constexpr size_t kRuleLength = 80;

std::array<uint32_t, object::kMaxDimensions> dim_words(const SymbolRecord& symbol) {
    if (symbol.tok == Token::FUNCTION_NAME) {
        const auto& function = static_cast<const Function&>(symbol);
        return {function.min_arguments, function.max_arguments, byte_offsets(function.code).back()};
    }
    std::array<uint32_t, object::kMaxDimensions> words{};
    std::ranges::copy(symbol.sizes, words.begin());
    return words;
}

void add_constants(const TextList& pool, Token tok, std::vector<SymbolRecord>& records) {
    for (uint16_t number = 0; const std::string& text : pool.texts()) {
        records.push_back({.tok = tok, .name = text, .flags = flag::kConstant, .number = number++});
        if (tok == Token::STRING_CONSTANT) records.back().sizes.push_back(text.size());
    }
}

}  // namespace

std::string sym_flag_names(uint32_t flags, object::StateWords state) {
    const std::pair<bool, const char*> names[] = {
        {flags & flag::kLong, "LONG"},
        {flags & flag::kBoolean, "BOOLEAN"},
        {flags & flag::kDouble, "DOUBLE"},
        {flags & flag::kString, "STRING"},
        {flags & flag::kExtern, "EXTERN"},
        {flags & flag::kArray, "ARRAY"},
        {flags & flag::kFixed, "FIXED"},
        {flags & flag::kBased, "BASED"},
        {flags & flag::kTssString, "TSS_STRING"},
        {flags & flag::kCommon, "COMMON"},
        {flags & flag::kFunction, "FUNCTION"},
        {flags & flag::kDdName, "DD_NAME"},
        {flags & flag::kConstant, "CONSTANT"},
        {flags & flag::kKeyword, "KEYWORD"},
        {flags & flag::kCombined, "COMBINED"},
        {flags & flag::kBoolExpr, "BOOLEXPR"},
        {flags & flag::kMacro, "MACRO"},
        {state.used, "USED"},
        {state.declared, "DECLARED"},
        {flags & flag::kTable, "TABLE"},
        {flags & flag::kDomain, "DOMA"},
        {flags & flag::kStatic, "STATIC"},
        {flags & flag::kEnum, "ENUM"},
        {flags & flag::kBitset, "BITSET"},
        {flags & flag::kLabelName, "LABEL_NAME"},
        {state.optional, "OPTIONAL"},
        {state.ref_to_dll, "REF_TO_DLL"},
        {flags & flag::kWhereUsed, "WHERE_USED"},
        {flags & flag::kRefArg, "REF_ARG"},
        {flags & flag::kGlobal, "GLOBAL"},
        {flags & flag::kConstArg, "CONST_ARG"},
    };
    std::vector<const char*> set;
    for (const auto& [is_set, name] : names) {
        if (is_set) set.push_back(name);
    }
    return join(set, "|");
}

void sym_print(const SymbolRecord& symbol, std::FILE* out) {
    const auto dim = dim_words(symbol);
    std::fprintf(out, "%-20s %3d %3d %3u %3u %3u %3u %3u  %012o %s\n", symbol.c_name(), static_cast<int>(symbol.tok),
                 symbol.external ? symbol.external->number : symbol.number, symbol.dims(), dim[0], dim[1], dim[2],
                 dim[3], symbol.flags, symbol.scope ? symbol.scope->c_name() : "GLOBAL");
}

void sym_dump(const SymbolTable& symbols, std::FILE* out) {
    std::fputs("\nSYMBOLTABLE\n-----------\n", out);
    std::fprintf(out, "%-20s %3s %3s %4s %3s %3s %3s %3s %11s  %s\n", "naam", "tok", "sym", "dims", "[0]", "[1]", "[2]",
                 "[3]", "flags   ", "function");
    std::fprintf(out, "%s\n", std::string(kRuleLength, '-').c_str());

    std::vector<SymbolRecord> constants;
    add_constants(symbols.string_pool.list(), Token::STRING_CONSTANT, constants);
    add_constants(symbols.double_pool, Token::DOUBLE_CONSTANT, constants);
    std::vector<const SymbolRecord*> records(symbols.records().begin(), symbols.records().end());
    for (const SymbolRecord& constant : constants) records.push_back(&constant);

    std::ranges::stable_sort(records, {}, &SymbolRecord::name);
    for (const SymbolRecord* symbol : records) {
        if (symbol->number != 0 || (symbol->scope && !symbol->has(flag::kGlobal))) sym_print(*symbol, out);
    }
}

}  // namespace tarv::compiler
