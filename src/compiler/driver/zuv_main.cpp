#include "compiler/driver/zuv_main.h"

#include <cstdlib>

#include "compiler/compilation.h"
#include "compiler/driver/classic_checker.h"
#include "compiler/driver/command_line.h"
#include "compiler/driver/output_files.h"
#include "compiler/driver/statement_checker.h"
#include "compiler/listing/symbol_dump.h"
#include "compiler/tool_startup.h"
#include "env/log/log.h"
#include "env/system/tools_version.h"
#include "env/users/user_record.h"
#include "ipc/remote_file_servers.h"
#include "ipc/shared_memory.h"
#include "platform/stop_signals.h"
#include "text/locale.h"
#include "util/short_options.h"

namespace tarv::compiler {
namespace {

using object::Release;

/// The first tools interface version that goes with the 7.2 format.
constexpr int32_t kFirstTivOf72 = 900;

std::optional<Release> checked_format(Release format, int32_t tiv) {
    if (format == Release::k61 && tiv >= kFirstTivOf72) {
        std::fprintf(stderr, "Object format 6.1 conflicts with TIV %d not below %d\n", tiv, kFirstTivOf72);
    } else if (format == Release::k72 && tiv > 0 && tiv < kFirstTivOf72) {
        std::fprintf(stderr, "Object format 7.2 conflicts with non-zero TIV %d below %d\n", tiv, kFirstTivOf72);
    } else {
        return format;
    }
    return std::nullopt;
}

/// Nothing after saying why.
std::optional<Release> choose_format(std::optional<Release> given, int32_t tiv) {
    if (given) return checked_format(*given, tiv);
    if (tiv == 0 && !determine_DT_version()) {
        std::fputs(
            "Failed to determine Development Tools version in order to determine object format to be generated\n",
            stderr);
        return std::nullopt;
    }
    const bool installs = user_record().pacc == "Install";
    if (tiv == 0 ? al_dt_version_flag2() || installs : tiv >= kFirstTivOf72) return Release::k72;
    std::fputs("Generating 6.1 object format\n", stderr);
    return Release::k61;
}

/// A fatal error of the text support ends the run; the shared memory is let go first, as the server counts its users.
void compile_signal_handler(TssErrorKind kind, std::string_view message) {
    if (kind != TssErrorKind::kFatal && kind != TssErrorKind::kWarning) return;
    log_mesg("signal handler", 0, "%s", std::string(message).c_str());
    if (kind != TssErrorKind::kFatal) return;
    if (!shm_is_detached()) unlink_shm();
    std::exit(EXIT_FAILURE);
}

void apply_directives(const CompileRequest& request, Unit& unit) {
    Preprocessor& preprocessor = unit.preprocessor;
    preprocessor.pp_define_option("REL6_2");
    for (const auto& [kind, text] : request.directives) {
        switch (kind) {
            case CompileRequest::Directive::kDefine: preprocessor.pp_define_option(text); break;
            case CompileRequest::Directive::kPragma: preprocessor.pp_pragma(text); break;
            case CompileRequest::Directive::kDll: unit.symbols.add_dll_list(text); break;
        }
    }
    if (unit.options.format == Release::k72) preprocessor.pp_define_option("REL7_2");
    if (unit.options.tiv != 0) preprocessor.pp_define_option(formatted("HALDEN_TIV_LEVEL=%d", unit.options.tiv));
}

void code_generate(const CompileRequest& request, Unit& unit) {
    const std::string& name = unit.options.output_name;
    if (unit.diagnostics.has_errors()) return;
    if (unit.options.output == CompileOptions::Output::kListing) {
        write_text_file(name, listing_text(unit), unit.diagnostics);
        if (request.dumps_symbols) std::printf("Generated: '%s' Readable Instructions\n", name.c_str());
    } else if (unit.options.output == CompileOptions::Output::kObject) {
        const std::optional<std::string> image = object_image(unit);
        if (!image) return;
        write_object(name, *image, unit.diagnostics);
        if (request.dumps_symbols) std::printf("Generated: '%s' Objectfile\n", name.c_str());
    }
}

void compile(const CompileRequest& request, Diagnostics& diagnostics) {
    const CompileOptions& options = request.options;
    const CompileServices services(request.uses_shared_memory, diagnostics);
    SourceFiles files(options, diagnostics);
    ClassicChecker classic;
    StatementChecker engine(classic);
    Unit unit(options, diagnostics, files, {.dialect_5 = &classic, .dialect_6 = &engine});

    apply_directives(request, unit);
    compile_source(unit);
    code_generate(request, unit);
    if (options.where_used_levels != 0) {
        write_text_file(*request.where_used_file, unit.symbols.where_used().text(), diagnostics);
    }
    if (request.dumps_symbols) sym_dump(unit.symbols, stdout);
}

int compile_and_report(const CompileRequest& request) {
    ErrorDocument document(request.options.source_name);
    if (request.xml_file && !document.xmlErrorOpen(*request.xml_file)) return EXIT_FAILURE;

    Diagnostics diagnostics(request.options, stderr, request.xml_file ? &document : nullptr);
    try {
        compile(request, diagnostics);
    } catch (const CompilationEnded&) {
        // The reason is among the messages.
    }
    diagnostics.compile_summary();
    const MessageTotals& totals = diagnostics.totals();
    if (!diagnostics.has_errors() && totals.warnings == 0 && !request.missing_object_note.empty()) {
        std::fputs(request.missing_object_note.c_str(), stderr);
    }
    if (request.xml_file && !document.xmlErrorClose()) return EXIT_FAILURE;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return diagnostics.exit_status();
    diagnostics.system_error("stdout");
    return EXIT_FAILURE;
}

}  // namespace

int zuv_main(std::span<char* const> arguments, CompilerBuild build) {
    CompileRequest request;
    CompileOptions& options = request.options;
    options.can_trace = build == CompilerBuild::kTracing;
    answer_help(arguments, [&](std::FILE* stream) { print_zuv_usage(stream, arguments.front()); });
    if (const auto status = read_command_line(arguments, request)) return *status;

    start_logging(arguments.front());
    start_user();
    if (!request.package_combination.empty()) user_record().pacc = request.package_combination;
    // An object or a list named with a host is written there.
    plug_in_remote_files();

    const std::optional<Release> format = choose_format(request.format, options.tiv);
    if (!format) return EXIT_FAILURE;
    options.format = *format;
    if (options.source_name.empty()) return zuv_usage(arguments.front());
    if (options.where_used_levels != 0 && !request.where_used_file) {
        std::fputs("Missing -f filename for 'where used' output\n", stderr);
        return EXIT_FAILURE;
    }

    TSSchange_locale(kDefaultLocaleName, compile_signal_handler);
    platform::ignore_interrupts();
    return compile_and_report(request);
}

}  // namespace tarv::compiler
