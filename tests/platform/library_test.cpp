#include <gtest/gtest.h>

#include <elf.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/library.h"

namespace tarv::platform {
namespace {

TEST(NeededLibrary, AMissingLibraryOrFunctionEndsTheProcessWithTheLoadersReason) {
    EXPECT_EXIT(load_needed("libtarv_nowhere.so.1"), testing::ExitedWithCode(127),
                "error while loading shared libraries: libtarv_nowhere.so.1: cannot open shared object file");
    EXPECT_EXIT(find_needed(load_needed("libm.so.6"), "tarv_nowhere"), testing::ExitedWithCode(127),
                "error while loading shared libraries: .*tarv_nowhere");
}

TEST(NeededLibrary, GivesThePresentLibrarysFunctions) {
    const Library library = load_needed("libm.so.6");
    const auto cosine = reinterpret_cast<double (*)(double)>(find_needed(library, "cos"));
    EXPECT_EQ(cosine(0.0), 1.0);
}

TEST(LibraryDependencies, AreReadInTheFilesOrder) {
    const std::optional<LibraryDependencies> dependencies = library_dependencies("/proc/self/exe");
    ASSERT_TRUE(dependencies);
    const std::vector<std::string>& needed = dependencies->needed;
    const auto c = std::ranges::find(needed, "libc.so.6"), cxx = std::ranges::find(needed, "libstdc++.so.6");
    EXPECT_NE(c, needed.end());
    EXPECT_LT(cxx, c);
}

// Whatever the file holds, it is read within its bounds.
TEST(LibraryDependencies, NoneAreReadFromAFileThatIsNoWholeLibrary) {
    std::ifstream program("/proc/self/exe", std::ios::binary);
    const std::string whole((std::istreambuf_iterator<char>(program)), std::istreambuf_iterator<char>());
    Elf64_Ehdr header;
    std::memcpy(&header, whole.data(), sizeof header);
    std::string segments_past_end = whole;
    const uint64_t past_end = whole.size() - 8;
    std::memcpy(segments_past_end.data() + offsetof(Elf64_Ehdr, e_phoff), &past_end, sizeof past_end);
    const std::pair<const char*, std::string> cases[] = {
        {"text", "not a library"},
        {"its header alone", whole.substr(0, sizeof header)},
        {"cut after its segments", whole.substr(0, header.e_phoff + header.e_phnum * sizeof(Elf64_Phdr))},
        {"segments past its end", segments_past_end},
    };
    for (const auto& [name, bytes] : cases) {
        const std::string path = testing::TempDir() + "/library_dependencies.so";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        EXPECT_FALSE(library_dependencies(path)) << name;
    }
    EXPECT_FALSE(library_dependencies(testing::TempDir() + "/no_such_library.so"));
}

}  // namespace
}  // namespace tarv::platform
