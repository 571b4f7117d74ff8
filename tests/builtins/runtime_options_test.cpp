// Built-ins whose work depends on how the runtime was started.

#include <gmock/gmock.h>

#include "support/files.h"
#include "support/runtime.h"

namespace tarv::test {
namespace {

using testing::HasSubstr;

TEST(XmlDebugMode, ReportsStaleHandlesAndBadTextsAlsoToTheListener) {
    const Environment environment;
    install_program(environment, "program", R"(
        function main()
        {
            long node

            node = xmlnewnode("a")
            xmldelete(node)
            xmlinstallloglistener(pid)
            xmlsetattribute(xmlnewnode("b"), "c", chr$(1))
            message(str$(xmlgettype(node)) & " " & xmldata$(xmlgetlog(pid)))
        })");
    const ProgramResult result = run_runtime(environment, {"-dbgxml", "./program"});
    EXPECT_THAT(result.errors, HasSubstr("Incorrect use of XML api xmlgettype(); invalid node 7ffffffe (2147483646)"));
    EXPECT_THAT(result.output,
                HasSubstr("-1 incorrect TSS string passed as attribute value to vekta function xmlSetAttribute."));
}

TEST(XmlLog, HoldsTheFatalErrorThatEndedTheProcess) {
    const Environment environment;
    install_program(environment, "failing", R"(
        function main()
        {
            long cells(1), index

            index = 2
            cells(index) = 1
        })");
    install_program(environment, "program", R"(
        function main()
        {
            long child

            child = act.and.sleep("./failing")
            xmlinstallloglistener(child)
            reactivate(child)
            wait(child, 0)
            vek.mesg$("log: " & xmldata$(xmlgetlog(child)))
        })");
    const ProgramResult result = run_runtime(environment, {"./program"});
    EXPECT_THAT(result.output, HasSubstr("log:  index 2 out of dims [1] 1\n"));
}

TEST(XmlDebugMode, TracesAnInvalidNodeUnderTheNameOfWhatWasAsked) {
    const Environment environment;
    install_program(environment, "program", R"(
        function main()
        {
            message(concat$(" ", xmlgetdatalength(77), xmlgetdataelementlength(77, "a"), xmldata$(77, "none")))
        })");
    const ProgramResult result = run_runtime(environment, {"-dbgxml", "-tracelevel", "1", "./program"});
    EXPECT_THAT(result.output, HasSubstr("-1 -1 none"));
    for (const char* label : {"xmlGetDataLength", "xmlGetDataElementLength", "xmlGetData"}) {
        EXPECT_THAT(result.errors + result.output,
                    HasSubstr(std::string("*** error *** Invalid Node Access ***:") + label + ": Node"));
    }
}

TEST(LibraryCalls, AreTracedWithTheFunctionsOption) {
    const Environment environment;
    install_program(environment, "twice", R"(
        function extern long twice(long number)
        {
            return(number * 2)
        })");
    install_program(environment, "program", R"(
        function main()
        {
            long library, result

            library = load_dll("./twice", 1)
            exec_dll_function("./twice", "TWICE", result, 1)
            exec_function(library, get_function(library, "twice"), result, 2)
            parse_and_exec_function("./twice", "twice 3")
            message(str$(result))
        })");
    const ProgramResult result = run_runtime(environment, {"-dbgfun", "-tracelevel", "1", "./program"});
    EXPECT_THAT(result.output, HasSubstr("4\n"));
    for (const char* line :
         {"DLL --------Overload List search-order:\n", "DLL    --------1 ./twice\n", "DLL    Load Dll ./twice\n",
          "DLL Load Dll ./twice\n", "DLL exec_dll_function (TWICE) in dll (./twice)\n",
          "DLL get_function (twice) in dll (./twice)\n", "DLL exec_function(twice) in dll (./twice)\n",
          "DLL Load DLL ./twice\n", "DLL parse_and_exec_function: twice 3\n",
          "DLL parse_and_exec_function (twice) in dll (./twice)\n", "DLL ERROR: '(' not expected.\n"}) {
        EXPECT_THAT(result.errors, HasSubstr(line));
    }
}

TEST(SymbolTraces, NameTheTemporariesOfOneLanguageThatGetBlocks) {
    const Environment environment(Store::kUnicode);
    write_file(environment.path("lib/data_langs"), "en_US:b\nnl_NL:a\n");
    install_program(environment, "program", R"(
        string title(10) mb

        function main()
        {
            title = "plain"
            ml_set_one_lang(title(2; 3), "LAN", "nl_NL")
            message(ml_one_lang(title, "nl_NL") & " " & ml_one_lang(title, "en_US"))
            title = "plain"
            ml_set_one_lang(title, "stoel", "nl_NL")
        })");
    const ProgramResult result = run_runtime(environment, {"-tracelevel", "1", "-dbgsym", "./program"});
    EXPECT_THAT(result.output, HasSubstr("pLANn plain"));
    for (const char* name : {"(tmpsym(flat))", "(tmpsym(basic_of_flat))", "(tmpsym(basic_of_dest:dest=EXPR))"}) {
        EXPECT_THAT(result.errors + result.output, HasSubstr(name));
    }
}

class ResponseTimes : public testing::Test {
protected:
    ResponseTimes() {
        install_program(environment, "program", R"(
            function main()
            {
                long started, class, handle

                started = art.init("shop ", "orders", 1)
                class = art.define.transaction.class("enter", "one", 1, 1, "lines", 4, "clerk")
                handle = art.begin.transaction(class, 0, 1, 5, 4, "ABCDEFGHIJ")
                message(concat$(" ", started, class, handle, art.update.transaction(handle),
                    art.end.transaction(handle, 2)))
                message(concat$(" ", art.define.transaction.class("a", "b", 2),
                    art.define.transaction.class("a", "b", 1, 0, "c"), art.end.transaction(handle, 3),
                    art.begin.transaction(class, 1, 1, 1, 2, 1, 3, 1, 4, 1, 5, 1, 6), art.begin.transaction(class, 1)))
            })");
    }

