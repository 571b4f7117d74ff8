// Where the fields of a process's tables lie.

#include <gtest/gtest.h>

#include "builtins/database/tables.h"
#include "db/dictionary/dictionary.h"
#include "env/users/users.h"
#include "memory/allocator.h"
#include "memory/pool.h"
#include "support/sample_dictionary.h"
#include "vm/harness/test_machine.h"
#include "vm/values/access.h"

namespace tarv::builtins {
namespace {

constexpr uint32_t kSymbolsPerBlock = 32;

uint32_t allocations_of_fields(const mir_process& process) {
    const mal_stats_entry& stats =
        mal_find_pool(process.pool.id())->color_stats(static_cast<int>(PoolColour::kTableFields));
    return stats.headerless + stats.blocks;
}

// Each table's fields cost one allocation whatever its columns, and their new symbols come 32 to a block, so that
// nothing is allocated for a column.
TEST(TableFields, EachTableIsOneAllocationAndTheSymbolsComeThirtyTwoToABlock) {
    test::TestMachine vm;
    test::install_sample_dictionary(vm.environment);
    al_init_user(0);
    init_local_dd();
    test::Assembler program;
    program.function("main", {});
    mir_process& process = *vm.start(program);
    ProcessTables& tables = tables_of(process);

    uint32_t symbols = 0;
    uint32_t made = 0;
    for (const char* name : {"tctst001", "tccom001", "tcitm001", "tcsls001", "tcsls002"}) {
        const qpd_table* const table = qpd_get_table(name);
        ASSERT_NE(table, nullptr) << name;
        tables.standard_entry(*table);
        ++made;
        for (const qpd_column& column : table->columns) symbols += column.combined() ? 0 : 1;
        ++symbols;  // the record buffer
        const uint32_t blocks = (symbols + kSymbolsPerBlock - 1) / kSymbolsPerBlock;
        EXPECT_EQ(allocations_of_fields(process), made + blocks) << name;
    }
    ASSERT_GT(symbols, kSymbolsPerBlock) << "the case fills more than one block";

    // The values still lie apart: every field reads the table's defaults, and an array's last element is its own.
    const TableFields& fields = *tables.fields_of(*qpd_get_table("tctst001"));
    const mir_symbol& shorts = *process.find_global("tctst001.shorts");
    ASSERT_TRUE(shorts.has(sym::ARRAY));
    EXPECT_EQ(shorts.length, 3U);
    const int32_t* elements = reinterpret_cast<const int32_t*>(shorts.contents);
    EXPECT_EQ(elements[0], 7);
    EXPECT_EQ(elements[2], 7);
    EXPECT_EQ(get_text(*process.find_global("tctst001.code")), "abc   ");
    EXPECT_EQ(get_dval(*process.find_global("tctst001.double")), 2.25);
    EXPECT_EQ(fields.row().size(), qpd_get_table("tctst001")->int_len);
    EXPECT_TRUE(std::ranges::equal(fields.row(), qpd_get_table("tctst001")->default_row.first(fields.row().size())));
}

}  // namespace
}  // namespace tarv::builtins
