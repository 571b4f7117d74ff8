// The parts of an index as programs are given them.

#include <gtest/gtest.h>

#include "builtins/database/index_info.h"
#include "vm/harness/test_machine.h"

namespace tarv::builtins {
namespace {

// The tests flatten an index of one combined part and one plain part into triplets of start, size
// and type, first with enough room and then with too little. This helper makes the plain columns.
qpd_column plain(const char* name, uint16_t offset, uint16_t size, ColumnType type) {
    qpd_column column;
    column.name = name;
    column.offset = offset;
    column.size = size;
    column.type = type;
    return column;
}

// The arrays point at columns inside the same object, so a copied Key would still refer to the
// original's columns.
struct Key {
    qpd_column first = plain("tcxyz001.a", 0, 4, QDM_LONG);
    qpd_column second = plain("tcxyz001.b", 4, 6, QDM_STRING);
    qpd_column last = plain("tcxyz001.c", 10, 2, QDM_SHORT);
    const qpd_column* children[2] = {&first, &second};
    qpd_column combined;
    const qpd_column* parts[2] = {&combined, &last};

    Key() {
        combined.name = "tcxyz001.ab";
        combined.type = QDM_COMBINED;
        combined.children = children;
    }
};

TEST(IndexInfo, CombinedPartsAreTakenApartInOrder) {
    const test::TestMachine vm;
    const Key key;
    int32_t triplets[9] = {};
    EXPECT_EQ(index_info_next(triplets, key.parts), 3);
    // Starts count from 1: the offsets 0, 4 and 10 come out as 1, 5 and 11.
    EXPECT_EQ(std::vector<int32_t>(std::begin(triplets), std::end(triplets)),
              (std::vector<int32_t>{1, 4, QDM_LONG, 5, 6, QDM_STRING, 11, 2, QDM_SHORT}));
    EXPECT_TRUE(vm.messages.empty());
}

/// Running out inside the combined part ends the whole list: the part after it is not tried, and the user is told once.
TEST(IndexInfo, RunningOutInsideACombinedPartEndsTheListWithOneMessage) {
    test::TestMachine vm;
    const Key key;
    const struct {
        size_t room;
        int32_t parts;
        size_t messages;
    } cases[] = {{9, 3, 0}, {8, 2, 1}, {6, 2, 1}, {5, 1, 1}, {2, 0, 1}};
    for (const auto& with : cases) {
        // Messages add up in the machine, so each case starts from none.
        vm.messages.clear();
        std::vector<int32_t> triplets(with.room);
        EXPECT_EQ(index_info_next(triplets, key.parts), with.parts) << with.room;
        EXPECT_EQ(vm.messages.size(), with.messages) << with.room;
        for (const std::string& message : vm.messages)
            EXPECT_EQ(message, "Not enough space to store index information");
    }
}

}  // namespace
}  // namespace tarv::builtins
