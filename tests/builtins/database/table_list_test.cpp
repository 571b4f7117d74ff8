// The order of a process's list of tables.

#include <gtest/gtest.h>

#include "builtins/database/tables.h"
#include "vm/harness/test_machine.h"

namespace tarv::builtins {
namespace {

// Blocks of 32 places, the newest block first; a new entry takes the first free place in that order.
TEST(TableList, ANewBlockComesFirstAndAFreedPlaceIsTakenAgain) {
    test::TestMachine vm;
    test::Assembler program;
    program.function("main", {});
    mir_process& process = *vm.start(program);
    qpd_table table;
    ProcessTables& tables = tables_of(process);
    std::vector<pr_table*> made;
    for (int entry = 0; entry < 34; ++entry) made.push_back(&tables.new_entry(table));
    const auto order = [&] {
        std::vector<size_t> numbers;
        for (const auto& entry : tables.entries()) numbers.push_back(std::ranges::find(made, entry) - made.begin());
        return numbers;
    };
    std::vector<size_t> expected = {32, 33};
    for (size_t entry = 0; entry < 32; ++entry) expected.push_back(entry);
    EXPECT_EQ(order(), expected);

    // The newest block's free places come before the place freed in the older one.
    tables.free_pr_table(*made[33]);
    tables.free_pr_table(*made[5]);
    made[33] = &tables.new_entry(table);
    made[5] = &tables.new_entry(table);
    expected = {32, 33, 5, 0, 1, 2, 3, 4};
    for (size_t entry = 6; entry < 32; ++entry) expected.push_back(entry);
    EXPECT_EQ(order(), expected);
}

}  // namespace
}  // namespace tarv::builtins
