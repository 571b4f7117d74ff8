/*
 * Follows the values of a form into the variables of a running program and back. The program calls
 * dummy twice: in the first call the handler publishes the header and the geometry, which the
 * program then prints, and in the second it reads the changed variables back into a record.
 */
#include "builtins/display/forms/form_variables.h"

#include <gmock/gmock.h>

#include "builtins/builtin_machine.h"
#include "vm/builtin.h"

namespace tarv::test {
namespace {

using namespace std::string_literals;
using builtins::FieldValue;
using builtins::RecordLayout;
using builtins::UnpackedRecord;

// The program shows what a form gave its variables, changes some, and hands them back.
constexpr std::string_view kProgram = R"(
extern string fattr.descr$(30)
extern long fattr.occurnr
extern long fattr.height
extern long fattr.col
extern string attr.domain$(30)
extern string attr.format.addition$(10)
extern long attr.element
extern string attr.conv(1)
extern long attr.inpfld

function main()
{
	dummy()
	message(fattr.descr$ & "|" & str$(fattr.occurnr) & "|" & str$(fattr.height) & "|" & str$(fattr.col))
	attr.domain$ = "averyveryverylongdomain"
	attr.format.addition$ = "abcdef"
	attr.element = 70000
	attr.conv = "upper"
	attr.inpfld = 300
	dummy()
}
)";

TEST(FormVariables, RecordsArePublishedToTheVariablesAProgramHasAndReadBackFromThem) {
    BuiltinMachine machine;
    builtins::LoadedForm form;
    // Both are published one higher: 9 gives the height 10 and 4 gives the column 5 in the printed
    // line.
    form.last_row = 9;
    form.win_col = 4;
    *form.header.find("fattr.descr$") = "Orders"s;
    *form.header.find("fattr.occurnr") = int32_t{3};
    *form.header.find("fattr.udate$") = "2026"s;  // the program has no such variable

    // Two records of one layout: field holds the values from before, and read receives the result,
    // so a value found in both was carried over.
    UnpackedRecord field(RecordLayout::kField58), read(RecordLayout::kField58);
    *field.find("fattr.currfld$") = "tdsls040.orno"s;
    *field.find("attr.domain$") = "tcorno"s;
    *field.find("attr.element") = int32_t{1};

    int calls = 0;
    machine.on_dummy = [&](BuiltinCall& call) {
        if (calls++ == 0) {
            builtins::frm_publish_record(form.header, call.process());
            builtins::frm_publish_form_geometry(form, call.process());
        } else {
            builtins::frm_record_read_back(field, read, call.process());
        }
    };
    testing::internal::CaptureStderr();
    machine.run(machine.install(std::string(kProgram)));
    EXPECT_THAT(testing::internal::GetCapturedStderr(), testing::HasSubstr(":Orders|3|10|5\n"));
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(*read.find("fattr.currfld$"), FieldValue("tdsls040.orno"s));  // not read back
    EXPECT_EQ(*read.find("attr.domain$"), FieldValue("tcorno"s));           // published, not read back
    // The program's variable has room for 10 characters and holds all of "abcdef"; the cut to
    // three happens on the way into the record.
    EXPECT_EQ(*read.find("attr.format.addition$"), FieldValue("abc"s));     // cut to its room
    // 70000 - 65536 = 4464.
    EXPECT_EQ(*read.find("attr.element"), FieldValue(int32_t{4464}));       // 16 bits of 70000
    EXPECT_EQ(*read.find("attr.conv"), FieldValue("u"s));
    // 300 - 256 = 44.
    EXPECT_EQ(*read.find("attr.inpfld"), FieldValue(int32_t{44}));  // a byte of 300
}

}  // namespace
}  // namespace tarv::test
