// A table that the database drivers refuse, and what the program is told of it.

#include <gmock/gmock.h>

#include "support/runtime.h"
#include "support/sample_dictionary.h"

namespace tarv::test {
namespace {

using testing::HasSubstr;

constexpr std::string_view kProgram = R"(table ttccom001
    function main() {
        db.create.table(ttccom001)
        tccom001.cuno = "C1"
        db.insert(ttccom001)
        commit.transaction()
        vek.mesg$("stored")
    })";

// The compiler saw the counters; the dictionary that the runtime finds has lost them since.
TEST(RefusedTables, TheProgramIsToldWhyTheDriverRefusesATable) {
    const Environment environment;
    install_sample_dictionary(environment);
    const std::string plain = environment.read("application/dtccom/dtccom001");
    add_reference_counters(environment);
    install_program(environment, "store", kProgram);
    EXPECT_EQ(run_runtime(environment, {"./store"}).output, "stored\n");

    const Environment other;
    install_sample_dictionary(other);
    add_reference_counters(other);
    install_program(other, "store", kProgram);
    write_dictionary_file(other, "dtccom001", plain);
    const ProgramResult refused = run_runtime(other, {"./store"});
    EXPECT_NE(refused.status, 0);
    EXPECT_THAT(refused.output, HasSubstr("Error 512"));
    EXPECT_THAT(refused.output,
                HasSubstr("refuses the dictionary of table tccom001: Reference column Refcntu not found table "
                          "'tccom001'"));
}

}  // namespace
}  // namespace tarv::test
