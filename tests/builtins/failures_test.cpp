/*
 * Runs short statements that misuse the builtins or meet a failing resource, and checks the values
 * they produce, the messages to the user and the logs. The fixture wraps the statements in a
 * program whose variables they share, and that program reports back through dummy. Some faults end
 * the process, others only show in a result or in the log.
 */
#include <gmock/gmock.h>

#include "builtins/builtin_machine.h"

namespace tarv::test {
namespace {

using testing::HasSubstr;
using testing::StartsWith;

class Failures : public testing::Test {
protected:
    /// Returns what the statements hand to dummy; "ended" when the process does not get to their end.
    std::string run(std::string_view statements) {
        std::vector<std::string> values;
        bool finished = false;
        // The machine is kept between runs of one test, so old messages must go or a case could
        // pass on those of an earlier one. The logs are not cleared here.
        machine.messages.clear();
        machine.on_dummy = [&](BuiltinCall& call) {
            for (int index = 0; index < call.argc(); ++index) values.emplace_back(call.string_arg(index));
            // Only a dummy without arguments marks the end, and the wrapper adds one after the
            // statements. They must therefore hand over at least one value in their own dummy
            // calls.
            finished = call.argc() == 0;
        };
        machine.run(machine.install(R"(
            function main()
            {
                long number, numbers(2), absent(1) based, file
                string text(3), nowhere(1) based, overlay(3) based, cells(3, 2, 2), line(20)
                double real
                )" + std::string(statements) +
                                    "\ndummy()\n}\n"));
        if (!finished) values.emplace_back("ended");
        return join(values, ",");
    }

    BuiltinMachine machine;
};

TEST_F(Failures, MisuseIsToldToTheUserAndEndsAtMostItsProcess) {
    // An outcome can mix values and an end. In the overlay case, nowhere holds "abcd" and overlay
    // starts at its second character, giving "bcd"; after the larger alloc.mem it reads as empty,
    // and after free.mem its use ends the process: "bcd,,ended". The size -4 reported for
    // alloc.mem(absent, -1) is in bytes, four for each long.
    const struct {
        const char *statements, *outcome, *message;
    } cases[] = {
        {R"(dummy(sprintf$("%1$s %s", "a", "b")))", "a ", "Mixing index and no-index modes in format '%1$s %s'."},
        {R"(dummy(sprintf$("%d %d", 7)))", "7 ", "Missing argument(s) for format '%d %d'."},
        {R"(dummy(edit$(1234, "Z9")))", "!!", "Overflow: format='Z9' value='1234'"},
        {"dummy(l.expr(0), e)", "0,-1", "expression 0 not found"},
        {R"(text = sprintf$("%s", nowhere))", "ended", "'' NULL and BASED"},
        {"number = lpow(2, -1)", "ended", "Error in lpow(2, -1)"},
        {R"(text = string.set$("ab", 2000000000))", "ended", "Out of memory"},
        {R"(local.to.utc(1, 0, number, "dst_on"))", "ended", "Illegal argument in local.to.utf: dst_on"},
        {"alloc.mem(numbers, 3)", "ended", "Program error in alloc memory sym"},
        {"alloc.mem(absent, -1)", "ended", "Illegal value for size argument (-4)"},
        {R"(alloc.mem(nowhere, 4) nowhere = "abcd" base overlay at nowhere(2) alloc.mem(nowhere, 900000) dummy(overlay)
            free.mem(nowhere) dummy(overlay))",
         "bcd,,ended", "Zero pointer"},
        {R"(file = ims.openvba("w+") ims.puts("x", file) ims.getproperties(file, nowhere) ims.close(file)
            number = len(nowhere))",
         "ended", "Zero pointer"},
        {"copy.mem(real, number)", "ended", "copy.mem type mismatch - src 01 != dst 02"},
        {"set.mem(absent, 1)", "ended", "Zero pointer: name '<noname>' in set.mem"},
        {"array.info(numbers, number, absent)", "ended", "Zero pointer: name '<noname>' in array.info"},
        {"store.long(1, text)", "ended", "store.long: buffer too small"},
        {R"(array.to.string(cells, text, 0, ";", ",", ""))", "ended",
         "array.to.string(): destination buffer too small!"},
        {R"(many.to.string(text, "B", 3, numbers))", "ended", "element 3 of () out of dims"},
        {R"(many.to.string(text, "D", 1, numbers))", "ended", "many.to.string(format element 1): 'LONG' expected"},
        {"number = bfiter.create(graph.create())", "ended", "bfiter.create: could not create iterator"},
        {"graph.freeze(0)", "ended", "graph.freeze: graph 0 not found"},
        {R"(text = ml_one_lang(text, "de"))", "ended", "ml_one_lang: language 'de' is not available: not a multi"},
    };
    for (const auto& [statements, outcome, message] : cases) {
        EXPECT_EQ(run(statements), outcome) << statements;
        EXPECT_THAT(machine.messages, testing::Contains(StartsWith(message)));
    }
}

