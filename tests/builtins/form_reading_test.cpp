// A process's form set read from its files by read.form and read.fast.form, its fields bound to the program's
// variables, and damaged files refused while the program goes on.
#include <gmock/gmock.h>

#include "builtins/builtin_machine.h"
#include "builtins/display/forms/form_set.h"
#include "builtins/permissions/session_record.h"
#include "db/dictionary/dictionary.h"
#include "display/formgen/formgen.h"
#include "env/user_record.h"
#include "support/files.h"
#include "vm/values/access.h"

namespace tarv::test {
namespace {

using namespace std::string_literals;
using testing::ElementsAre;

constexpr std::string_view kProgram = R"(
extern long number.forms
extern long number.fields
extern string cuno(20)
extern long qty(3)

function main()
{
	dummy()
	dummy(read.form(), number.forms)
	dummy(read.fast.form(), number.forms, number.fields)
	dummy(read.fast.form(1), number.forms)
}
)";

constexpr const char* kHeader16 =
    "description \"Orders\" \"2026-01-02\" \"7.3\" byte 1 byte 0 byte 3 byte 2 "
    "byte 0 byte 0 byte 0 byte 0 byte 0 byte 0 byte 0 byte 0\n";

// The 55-field record of classic forms: the name, the element, a text, the domain, three characters, inpfld.
std::string classic_field(int row, const std::string& name, int inpfld, const std::string& letter = "s") {
    return "field " + std::to_string(row) + " 0x0105 10 \"" + name + "\" short 0 \"\" \"\" raw \"" + letter +
           "  \" byte " + std::to_string(inpfld) + "\n";
}

std::string classic_form(const std::string& description) {
    return "kind 2\nrows 10\ncolumns 60\nposition 0 3 4\n"s + kHeader16 + description;
}

// Fields of form dumps: kind 0 with their type letter, kinds 3 and 4 with it in their domain block.
std::string dump_form(int kind, const std::vector<std::string>& names) {
    std::string description;
    if (kind == 0) {
        description = "kind 0\nrows 5\ncolumns 20\ndescription \"Dump\" \"s\" \"d\" \"u\" \"v\" zeros 12\n";
        for (const std::string& name : names)
            description += "field 1 1 10 \"" + name + "\" short 0 \"\" \"\" raw \"s  \" byte 1\n";
        return description;
    }
    description = "kind " + std::to_string(kind) + "\nsection form\nsection flds\nsection doma\ndescription zeros 9\n";
    for (const std::string& name : names)
        description += "dump-field byte 1 byte 2 \"" + name + "\" short 1 \"\" \"\"\n";
    for (size_t i = 0; i < names.size(); ++i)
        description += "domain raw \"s  \" \"\" \"\" \"\" long 0 byte 0 \"\" \"\"\n";
    return description;
}

class FormReading : public testing::Test {
protected:
    /// The form ftdsls410N of the session, in the user's language 2.
    void write_form(int number, const std::string& description) {
        auto bytes = formgen_write(description);
        if (auto* error = std::get_if<FormgenError>(&bytes)) FAIL() << error->line << ": " << error->text;
        machine.environment.write("application/ftdsls2/fsls410" + std::to_string(number) + "2",
                                  std::get<std::string>(bytes));
    }

    void run(std::function<void(BuiltinCall&, int)> check) {
        int calls = 0;
        machine.on_dummy = [&](BuiltinCall& call) {
            if (calls++ == 0) {
                user_record().pacc = "std";
                init_local_dd();
                auto& record = call.process().extension<builtins::SessionRecord>();
                for (int i = 1; i <= 3; ++i)
                    record.forms.push_back({.name = "ftdsls410" + std::to_string(i) + "     ", .digits = {0, 0}});
                return;
            }
            std::vector<std::string_view> values;
            for (int index = 0; index < call.argc(); ++index) values.push_back(call.string_arg(index));
            lines.push_back(join(values, ","));
            check(call, calls - 1);
        };
        machine.run(machine.install(kProgram));
    }

    BuiltinMachine machine;
    std::vector<std::string> lines;
};

TEST_F(FormReading, ClassicFormsAreNumberedFromTheLastAndBoundToTheirVariables) {
    write_form(1, classic_form(classic_field(1, "cuno", 3) + classic_field(2, "qty", 1, "l")));
    write_form(2, classic_form(classic_field(1, "city", 1)));
    write_form(3, classic_form(""));
    std::vector<int32_t> seqnos;
    run([&](BuiltinCall& call, int step) {
        if (step != 1) return;
        const auto forms = builtins::form_set(call.process());
        for (const auto& form : forms) seqnos.push_back(form.seqno);
        ASSERT_EQ(forms[0].fields.size(), 2u);
        ASSERT_EQ(forms[1].fields.size(), 1u);
        const auto& cuno = forms[0].fields[0];
        EXPECT_EQ(cuno.symbol, call.process().find_global("cuno"));
        EXPECT_EQ(cuno.flags, builtins::kFirstField | builtins::kEndOfSequence);
        EXPECT_EQ(cuno.inpfld2, 3);
        EXPECT_TRUE(cuno.inpc);
        const auto& qty = forms[0].fields[1];
        EXPECT_EQ(qty.attr_flags & 1, 1);  // an array
        const auto& city = forms[1].fields[0];
        ASSERT_NE(city.symbol, nullptr);
        EXPECT_EQ(city.symbol, call.process().find_global("city"));
        EXPECT_EQ(forms[0].set_flags, builtins::kFirstForm);
        EXPECT_EQ(forms[2].set_flags, builtins::kLastForm);
        EXPECT_EQ(forms[2].loaded, 1);
    });
    EXPECT_EQ(lines.front(), "0,3");
    EXPECT_THAT(seqnos, ElementsAre(3, 2, 1));
    EXPECT_THAT(machine.messages, testing::Contains(testing::StartsWith("unknown formfield 'city'")));
}

TEST_F(FormReading, FormDumpsOfEachKindAreNumberedFromTheFirst) {
    write_form(1, dump_form(0, {"cuno", "qty"}));
    write_form(2, dump_form(3, {"cuno"}));
    write_form(3, dump_form(4, {"cuno", "qty", "cuno"}));
    std::vector<int32_t> seqnos, uniqs;
    run([&](BuiltinCall& call, int step) {
        if (step != 2) return;
        for (const auto& form : builtins::form_set(call.process())) {
            seqnos.push_back(form.seqno);
            for (const auto& field : form.fields) uniqs.push_back(field.uniq);
        }
    });
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "-1,0");  // the last is no classic form
    EXPECT_EQ(lines[1], "0,3,3");
    EXPECT_EQ(lines[2], "0,3");
    EXPECT_THAT(seqnos, ElementsAre(1, 2, 3));
    EXPECT_THAT(uniqs, ElementsAre(1, 2, 3, 4, 5, 6));
}

TEST_F(FormReading, ADamagedFileLoadsNothingAndTheProgramGoesOn) {
    write_form(1, dump_form(0, {"cuno"}));
    write_form(2, dump_form(3, {"cuno"}) + "cut 20\n");
    write_form(3, "kind 0\nspecial 0x1802\n");
    run([&](BuiltinCall& call, int step) {
        if (step != 2) return;
        const auto forms = builtins::form_set(call.process());
        EXPECT_EQ(forms[0].loaded, 1);
        EXPECT_EQ(forms[1].loaded, 0);
    });
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "-1,0,1");
    EXPECT_THAT(machine.messages, testing::Contains(testing::StartsWith("Can't read form (ftdsls4102)")));
}

}  // namespace
}  // namespace tarv::test
