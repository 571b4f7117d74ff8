// Form sets for the tests of the form built-ins: form files written into the environment's application folder, and
// a session whose form list names them.
#pragma once

#include <string>
#include <vector>

#include "builtins/builtin_machine.h"

namespace tarv::test {

/// A field item of a classic form: its name, a string type letter and inpfld (3 ends the field sequence).
std::string classic_field(int row, int column, const std::string& name, int inpfld, char letter = 's');
/// A classic form of 10 rows and 60 columns with these field items.
std::string classic_form(const std::string& fields);
/// A form dump of kind 0, 3 or 4 with string fields of these names.
std::string dump_form(int kind, const std::vector<std::string>& names);

/// The form ftdsls410N of the language 2 from its description.
void write_form(BuiltinMachine& machine, int number, const std::string& description);

/// Gives the calling process a session with the forms ftdsls4101 to ftdsls410N, and the dictionary.
void give_form_set(BuiltinCall& call, int count);

/// Runs the program, whose first call of dummy gets the form set of `forms` forms; the lines of the later calls.
std::vector<std::string> run_with_forms(BuiltinMachine& machine, std::string_view program, int forms);

/// The arguments of a call, each without trailing blanks, joined by ','.
std::string arguments_line(BuiltinCall& call);

}  // namespace tarv::test
