#include <gtest/gtest.h>

#include <algorithm>

#include "vm/objects/object.h"

namespace tarv::test {
namespace {

/// A library's export list as the compiler writes it: sorted by name.
oic_object library_exporting(std::vector<std::string> names) {
    std::ranges::sort(names);
    oic_object library;
    uint16_t number = 0;
    for (const std::string& name : names) {
        oic_function exported;
        exported.name = name;
        exported.function = number++;
        library.file.prototypes.push_back(exported);
    }
    return library;
}

// Names from 0x80 up sort after the ASCII ones, at their first character as at any other.
TEST(ExportSearch, FindsEveryNameInTheCompilersOrder) {
    const oic_object library = library_exporting({"\xe9te", "\xe9t\xe9", "a\x01", "a\xe9", "bump", "z"});
    for (const oic_function& exported : library.file.prototypes) {
        const oic_function* const found = dll_search_function(library, exported.name);
        ASSERT_NE(found, nullptr) << exported.name;
        EXPECT_EQ(found->function, exported.function) << exported.name;
    }
    EXPECT_EQ(dll_search_function(library, "\xe9"), nullptr);
    EXPECT_EQ(dll_search_function(library, "b"), nullptr);
    EXPECT_EQ(dll_search_function(library, ""), nullptr);
    EXPECT_EQ(dll_search_function(library_exporting({}), "bump"), nullptr);
}

}  // namespace
}  // namespace tarv::test
