// A process's form set read from its files by read.form and read.fast.form, its fields bound to the program's
// variables, and damaged files refused while the program goes on.
#include <gmock/gmock.h>

#include "builtins/display/forms/form_set.h"
#include "builtins/form_sets.h"
#include "env/log/timing.h"
#include "text/locale.h"
#include "vm/machine.h"
#include "vm/settings.h"

namespace tarv::test {
namespace {

using testing::ElementsAre;

// The variables city, town, village, kind and name are left undeclared, so that fields of those
// names have nothing of the program's to bind to.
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

class FormReading : public testing::Test {
protected:
    // Inside the fixture the member hides the free function of the same name; without test:: the
    // call would find this member, which takes two arguments.
    void write_form(int number, const std::string& description) { test::write_form(machine, number, description); }

    void run(std::function<void(BuiltinCall&, int)> check) {
        int calls = 0;
        machine.on_dummy = [&](BuiltinCall& call) {
            // The first call supplies the set and is neither recorded nor checked. The later ones
            // reach check as step 1, 2 and 3, matching lines[0], lines[1] and lines[2].
            if (calls++ == 0) return give_form_set(call, 3);
            lines.push_back(arguments_line(call));
            check(call, calls - 1);
        };
        machine.run(machine.install(kProgram));
    }

