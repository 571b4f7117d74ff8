// The forms and reports of a process in the runtime's information block and in the process list of vekcmd -p.
#include <gmock/gmock.h>

#include "builtins/display/forms/form_listing.h"
#include "builtins/display/forms/form_set.h"
#include "builtins/form_sets.h"
#include "vm/diagnostics.h"
#include "vm/ports.h"

namespace tarv::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

constexpr std::string_view kProgram = R"(
function main()
{
	dummy()
	dummy(read.form())
	dummy()
}
)";

class FormListing : public testing::Test {
protected:
    // The observers are a global list of plain pointers. Without the removal in the destructor,
    // the next test would add the same listing a second time.
    FormListing() { ports().observers.push_back(&builtins::form_listing()); }
    ~FormListing() override { std::erase(ports().observers, &builtins::form_listing()); }

    /// The information block of the process at the program's last call.
    std::string information(std::function<void(BuiltinCall&)> before = {}) {
        std::string block;
        int calls = 0;
        machine.on_dummy = [&](BuiltinCall& call) {
            if (calls++ == 0) {
                give_form_set(call, 3);
                lists.push_back(builtins::form_list(call.process()));
                return;
            }
            // The count has already been raised, so the second call arrives here as 2 and leaves;
            // the third goes on.
            if (calls < 3) return;
            // The hook runs ahead of both the list and the block, so that they show the state it
            // sets up.
            if (before) before(call);
            lists.push_back(builtins::form_list(call.process()));
            testing::internal::CaptureStderr();
            process_info(call.process());
            block = testing::internal::GetCapturedStderr();
        };
        machine.run(machine.install(kProgram));
        return block;
    }

    BuiltinMachine machine;
    std::vector<std::vector<std::string>> lists;
};

TEST_F(FormListing, NamesEveryFormOfTheSetAndMarksTheCurrentOne) {
    for (int number = 1; number <= 3; ++number) write_form(machine, number, classic_form(classic_field(1, 1, "a", 1)));
    const std::string block =
        information([](BuiltinCall& call) { builtins::process_forms(call.process()).current = 1; });
    // A set that nobody has asked for yet lists nothing.
    EXPECT_THAT(lists[0], ElementsAre());
    // The program selects no form; the hook sets current to 1. That index counts from 0, so the
    // star goes to the second form.
    EXPECT_THAT(lists[1], ElementsAre("ftdsls4101", "ftdsls4102*", "ftdsls4103"));
    EXPECT_THAT(block, HasSubstr(":forms read:\n"));
    EXPECT_THAT(block, HasSubstr(":ftdsls4101     Orders  \n"));
    EXPECT_THAT(block, HasSubstr(":ftdsls4102     Orders *\n"));
    EXPECT_THAT(block, Not(HasSubstr("reports:")));
}

TEST_F(FormListing, ReportsEachEntryInItsWidthUpToAPlus) {
    // An entry is three characters that are not shown, a name of twelve, a width of two digits and
    // a text of that width: "05" takes "Hello", and the next entry begins right behind it. The
    // name is printed with an r in front. The "+" ends the list, so the entry after it stays out.
    // No form files are written here, hence no heading for forms.
    const std::string block = information([](BuiltinCall& call) {
        call.process().report_list =
            "abctdsls4400m00"
            "05Hello"
            "xyztdsls4401m00"
            "03abc"
            "+"
            "zzztdsls4402m00"
            "01x";
    });
    EXPECT_THAT(block, HasSubstr(":reports:\n"));
    EXPECT_THAT(block, HasSubstr(":report name 'rtdsls4400m00' : Hello\n"));
    EXPECT_THAT(block, HasSubstr(":report name 'rtdsls4401m00' : abc\n"));
    EXPECT_THAT(block, Not(HasSubstr("tdsls4402")));
    EXPECT_THAT(block, Not(HasSubstr("forms read:")));
}

}  // namespace
}  // namespace tarv::test
