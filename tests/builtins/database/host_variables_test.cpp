// Which host variables a fetch may write a number into directly.

#include <gtest/gtest.h>

#include "builtins/database/host_variables.h"
#include "vm/harness/test_machine.h"

namespace tarv::builtins {
namespace {

// Only a plain LONG or DOUBLE that has storage gives its number's place: an array, a text, a number without storage
// or of the other kind goes through its call. A POINTER's place is the one its value lies in.
TEST(HostVariables, OnlyAPlainNumberWithStorageGivesItsPlace) {
    test::TestMachine vm;
    test::Assembler program;
    program.function("main", {});
    mir_process& process = *vm.start(program);

    mir_symbol real;
    real.flags = sym::DOUBLE;
    real.use_own_value();
    mir_symbol whole;
    whole.flags = sym::LONG;
    whole.use_own_value();
    EXPECT_EQ(host_variable(process, real)->real_place().cell<double>(), &real.as_double());
    EXPECT_EQ(host_variable(process, real)->whole_number_place().cell<int32_t>(), nullptr);
    EXPECT_EQ(host_variable(process, whole)->whole_number_place().cell<int32_t>(), &whole.as_long());
    EXPECT_EQ(host_variable(process, whole)->real_place().cell<double>(), nullptr);

    double storage[2] = {0, 0};
    mir_symbol pointer;
    pointer.flags = sym::DOUBLE | sym::POINTER | sym::BASED;
    pointer.contents = reinterpret_cast<char*>(storage);
    pointer.after = pointer.contents + sizeof(storage);
    EXPECT_EQ(host_variable(process, pointer)->real_place().cell<double>(), &storage[0]);

    // The place is the one that the variable has when it is asked for: laid elsewhere, or left without storage.
    const std::shared_ptr<SqlVariable> bound = host_variable(process, pointer);
    pointer.contents = reinterpret_cast<char*>(&storage[1]);
    EXPECT_EQ(bound->real_place().cell<double>(), &storage[1]);
    pointer.contents = pointer.after = nullptr;
    EXPECT_EQ(bound->real_place().cell<double>(), nullptr);

    struct Case {
        const char* what;
        uint32_t flags;
        bool has_storage;
    };
    for (const Case& kind : {Case{"a DOUBLE array", sym::DOUBLE | sym::ARRAY, true},
                             Case{"a BASED DOUBLE without storage", sym::DOUBLE | sym::BASED, false},
                             Case{"a POINTER DOUBLE without storage", sym::DOUBLE | sym::POINTER | sym::BASED, false},
                             Case{"a text", sym::STRING | sym::FIXED, true},
                             Case{"a LONG and a DOUBLE at once", sym::LONG | sym::DOUBLE, true}}) {
        mir_symbol variable;
        variable.flags = kind.flags;
        variable.contents = kind.has_storage ? reinterpret_cast<char*>(storage) : nullptr;
        variable.after = kind.has_storage ? variable.contents + sizeof(storage) : nullptr;
        variable.length = 8;
        EXPECT_EQ(host_variable(process, variable)->real_place().cell<double>(), nullptr) << kind.what;
    }
}

}  // namespace
}  // namespace tarv::builtins