    BuiltinMachine machine;
    std::vector<std::string> lines;
};

TEST_F(FormReading, ClassicFormsAreNumberedFromTheLastAndBoundToTheirVariables) {
    write_form(1, classic_form(classic_field(1, 0x0105, "cuno", 3) + classic_field(2, 0x0105, "qty", 1, 'l')));
    write_form(2, classic_form(classic_field(1, 0x0105, "city", 1)));
    write_form(3, classic_form(""));
    std::vector<int32_t> seqnos;
    run([&](BuiltinCall& call, int step) {
        // Step 1 follows read.form, the reader of classic forms; the later steps come after
        // read.fast.form.
        if (step != 1) return;
        const auto forms = builtins::form_set(call.process());
        for (const auto& form : forms) seqnos.push_back(form.seqno);
        // A failed ASSERT leaves just this lambda, not the test, but that is enough to keep the
        // indexing below within the fields.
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
        // The null check comes first because a lookup that finds nothing on either side would make
        // the comparison below pass.
        ASSERT_NE(city.symbol, nullptr);
        EXPECT_EQ(city.symbol, call.process().find_global("city"));
        EXPECT_EQ(forms[0].set_flags, builtins::kFirstForm);
        EXPECT_EQ(forms[2].set_flags, builtins::kLastForm);
        EXPECT_EQ(forms[2].loaded, 1);
    });
    EXPECT_EQ(lines.front(), "0,3");
    // The form at index 2 is read first and gets number 1, so the numbers run against the order of
    // the set.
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
    // The last value matches the three fields of the third form, not the six of the set.
    EXPECT_EQ(lines[1], "0,3,3");
    EXPECT_EQ(lines[2], "0,3");
    EXPECT_THAT(seqnos, ElementsAre(1, 2, 3));
    // The numbering does not start again with each form: two, one and three fields make 1 to 6.
    EXPECT_THAT(uniqs, ElementsAre(1, 2, 3, 4, 5, 6));
}

TEST_F(FormReading, AMultibyteFieldIsAPlainStringInALatin1Locale) {
    write_form(1,
               "kind 0\nrows 5\ncolumns 20\ndescription \"Dump\" \"s\" \"d\" \"u\" \"v\" zeros 12\n"
               "field 1 1 10 \"name\" short 0 \"\" \"\" raw \"m  \" byte 1\n");
    write_form(2, dump_form(0, {"qty"}));
    write_form(3, dump_form(0, {"city"}));
    int32_t type = 0;
    uint32_t symbol_flags = 0;
    run([&](BuiltinCall& call, int step) {
        if (step != 2) return;
        const auto& field = builtins::form_set(call.process())[0].fields.at(0);
        type = field.number("attr.type");
        // A field without a symbol counts as one without flags, so that the expectation fails
        // outside Latin-1 instead of the test crashing.
        symbol_flags = field.symbol ? field.symbol->flags : 0;
    });
    EXPECT_EQ(type, is_latin1_locale() ? 6 : 14);
    EXPECT_EQ((symbol_flags & sym::TSS_STRING) != 0, !is_latin1_locale());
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
    // The set as a whole fails and number.forms stays 0, but the first form was read before the
    // damaged one and remains loaded, with its single field.
    EXPECT_EQ(lines[1], "-1,0,1");
    EXPECT_THAT(machine.messages, testing::Contains(testing::StartsWith("Can't read form (ftdsls4102)")));
    EXPECT_THAT(machine.environment.logs(), testing::Not(testing::HasSubstr("DS ERROR")));
    // Logged under the session's name, the program's.
    const std::string log = machine.environment.logs();
    const size_t logged = log.find("Log_mesg: Can't read form (ftdsls4102)");
    ASSERT_NE(logged, std::string::npos) << log;
    // Searching backwards from the message finds the keyword of its own log entry. The 16
    // characters compared are the 9 of "keyword: " and the 7 of "program".
    EXPECT_EQ(log.compare(log.rfind("keyword: ", logged), 16, "keyword: program"), 0) << log;
    // read.form began with the third, whose special is wrong: logged too, as well as shown.
    const size_t special = log.find("Log_mesg: special 14002 of (F_FORM:ftdsls4103) incorrect");
    ASSERT_NE(special, std::string::npos) << log;
    EXPECT_EQ(log.compare(log.rfind("keyword: ", special), 16, "keyword: program"), 0) << log;
    EXPECT_THAT(machine.messages, testing::Contains(testing::StartsWith("special 14002 of (F_FORM:ftdsls4103)")));
}

TEST_F(FormReading, AnEnumerationWithoutDomainEndsTheProcessBeforeAnotherFieldOrFormIsLoaded) {
    write_form(1, classic_form(classic_field(1, 0x0105, "city", 1)));
    write_form(2, classic_form(classic_field(1, 0x0105, "village", 1)));
    // read.form begins with the last form.
    write_form(3, classic_form(classic_field(1, 0x0105, "kind", 1, 'e') + classic_field(2, 0x0105, "town", 1)));
    run([&](BuiltinCall&, int) {});
    // The process ends while the arguments of the first recorded call are still being evaluated,
    // so that call is not made.
    EXPECT_TRUE(lines.empty()) << "the process ended in read.form";
    EXPECT_THAT(machine.messages, testing::Contains(testing::StartsWith("Bitset or Enum kind without domain.")));
    // Each of these names is undeclared and would have left a message about an unknown form field
    // if it had been loaded: town follows kind in the same form, village and city are in the forms
    // read later.
    for (const char* unread : {"town", "village", "city"})
        EXPECT_THAT(machine.messages, testing::Not(testing::Contains(testing::HasSubstr(unread))));
}

TEST_F(FormReading, WhileASessionsStartIsTimedItsFormDumpsAreASampleOfTheirOwn) {
    write_form(1, dump_form(0, {"cuno"}));
    write_form(2, dump_form(0, {"qty"}));
    write_form(3, dump_form(0, {"city"}));
    std::string printed;
    run([&](BuiltinCall& call, int step) {
        if (step == 1) {
            settings().time_session_starts = true;
            // The qualified name is needed because the fixture's member machine hides the
            // function. Timing is switched on after read.form has returned, so that call adds
            // nothing to the sample.
            tarv::machine().start_timing.measured_pid = call.process().pid;
        } else if (step == 2) {
            testing::internal::CaptureStderr();
            timing_print_all();
            printed = testing::internal::GetCapturedStderr();
        }
    });
    // Printing at step 2 comes before the program's second read.fast.form, so one interval is
    // counted, and it covers the whole set of three files.
    EXPECT_THAT(printed, testing::ContainsRegex("read.fast.form: sample +[0-9]+: [0-9]+.[0-9]{9} s \\(  1 intervals"));
}

}  // namespace
}  // namespace tarv::test
