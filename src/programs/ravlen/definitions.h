// The report tables of the application dictionary, opened in company 000 of the session "ravlen".
#pragma once

#include <string>

#include "programs/ravlen/definition_table.h"

namespace tarv::ravlen {

struct Definitions {
    DefinitionTable vrcs{"ttadv111"};
    DefinitionTable labels{"ttadv140"};
    DefinitionTable reports{"ttadv330"};
    DefinitionTable texts{"ttadv335"};
    DefinitionTable fields{"ttadv332"};
    DefinitionTable layouts{"ttadv331"};
    DefinitionTable specials{"ttadv333"};
    DefinitionTable expressions{"ttadv334"};
    DefinitionTable parameters{"ttadv341"};
    bool logged_on = false;

    /// Logs on and opens them all; on failure the message to report, with the client's error number.
    std::string open();
    /// Closes what is open and logs off; later calls do nothing.
    void close();

    /// Sets the seven columns of the report's key, taken from the report record, in `table`.
    void set_report_key(DefinitionTable& table) const;
    /// Reads the first row of a layout sequence in `table`, from item `first` on; true when there is one. The rows of
    /// the sequence follow with `DefinitionTable::read(DB_NEXT) && in_range()`.
    bool read_sequence(DefinitionTable& table, int kind, std::string_view field, int sequence, int first) const;
};

/// The columns of a report's key, in the order of the code.
inline constexpr std::string_view kReportColumns[] = {"clan", "cpac", "vers", "rele", "cust", "cmod", "crep"};

}  // namespace tarv::ravlen
