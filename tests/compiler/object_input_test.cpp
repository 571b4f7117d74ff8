/*
 * Reads the prototypes of DLLs from files written to a test environment. One Diagnostics serves
 * all the cases in turn, so the comparison at the end checks the order of the messages and also
 * that the good DLL caused none.
 */
#include "compiler/object_input.h"

#include <gmock/gmock.h>

#include "compiler/captured_output.h"
#include "compiler/tool_startup.h"
#include "object/codec.h"
#include "object/sample/sample_object.h"
#include "support/environment.h"

namespace tarv::compiler {
namespace {

TEST(ObjectInput, ADllGivesItsPrototypesOrAnError) {
    const test::Environment environment;
    start_logging("zuv");
    start_user();
    test::CapturedOutput messages;
    Diagnostics diagnostics({}, messages.file());

    object::ObjectFile library = test::sample_object();
    // The DLL "otcdllgood" is found as the file "odllgood" in the directory "otcdll".
    environment.write("application/otcdll/odllgood", write_object_file(library).image);
    const auto prototypes = read_dll_prototypes("otcdllgood", diagnostics);
    ASSERT_EQ(prototypes.size(), 1u);
    EXPECT_TRUE(prototypes[0].state.ref_to_dll);

    // A wrong format is an ordinary error: the call returns an empty list, and the same
    // Diagnostics can go on.
    environment.write("application/otcdll/odlltext", "no object");
    EXPECT_TRUE(read_dll_prototypes("otcdlltext", diagnostics).empty());

    // This changes the object that the good image was made from, so it has to follow that case.
    library.prototypes[0].arguments[0].flags = object::flag::kExtended;
    environment.write("application/otcdll/odllodd", write_object_file(library).image);
    EXPECT_THROW(read_dll_prototypes("otcdllodd", diagnostics), CompilationEnded);
    EXPECT_THROW(read_dll_prototypes("otcdllnone", diagnostics), CompilationEnded);

    EXPECT_EQ(messages.text(),
              ": Error: DLL 'otcdlltext' not in proper format.\n"
              ": Fatal Error: EXT_SYM symbol type is not supported\n"
              "otcdllnone: No such file or directory\n"
              ": Fatal Error: Can't open DLL 'otcdllnone' for reading\n");
}

}  // namespace
}  // namespace tarv::compiler
