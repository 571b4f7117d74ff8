#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/diagnostics.h"
#include "compiler/options.h"
#include "compiler/scanner/scanner_client.h"

namespace tarv::compiler {

/// The switches that "#pragma" sets.
struct Switches {
    char variant = '0';        // the highest version of an include file that is taken
    bool line_records = true;  // whether a debug object gets LINE instructions; on at the start of every file
    bool standard_library = true;
    bool sticky = false;
    bool transactions = true;
    bool strict_boolean = false;
    char sql_dialect = '6';  // or '5'
};

/// The SQL dialect that a source starts with.
constexpr char default_sql_dialect(object::Release format) {
    return format == object::Release::k61 ? '5' : '6';
}

/// Carries out pragmas.
class Pragmas {
public:
    Pragmas(const CompileOptions& options, Diagnostics& diagnostics, ScannerClient& client);

    /// `text` is what follows "#pragma", or the value of the option -P.
    void pp_pragma(std::string_view text);

    /// A range of "#pragma language" must end in the file in which it starts.
    void enter_file();
    void leave_file();

    Switches& switches() { return switches_; }
    const Switches& switches() const { return switches_; }

private:
    bool set_switch(std::string_view text);
    void record_use(const std::string& text);
    void set_language(const std::string& text);
    void end_dialect(char dialect, const std::string& text);

    Diagnostics& diagnostics_;
    ScannerClient& client_;
    Switches switches_;
    /// For the command line and each open file, the dialects that its open ranges interrupted.
    std::vector<std::vector<char>> outer_dialects_;
};

}  // namespace tarv::compiler
