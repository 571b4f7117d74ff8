/*
 * Checks what happens to single numbers that have no storage when they are allocated, freed,
 * measured, read or assigned. Each test passes statements to run, which puts them into a fixed
 * program and collects the values that the program hands to dummy. A program that is broken off
 * yields "ended", and the reason is then looked up in the messages of the machine.
 */
#include <gmock/gmock.h>

#include "builtins/builtin_machine.h"

namespace tarv::test {
namespace {

using testing::Contains;
using testing::StartsWith;

/// A BASED variable without dimensions, a single number, as an object of another compiler may declare it: the
/// program's first dummy() makes its argument one.
class BasedNumbers : public testing::Test {
protected:
    std::string run(std::string_view statements) {
        std::vector<std::string> values;
        bool made = false, finished = false;
        // Refers to locals of run, so the handler is valid only during this run; the next one
        // installs its own.
        machine.on_dummy = [&](BuiltinCall& call) {
            // The exchange yields the former value, so only the first call takes this branch. It
            // changes the program's own symbol and leaves it without storage.
            if (!std::exchange(made, true)) {
                mir_symbol& number = call.arg(0);
                number.flags |= sym::BASED;
                number.contents = number.after = nullptr;
                return;
            }
            for (int index = 0; index < call.argc(); ++index) values.emplace_back(call.string_arg(index));
            // The program's last statement is a dummy without arguments, so this stays false when
            // an error ends the program earlier.
            finished = call.argc() == 0;
        };
        machine.run(machine.install(R"(
            long number, plain
            double real
            function main()
            {
                dummy(number)
                )" + std::string(statements) +
                                    "\ndummy()\n}\n"));
        if (!finished) values.emplace_back("ended");
        return join(values, ",");
    }

    BuiltinMachine machine;
};

TEST_F(BasedNumbers, TakeStorageWithTheVariableAloneAndGiveItBack) {
    // The size is 0 before alloc.mem, which answers 0, and 4 after it. A second alloc.mem keeps
    // the 7, and after a second free.mem, which does not end the program, the size is 0 again.
    EXPECT_EQ(run("dummy(array.get.size.in.bytes(number), alloc.mem(number), array.get.size.in.bytes(number))\n"
                  "number = 7 alloc.mem(number) dummy(number) free.mem(number) free.mem(number)\n"
                  "dummy(array.get.size.in.bytes(number))"),
              "0,0,4,7,0");
}

TEST_F(BasedNumbers, RefuseSizesAndEndWithoutStorage) {
    // The machine keeps its messages from run to run, so they are cleared to tie each expectation
    // to the run before it.
    machine.messages.clear();
    EXPECT_EQ(run("dummy(alloc.mem(number, 1))"), "ended");
    EXPECT_THAT(machine.messages, Contains(StartsWith("Program error in alloc memory sym")));
    machine.messages.clear();
    EXPECT_EQ(run("alloc.mem(number) free.mem(number) plain = number"), "ended");
    EXPECT_THAT(machine.messages, Contains(StartsWith("Use of NULL pointer")));
    machine.messages.clear();
    EXPECT_EQ(run(R"(dummy(sprintf$("%d", number)))"), "ended");
    EXPECT_THAT(machine.messages, Contains(StartsWith("'' NULL and BASED")));
}

TEST_F(BasedNumbers, OnlyABasedVariableWithoutStorageHasNoSize) {
    EXPECT_EQ(
        run("nullify.symbol(plain) nullify.symbol(real)\n"
            "dummy(array.get.size.in.bytes(plain), array.get.size.in.bytes(real), array.get.size.in.bytes(number))"),
        "4,8,0");
}

// copy.mem and set.mem assign a single number, which fails as an assignment does, with no message of their own.
TEST_F(BasedNumbers, AnyVariableCanBeLeftWithoutStorage) {
    // The cases read, assign, set and copy. In the fourth, number needs no nullify.symbol, since
    // the first dummy has already taken its storage.
    const char* const cases[] = {"nullify.symbol(plain) real = plain", "nullify.symbol(real) real = 1.5",
                                 "nullify.symbol(plain) set.mem(plain, 5)", "copy.mem(plain, number)",
                                 "nullify.symbol(real) copy.mem(real, real)"};
    for (const char* const statements : cases) {
        machine.messages.clear();
        EXPECT_EQ(run(statements), "ended") << statements;
        EXPECT_THAT(machine.messages, Contains(StartsWith("Use of NULL pointer"))) << statements;
        EXPECT_THAT(machine.messages, testing::Not(Contains(testing::HasSubstr("Zero pointer")))) << statements;
    }
}

}  // namespace
}  // namespace tarv::test
