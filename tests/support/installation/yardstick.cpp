#include "support/installation/yardstick.h"

#include "support/programs.h"

namespace tarv::test {

std::string installation_file_of_parameters(const std::string& root, const std::string& prefix, int parameters) {
    std::string text = "<?xml version=\"1.0\"?>\n<RDBMS_INSTALLATION QRV=\"" + root +
                       "\">\n\t<ACTION/>\n\t<DB_ERROR ERROR_CODE=\"\" ERROR_MESSAGE=\"\"/>\n\t<PRIVATE_ATTRIBUTES/>\n"
                       "\t<OPTION_SET NAME=\"ttmorv.dba.local\" ID=\"10\" CURRENT=\"TRUE\">\n";
    for (int i = 0; i < parameters; ++i) {
        text += "\t\t<CONFIGURATION_PARAMETER VALID=\"TRUE\" NAME=\"" + prefix + std::to_string(i) +
                "\" VALUE=\"10\" FIXEDVALUE=\"FALSE\" CURRENTVALUE=\"\" DEFAULTVALUE=\"10\" MINIMUM=\"1\" "
                "MAXIMUM=\"100\" TYPE=\"INT\" ADVANCED=\"TRUE\"/>\n";
    }
    return text + "\t</OPTION_SET>\n</RDBMS_INSTALLATION>\n";
}

std::optional<std::string> run_psql_scripts(const std::string& address, const std::vector<std::string>& scripts,
                                            const std::string& password) {
    std::vector<std::string> variables;
    if (!password.empty()) variables.push_back("PGPASSWORD=" + password);
    for (const std::string& script : scripts) {
        const ProgramResult result =
            run_program({.program = "psql",
                         .arguments = {"-X", "-q", "-v", "ON_ERROR_STOP=1", "-d", address, "-c", script},
                         .variables = variables});
        if (result.status != 0) return result.errors;
    }
    return std::nullopt;
}

}  // namespace tarv::test
