/*
 * Writes small files that give sessions, reports and tables a level, then checks which level the
 * rdi sensitivity builtins return for them. The fixture's run() installs a 4GL program whose first
 * dummy() lets the C++ handler prepare the process and whose later dummy() calls hand their
 * results back as lines. The labeling setting and the state cleared by sens_reset() live outside
 * the fixture, so they are set before a test and put back after it. The last tests add levels that
 * come from forms and report pools.
 */
#include <gmock/gmock.h>

#include <filesystem>

#include "builtins/builtin_machine.h"
#include "builtins/display/forms/form_loading.h"
#include "builtins/form_sets.h"
#include "builtins/sensitivity/sensitivity.h"
#include "db/dictionary/table.h"
#include "support/sample_dictionary.h"
#include "vm/process/process.h"
#include "vm/settings.h"

namespace tarv::test {
namespace {

using builtins::LoadedField;
using builtins::LoadedForm;

// The bare dummy() has to come first, because the handler sets the company and the names there and
// the rdi calls below depend on them. Calls without an argument ask about the running session and
// report.
constexpr std::string_view kProgram = R"(
function main()
{
	dummy()
	dummy(rdi.session.sensitivity(), rdi.report.sensitivity("abc"), rdi.report.sensitivity("low"),
		rdi.report.sensitivity("none"), rdi.report.sensitivity())
	dummy(rdi.tablefield.sensitivity("tccom001.cuno"), rdi.tablefield.sensitivity("tccom001.nama"),
		rdi.tablefield.sensitivity("tcibd001.item"), rdi.tablefield.sensitivity(""))
}
)";

class Sensitivity : public testing::Test {
protected:
    void SetUp() override {
        builtins::sens_reset();
        settings().sens_labeling_enabled = 1;
        machine_.environment.write("lib/sensitivity_sessions",
                                   "# sessions\n a b c : * : 3\nabc:002:4\nno level here\n");
        machine_.environment.write("lib/sensitivity_reports", "abc:*:5\nabc:001:7\nlow:*:-5\n:comment:9\nrabc:*:2\n");
        // For tccom001.cuno in company 1 the field's own entry gives 4 and the later generic entry
        // 6, so the answer is 6. In company 2 the entry for 002 raises it to 8.
        machine_.environment.write("lib/sensitivity_tables",
                                   "tccom001:tccom001.cuno:001:4\ntccom001:*:*:2\ntccom001:*:*:6\n"
                                   "tccom001:*:002:8\n");
    }
    void TearDown() override {
        settings().sens_labeling_enabled = 0;
        builtins::sens_reset();
    }

    /// What the program's second and third lines show in the company, with the object and session names.
    std::vector<std::string> run(int16_t company, int32_t report_fields = 0) {
        std::vector<std::string> lines;
        // The handler refers to locals of this call of run(), so it is replaced before the machine
        // runs again.
        machine_.on_dummy = [&](BuiltinCall& call) {
            mir_process& process = call.process();
            if (call.argc() == 0) {
                process.company = company;
                process.session_name = "abc";
                process.program_name = "rabcx";
                // The program name rabcx leads to the report rabc with level 2. With 0 here the
                // nameless report gives 2, with 9 it gives 9.
                process.extension<builtins::ReportSensitivity>().table_fields = report_fields;
                return;
            }
            std::vector<std::string_view> values;
            for (int index = 0; index < call.argc(); ++index) values.push_back(call.string_arg(index));
            lines.push_back(join(values, ","));
        };
        machine_.run(machine_.install(kProgram));
        return lines;
    }

