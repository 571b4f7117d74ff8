// How the SQL built-ins find the statement that a program names by its handle.

#include <gtest/gtest.h>

#include "builtins/database/statements.h"
#include "vm/harness/test_machine.h"

namespace tarv::builtins {
namespace {

// A handle names a statement only in the process that parsed it: another process that names the same number, as
// its own statement may have, is refused, also right after the first found it, and the first still finds it.
TEST(Statements, AHandleNamesAStatementOnlyInItsOwnProcess) {
    test::TestMachine vm;
    test::Assembler program;
    program.function("main", {});
    mir_process& parser = *vm.start(program);
    mir_process& other = *vm.start(program);
    ParsedStatement statement;
    const int32_t handle = parser.handles.mir_pointer_handle(HandleKind::kSqlStatement, &statement);

    EXPECT_EQ(find_statement(parser, handle), &statement);
    EXPECT_EQ(find_statement(other, handle), nullptr);
    EXPECT_EQ(find_statement(parser, handle), &statement);
    EXPECT_EQ(find_statement(other, handle), nullptr);
    EXPECT_EQ(find_statement(parser, handle + 1), nullptr);

    forget_found_statement();
    parser.handles.pointer_handle_release(HandleKind::kSqlStatement, handle);
    EXPECT_EQ(find_statement(parser, handle), nullptr);
}

}  // namespace
}  // namespace tarv::builtins