    ProgramResult run(const std::vector<std::string>& settings) const {
        std::vector<std::string> arguments;
        for (const std::string& setting : settings) arguments.insert(arguments.end(), {"-set", setting});
        arguments.emplace_back("./program");
        return run_runtime(environment, arguments);
    }

    Environment environment;
};

TEST_F(ResponseTimes, AreOffByDefault) {
    EXPECT_EQ(run({}).output, "0 -1000 -1000 -1000 -1000\n-1000 -1000 -1000 -1000 -1000\n");
}

TEST_F(ResponseTimes, AreOnlyTracedWithoutAnAgent) {
    const ProgramResult result = run({"TARV_ART_ENABLE=1", "TARV_ART_TRACE=1"});
    EXPECT_THAT(result.output, HasSubstr("1 268500992 268500993 268500993 268500993\n-1000 -1001 -1001 -1002 -1003\n"));
    EXPECT_THAT(result.errors, HasSubstr("arm loaded: Tarv internal ARM tracing stubs binded"));
    EXPECT_THAT(result.errors, HasSubstr("\treturned trans id  = 10010001"));
}

TEST_F(ResponseTimes, ReachTheAgentThatIsNamed) {
    const std::string description = "[000     orders                          ]\n";
    EXPECT_EQ(run({"TARV_ART_ENABLE=1", "TARV_ARM_LIB=" ARM_AGENT}).output,
              "init shop TARV\n"
              "getid 10 enter one format 101 of 344: c6 1=lines 9=clerk 9=Company number 10=QRV description\n"
              "start 20 format 1 of 256: c6 5 [ABCDEFGH] " +
                  description + "update 30 format 1 of 256: 06 0 [] " + description +
                  "stop 30 2 format 1 of 256: 06 0 [] " + description +
                  "1 20 30 40 50\n-1000 -1001 -1001 -1002 -1003\nend 10\n");
}

TEST_F(ResponseTimes, DumpTheDataOfEachCallWhenAsked) {
    const std::string trace = run({"TARV_ART_ENABLE=1", "TARV_ART_TRACE=2"}).errors;
    EXPECT_THAT(trace, HasSubstr("arm_init called (time stamp 0d ms)\n"));
    // The class: format 101, metrics 1, 2, 6 and 7, the first a counter named "lines"; its last line is short.
    EXPECT_THAT(trace, HasSubstr("\tdata size          = 344\n"));
    EXPECT_THAT(trace,
                HasSubstr("\t0000 0X65 00 00 00 00 0XC6 00 00 0X01 00 00 00 0X6C 0X69 0X6E 0X65 e...........line\n"));
    EXPECT_THAT(trace, HasSubstr("\t0150 00 00 00 00 00 00 00 00                         ........\n"));
    // The transaction: the skipped metric takes no place, and the text is cut to 8 characters.
    EXPECT_THAT(trace, HasSubstr("\t0000 0X01 00 00 00 00 0XC6 00 00 0X05 00 00 00 00 00 00 00 ................\n"));
    EXPECT_THAT(trace,
                HasSubstr("\t0010 0X41 0X42 0X43 0X44 0X45 0X46 0X47 0X48 00 00 00 00 00 00 00 00 ABCDEFGH........\n"));
}

TEST_F(ResponseTimes, FallBackToTracingWhenTheAgentLacksACall) {
    const ProgramResult result =
        run({"TARV_ART_ENABLE=1", "TARV_ART_TRACE=1", "TARV_ARM_LIB=/usr/lib/x86_64-linux-gnu/libz.so.1"});
    EXPECT_THAT(result.output, HasSubstr("1 268500992 268500993 268500993 268500993\n"));
    EXPECT_THAT(result.output, HasSubstr("Load of symbol failed 'arm_init';"));
    EXPECT_THAT(result.errors, HasSubstr("arm loaded: Tarv internal ARM tracing stubs binded"));
}

}  // namespace
}  // namespace tarv::test
