/*
 * Turns short textual descriptions into form files and runs a program against a session that lists
 * those forms. A description from classic_form or dump_form goes to write_form, which stores the
 * generated bytes in the machine's environment. run_with_forms then uses the program's first call
 * of dummy to set up the session, and records the arguments of the later calls. The form numbers
 * written have to lie within the count given to run_with_forms, since both sides build the name
 * ftdsls410N from them.
 */
#include "builtins/form_sets.h"

#include <gtest/gtest.h>

#include "builtins/permissions/session_record.h"
#include "db/dictionary/dictionary.h"
#include "display/formgen/formgen.h"
#include "env/users/user_record.h"
#include "util/strings.h"

namespace tarv::test {

namespace {

constexpr const char* kHeader16 =
    "description \"Orders\" \"2026-01-02\" \"7.3\" byte 1 byte 0 byte 3 byte 2 "
    "byte 0 byte 0 byte 0 byte 0 byte 0 byte 0 byte 0 byte 0\n";

}  // namespace

std::string classic_field(int row, int column, const std::string& name, int inpfld, char letter) {
    // The 55-field record: the name, the element, a text, the domain, three characters, inpfld.
    return "field " + std::to_string(row) + " " + std::to_string(column) + " 10 \"" + name +
           "\" short 0 \"\" \"\" raw \"" + letter + "  \" byte " + std::to_string(inpfld) + "\n";
}

std::string classic_form(const std::string& fields) {
    return std::string("kind 2\nrows 10\ncolumns 60\nposition 0 3 4\n") + kHeader16 + fields;
}

std::string dump_form(int kind, const std::vector<std::string>& names) {
    std::string description;
    if (kind == 0) {
        description = "kind 0\nrows 5\ncolumns 20\ndescription \"Dump\" \"s\" \"d\" \"u\" \"v\" zeros 12\n";
        for (const std::string& name : names)
            description += "field 1 1 10 \"" + name + "\" short 0 \"\" \"\" raw \"s  \" byte 1\n";
        return description;
    }
    // Kinds 3 and 4 keep the type letter in the domain block of a field without a domain.
    description = "kind " + std::to_string(kind) + "\nsection form\nsection flds\nsection doma\ndescription zeros 9\n";
    for (const std::string& name : names)
        description += "dump-field byte 1 byte 2 \"" + name + "\" short 1 \"\" \"\"\n";
    // A second pass over the names: two names give two dump-field lines and then two domain lines,
    // so the n-th domain belongs to the n-th field.
    for (size_t i = 0; i < names.size(); ++i)
        description += "domain raw \"s  \" \"\" \"\" \"\" long 0 byte 0 \"\" \"\"\n";
    return description;
}

void write_form(BuiltinMachine& machine, int number, const std::string& description) {
    auto bytes = formgen_write(description);
    // FAIL returns from this function, so the std::get below is reached only with bytes; the
    // calling test itself goes on.
    if (auto* error = std::get_if<FormgenError>(&bytes)) FAIL() << error->line << ": " << error->text;
    machine.environment.write("application/ftdsls2/fsls410" + std::to_string(number) + "2",
                              std::get<std::string>(bytes));
}

void give_form_set(BuiltinCall& call, int count) {
    user_record().pacc = "std";
    init_local_dd();
    auto& record = call.process().extension<builtins::SessionRecord>();
    // Forms count from 1. The five blanks are fixed, so ftdsls4101 becomes a name of 15
    // characters.
    for (int i = 1; i <= count; ++i)
        record.forms.push_back({.name = "ftdsls410" + std::to_string(i) + "     ", .digits = {0, 0}});
}

std::vector<std::string> run_with_forms(BuiltinMachine& machine, std::string_view program, int forms) {
    std::vector<std::string> lines;
    bool started = false;
    machine.on_dummy = [&](BuiltinCall& call) {
        // The program has to call dummy once before it uses a form; that call's arguments are not
        // recorded.
        if (!started) {
            started = true;
            return give_form_set(call, forms);
        }
        lines.push_back(arguments_line(call));
    };
    machine.run(machine.install(program));
    return lines;
}

std::string arguments_line(BuiltinCall& call) {
    std::vector<std::string> values;
    for (int index = 0; index < call.argc(); ++index)
        values.emplace_back(without_trailing_blanks(call.string_arg(index)));
    return join(values, ",");
}

}  // namespace tarv::test