TEST_F(Failures, FaultsThatTheRuntimeLivesWithAreLogged) {
    // The final 0 comes from set.pgrp and shows that the process went on after both bad signal
    // calls.
    EXPECT_EQ(run("signal(10, 2) signal(-1, 2) dummy(set.pgrp(0, 0))"), "0");
    const std::string logs = machine.environment.logs();
    EXPECT_THAT(logs, HasSubstr("signal type 10 unknown"));
    EXPECT_THAT(logs, HasSubstr("signal type -1 unknown"));
    EXPECT_THAT(logs, HasSubstr("illegal process group id 0"));
}

TEST_F(Failures, WhatCannotBeFoundOrConvertedShowsInTheResult) {
    EXPECT_EQ(run(R"(dummy(lval(0, 1971, "./absent"), creat.tmp.file$("./absent"), sprintf$("a%D999b", 1)))"),
              "-1,,a%");
    // The stream is opened on the memory of nowhere, so once that is freed a write to it must fail
    // with -1.
    EXPECT_EQ(run(R"(alloc.mem(nowhere, 9) file = ims.openfba(nowhere, 9, "w") free.mem(nowhere)
                     dummy(ims.puts("x", file)))"),
              "-1");
    // The byte 255 cannot occur in UTF-8, so the import gives -2.
    EXPECT_EQ(run(R"(dummy(utf8.import(line, chr$(255), 0)))"), "-2");
}

TEST_F(Failures, LostOutputIsReportedByTheWriteOrByTheClose) {
    // Writes to /dev/full fail with error 28, no space left on device. The short text is only
    // buffered, so seq.puts still gives 0 and the loss comes out at seq.close.
    EXPECT_EQ(run(R"(file = seq.open("/dev/full", "w")
                     dummy(seq.puts("lost", file), seq.close(file), e))"),
              "0,-1,28");
    // Here 10000 characters are too many to wait in the buffer, so the write itself fails, and the
    // stream keeps its error for the calls that follow.
    EXPECT_EQ(run(R"(file = seq.open("/dev/full", "w")
                     dummy(seq.write(string.set$("x", 10000), 10000, file), seq.puts("x", file), seq.error(file)))"),
              "-1,32,32");
    EXPECT_THAT(machine.environment.logs(), HasSubstr("Output to stream 1 of process"));
}

TEST_F(Failures, AProcessThatFailsStillWritesAndClosesItsStreams) {
    const std::string path = machine.environment.path("data");
    const std::string open = "file = seq.open(\"" + path + "\", \"w\")\n";
    // lpow ends the process before any seq.close, yet the text must reach the file, with the
    // newline that seq.puts adds.
    EXPECT_EQ(run(open + R"(seq.puts("not lost", file) number = lpow(2, -1))"), "ended");
    EXPECT_EQ(read_file(path), "not lost\n");

    // All slots are free again; once they are taken, the file is not even emptied.
    EXPECT_EQ(run(R"(while ims.openvba("w") > 0 number = number + 1 endwhile )" + open +
                  R"(ims.close(17) dummy(number, file, ims.openvba("w")))"),
              "352,-11,17");
    // With 352 streams open, seq.open gave -11 before mode w could empty the file. The ims and seq
    // streams thus draw on the same slots, and the closed slot 17 was the next to be given out.
    EXPECT_EQ(read_file(path), "not lost\n");
}

}  // namespace
}  // namespace tarv::test