    BuiltinMachine machine_;
};

TEST_F(Sensitivity, NamesTakeTheHighestLevelOfTheirCompanyAndGenericKeys) {
    // Blanks inside keys are dropped, a negative level counts as none, the later of two equal keys wins, and a
    // report without a name is the object's less its last letter, with its table fields.
    EXPECT_THAT(run(1), testing::ElementsAre("3,7,0,0,2", "6,6,0,-1"));
    builtins::sens_reset();
    EXPECT_THAT(run(2, 9), testing::ElementsAre("4,5,0,0,9", "8,8,0,-1"));
}

TEST_F(Sensitivity, WithLabelingOffNoFileIsRead) {
    settings().sens_labeling_enabled = 0;
    EXPECT_THAT(run(1), testing::ElementsAre("0,0,0,0,0", "0,0,0,0"));
    // The earlier run must not have kept anything from the old file: abc now gives 1 instead of 7,
    // and the nameless report 0, since rabc is no longer listed.
    machine_.environment.write("lib/sensitivity_reports", "abc:*:1\n");
    settings().sens_labeling_enabled = 1;
    EXPECT_EQ(run(1).front(), "3,1,0,0,0");
}

TEST_F(Sensitivity, AMissingFileGivesNoLevel) {
    std::filesystem::remove(machine_.environment.path("lib/sensitivity_tables"));
    std::filesystem::remove(machine_.environment.path("lib/sensitivity_sessions"));
    // The two missing files differ in effect: a session falls back to 0, while a table field gives
    // -1, even tcibd001.item, which gives 0 when the file exists without an entry for it.
    EXPECT_THAT(run(1), testing::ElementsAre("0,7,0,0,2", "-1,-1,-1,-1"));
    const mir_process process(1, "test");
    EXPECT_EQ(builtins::rdi_sensitivity(process, 4, "abc"), -1);
}

TEST_F(Sensitivity, FormsCountTheirTableFieldsOfTheFirstElement) {
    run(1);
    const qpd_column column{};
    const auto field = [&](const std::string& name, int32_t element, bool table_field) {
        LoadedField field(builtins::RecordLayout::kField58);
        *field.find("fattr.currfld$") = name;
        *field.find("attr.element") = element;
        field.column = table_field ? &column : nullptr;
        return field;
    };
    LoadedForm form;
    form.fields = {field("tccom001.nama", 2, true), field("tccom001.cuno", -1, false), field("tccom001.cuno", 1, true)};
    form.first_field = 0;
    // Only fields reached through first_field and next count. The chain first ends at index 1: one
    // field has element 2 and the other no column, so the level stays 0. Linking index 2 adds a
    // table field with element 1, and the level becomes 6.
    form.fields[0].next = 1;
    mir_process process(1, "test");
    process.company = 1;
    EXPECT_EQ(builtins::forms_sensitivity(process, std::span(&form, 1), 0), 0);
    form.fields[1].next = 2;
    EXPECT_EQ(builtins::forms_sensitivity(process, std::span(&form, 1), 0), 6);
    // The last argument is the level to start from, and it comes back unchanged when there are no
    // forms.
    EXPECT_EQ(builtins::forms_sensitivity(process, {}, 3), 3);
}

TEST_F(Sensitivity, ASessionCountsTheTableFieldsOfItsLoadedForms) {
    install_sample_dictionary(machine_.environment);
    write_form(machine_, 1, dump_form(0, {"tccom001.cuno", "plain"}));
    std::vector<std::string> lines;
    machine_.on_dummy = [&](BuiltinCall& call) {
        if (call.argc() > 0) return lines.push_back(arguments_line(call));
        give_form_set(call, 1);
        call.process().company = 1;
        call.process().session_name = "abc";
    };
    // Arguments are evaluated from left to right, so the same question is asked before and after
    // read.fast.form() loads the form.
    machine_.run(
        machine_.install("function main()\n{\n\tdummy()\n\tdummy(rdi.session.sensitivity(), read.fast.form(), "
                         "rdi.session.sensitivity())\n}\n"));
    // The session's own level, then that of the table field on its form.
    EXPECT_THAT(lines, testing::ElementsAre("3,0,6"));
}

TEST_F(Sensitivity, AReportPoolTakesTheLevelOfItsTableFields) {
    std::vector<std::string> lines;
    // The report none, from nonex, has no level of its own, so a level above 0 can only come from
    // the pool. The first pool call passes plain counters and leaves it at 0; the second passes
    // the symbol named and flagged here.
    machine_.on_dummy = [&](BuiltinCall& call) {
        if (call.argc() > 0) return lines.push_back(arguments_line(call));
        call.process().company = 2;
        call.process().program_name = "nonex";
        // What a table field of the report's table would be.
        mir_symbol& field = *call.process().find_global("field");
        field.name = "tccom001.cuno";
        field.flags |= sym::DD_NAME;
    };
    machine_.run(machine_.install(R"(
extern long field
long pool(2, 3), counter

function main()
{
	dummy()
	dummy(rdi.report.sensitivity(), handle.report.pool(1, pid, pool, counter, counter), rdi.report.sensitivity())
	dummy(handle.report.pool(1, pid, pool, field, counter), rdi.report.sensitivity())
})"));
    // Company 2: the generic key of the table gives 6, the company's 8.
    EXPECT_THAT(lines, testing::ElementsAre("0,0,0", "0,8"));
}

}  // namespace
}  // namespace tarv::test
