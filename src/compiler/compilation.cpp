/*
 * Runs a compilation from the built-in prototypes to a listing or an object image. compile_source
 * fills the unit: it parses the built-ins, emits the start code, parses the user's source, and
 * then checks the symbols as a whole. listing_text and object_image both finish the program from
 * that unit, so they need a compile_source before them. Faults go to the unit's diagnostics, where
 * a fatal one leaves by exception.
 */
#include "compiler/compilation.h"

#include <algorithm>

#include "compiler/code/finishing.h"
#include "compiler/listing/instruction_listing.h"
#include "compiler/parser/function_bodies.h"
#include "compiler/parser/parser.h"
#include "compiler/program_checks.h"
#include "object/codec.h"
#include "object/verifier.h"

namespace tarv::compiler {
namespace {

// Asks for the number of main first and that of the initializer second, before any source is read.
// Without the standard library no initializer is looked up. With it, the call from main is
// recorded by hand, as no source line makes it.
void init_compile_symbols(Unit& unit) {
    SymbolTable& symbols = unit.symbols;
    unit.main = &symbols.function_named("main");
    symbols.func_number(*unit.main);
    if (!unit.switches().standard_library) return;
    unit.initializer = &symbols.function_named("__initialize_object");
    symbols.func_number(*unit.initializer);
    unit.main->callees.push_back(unit.initializer);
}

// For other kinds of fault compile_fatal throws, so what follows deals with an illegal symbol
// alone. The search relies on a used symbol bearing the number in the fault.
void report_write_fault(Unit& unit, const object::WriteFault& fault) {
    if (fault.kind != object::WriteFault::Kind::kIllegalSymbol)
        unit.diagnostics.compile_fatal("%s", fault.text.c_str());
    const SymbolRecord* const symbol = *std::ranges::find_if(unit.symbols.symbol_list, [&](const SymbolRecord* kept) {
        return kept->state.used && kept->number == fault.symbol;
    });
    const ReportAt at(unit.diagnostics, symbol->position);
    unit.diagnostics.note(formatted("flag %011o", fault.flags));
    unit.diagnostics.compile_error("Illegal symbol '%s' in object. flag %011o", symbol->c_name(), fault.flags);
}

}  // namespace

void compile_source(Unit& unit) {
    Preprocessor& preprocessor = unit.preprocessor;
    init_compile_symbols(unit);
    preprocessor.open_builtins();
    if (unit.options.can_trace) {
        unit.diagnostics.compile_warning(Warning::kTracingCompiler, "zuv compiled with -DLEXDEBUG. (slower)");
    }
    parse_source(unit);
    preprocessor.close_source();
    emit_start_code(unit);

    preprocessor.src_open_main(unit.options.source_name);
    unit.source_path = unit.diagnostics.position().path();
    unit.main->position = {unit.diagnostics.position().file, 0};
    parse_source(unit);
    preprocessor.close_source();
    preprocessor.report_open_conditionals();

    for (const std::string& dll : unit.symbols.dll_list.texts()) unit.symbols.add_where_used(dll, WhereUsedKind::kDll);
    warn_unused(unit);
    check_unresolved(unit);
}

std::string listing_text(Unit& unit) {
    std::string text = "Instructions from programm: " + unit.options.source_name + "\n\n";
    list_code_range(code_finish_program(unit), unit.diagnostics, text, false);
    return text;
}

std::optional<std::string> object_image(Unit& unit) {
    object::ObjectFile file = code_finish_program(unit);
    object::WriteResult written = object::write_object_file(file);
    // Illegal symbols are reported one after another before giving up, so one run can show
    // several.
    for (const object::WriteFault& fault : written.faults) report_write_fault(unit, fault);
    if (!written.faults.empty()) return std::nullopt;

    // What is checked is the file as a machine will read it, so that a fault of the encoding is caught too.
    object::ObjectFile stored;
    if (const auto fault = object::read_object_file(written.image, stored)) {
        unit.diagnostics.compile_fatal("ERROR IN OBJECT CODE: %s", fault->text.c_str());
    }
    // The image has to be decoded first, because the expected checksum comes from the header just
    // read back.
    if (object::checksum_of(written.image, stored.header) != stored.header.checksum) {
        unit.diagnostics.compile_fatal("ERROR IN OBJECT CODE: wrong checksum");
    }
    if (const auto fault = object::verify(stored))
        unit.diagnostics.compile_fatal("ERROR IN OBJECT CODE: %s", fault->c_str());
    // The image is a member of a local, which a plain return would copy.
    return std::move(written.image);
}

}  // namespace tarv::compiler
