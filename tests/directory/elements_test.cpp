// Handles and element lists, which need no server.
#include <gmock/gmock.h>

#include "directory/directory.h"
#include "directory/values.h"
#include "support/network.h"

namespace tarv::test {
namespace {

// Pins down what the dir_ calls return for handles, element lists, time texts, paths and result
// names, down to the exact index, length or error code. The fixture loads the layer anew for each
// of its tests and opens one object, which yields two handles: one for calls on the object, one
// for calls on its elements. Load state, server settings and callbacks live in the layer and
// outlast a test, so tests reset what they depend on. The plain suite works without the fixture
// and its loaded layer.
class DirectoryElements : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(isolate_network());
        // Drops whatever an earlier test in the same process left loaded, so that only the
        // fixture's own two handles are in use when a test body begins.
        dir_unload();
        ASSERT_EQ(dir_load(), 0);
        ASSERT_EQ(dir_init_object(object, list), 0);
    }
    void TearDown() override { dir_unload(); }

    int32_t object = 0, list = 0;
};

// DirTime lists year, month from 1, weekday with Sunday as 0, day, hour, minute, second and
// millisecond. 4 March 2001 was a Sunday, hence the 0 in third place.
TEST(DirectoryLayer, TimesWithADifferenceToUtcAreReadAsUtc) {
    struct Case {
        const char* text;
        // Empty marks a text that must be refused.
        std::optional<DirTime> expected;
        // Selects the form with a two-digit year, where 01 is read as 2001.
        bool utc_time = false;
    };
    using T = DirTime;
    // The difference is subtracted to reach UTC: 05:06:07+0130 becomes 03:36:07. The weekday must
    // follow when the date moves: 00:30 on 1 March at +01 is 23:30 on Wednesday 28 February, and
    // 23:30 on 31 December at -0100 is 00:30 on Monday 1 January of the next year. A fraction of
    // .5 gives 500 milliseconds; 31 February and a difference of 25 hours are refused.
    const Case cases[] = {
        {"20010304050607Z", T{2001, 3, 0, 4, 5, 6, 7, 0}},
        {"010304050607Z", T{2001, 3, 0, 4, 5, 6, 7, 0}, true},
        {"0103040506Z", T{2001, 3, 0, 4, 5, 6, 0, 0}, true},
        {"200103040506Z", T{2001, 3, 0, 4, 5, 6, 0, 0}},
        {"2001030405Z", T{2001, 3, 0, 4, 5, 0, 0, 0}},
        {"20010304050607.5Z", T{2001, 3, 0, 4, 5, 6, 7, 500}},
        {"20010304050607+0130", T{2001, 3, 0, 4, 3, 36, 7, 0}},
        {"20010304230607-0100", T{2001, 3, 1, 5, 0, 6, 7, 0}},
        {"20010301003000+01", T{2001, 2, 3, 28, 23, 30, 0, 0}},
        {"20001231233000-0100", T{2001, 1, 1, 1, 0, 30, 0, 0}},
        {"20010231050607Z", std::nullopt},
        {"20010304050607+2500", std::nullopt},
    };
    for (const Case& c : cases) {
        auto parsed = directory::parse_directory_time(c.text, c.utc_time);
        EXPECT_EQ(parsed.has_value(), c.expected.has_value()) << c.text;
        // Both sides must hold a value before they are dereferenced; a mismatch in presence was
        // already reported.
        if (parsed && c.expected) {
            EXPECT_EQ(*parsed, *c.expected) << c.text;
        }
    }
    EXPECT_EQ(directory::format_directory_time(T{2001, 3, 0, 4, 5, 6, 7, 0}), "20010304050607Z");
    EXPECT_EQ(directory::format_directory_time(T{2001, 3, 0, 4, 5, 6, 7, 0}, true), "010304050607Z");
}

TEST(DirectoryLayer, EveryOperationBeforeTheLoadIsRefused) {
    dir_unload();
    // Starts nonzero so that the reset to 0 by the failed call can be seen.
    int32_t object = 7, list = 7;
    EXPECT_EQ(dir_init_object(object, list), kDirNotLoaded);
    EXPECT_EQ(object, 0);
    EXPECT_EQ(dir_init_search(object, list), kDirNotLoaded);
    // No object exists here, yet the answer is not kDirBadHandle: the load state is reported ahead
    // of the handle.
    EXPECT_EQ(dir_get_object(1, "cn=x"), kDirNotLoaded);
    EXPECT_EQ(dir_remove_object("cn=x"), kDirNotLoaded);
    // Availability is a yes or no answer, so an unloaded layer gives 0 and not an error code.
    EXPECT_EQ(dir_available(false), 0);
}

TEST_F(DirectoryElements, HandlesOfOneSlotDifferByKindAndAFreedOneIsRefused) {
    int32_t search = 0, rows = 0;
    ASSERT_EQ(dir_init_search(search, rows), 0);
    EXPECT_GT(object, 0);
    EXPECT_GT(search, 0);
    EXPECT_NE(object, list);
    // A live handle of the wrong kind is refused just like a freed one, here an object where a
    // search is expected.
    EXPECT_EQ(dir_get_row(object, kDirFirstRow), kDirBadHandle);
    EXPECT_EQ(dir_element_count(object), kDirBadHandle);
    EXPECT_EQ(dir_free_search(list), kDirBadHandle);
    // The handle is good, but no search has been executed on it, which is a different error.
    EXPECT_EQ(dir_get_row(search, kDirFirstRow), kDirNoElements);
    EXPECT_EQ(dir_free_search(search), 0);
    EXPECT_EQ(dir_free_search(search), kDirBadHandle);
    // Freeing the search also freed its row list, so that handle is dead without a call of its
    // own.
    EXPECT_EQ(dir_element_count(rows), kDirBadHandle);
    EXPECT_EQ(dir_element_count(-5), kDirBadHandle);
    EXPECT_EQ(dir_update_object(object), kDirCannotBind);  // a new object has no path
}

TEST_F(DirectoryElements, TheSlotsRunOutAndAFailedInitKeepsNone) {
    std::vector<int32_t> objects;
    int32_t more = 0, more_list = 0;
    while (dir_init_object(more, more_list) == 0) objects.push_back(more);
    // 127 objects take 254 slots and the fixture's object and list take 2, which makes 256.
    EXPECT_EQ(objects.size(), 127u);  // two slots each, beside the fixture's
    // The failed call overwrote the handle of the last success with 0.
    EXPECT_EQ(more, 0);
    // Gives back two slots, exactly what one search and its row list need, so the init after that
    // must fail again.
    dir_free_object(objects.back());
    int32_t search = 0, rows = 0;
    EXPECT_EQ(dir_init_search(search, rows), 0);
    EXPECT_EQ(dir_init_search(more, more_list), kDirNoSlot);
}

TEST_F(DirectoryElements, AnEndingProcessFreesWhatItMadeAndNothingElse) {
    int32_t owner = 5;
    // The owner is asked for when a handle is made, so changing the variable between calls assigns
    // later handles to another process.
    dir_set_callbacks({.owner = [&] { return owner; }, .keep = {}, .last = {}});
    int32_t mine = 0, mine_list = 0, search = 0, rows = 0, other = 0, other_list = 0;
    ASSERT_EQ(dir_init_object(mine, mine_list), 0);
    ASSERT_EQ(dir_init_search(search, rows), 0);
    owner = 6;
    ASSERT_EQ(dir_init_object(other, other_list), 0);
    dir_release_owned(5);
    EXPECT_EQ(dir_element_count(mine_list), kDirBadHandle);
    EXPECT_EQ(dir_free_search(search), kDirBadHandle);
    // A count of 0 is a success here: the list of owner 6 still exists and is empty.
    EXPECT_EQ(dir_element_count(other_list), 0);
    EXPECT_EQ(dir_element_count(list), 0);  // made before the callbacks: nobody's
    // The callback refers to a local variable, so it must be removed before the test returns.
    dir_set_callbacks({});
}

TEST_F(DirectoryElements, NamesValuesAndTheirLimits) {
    // A name may have at most 63 characters; a longer one is reported with the bad handle code.
    EXPECT_EQ(dir_add_element(list, std::string(64, 'n'), kDirTypeCaseIgnore), kDirBadHandle);
    EXPECT_EQ(dir_add_element(list, std::string(63, 'n'), kDirTypeCaseIgnore), 0);
    // Adding returns the index of the new element, 1 here because the 63-character name took 0.
    EXPECT_EQ(dir_add_element_str(list, "text", kDirTypeCaseIgnore, "one"), 1);
    // Values may be replaced or appended but leave no gap: with one value present, index 1 is the
    // next free one and index 2 is refused.
    EXPECT_EQ(dir_set_value_str(list, 1, 2, "three"), kDirBadIndex);
    EXPECT_EQ(dir_set_value_str(list, 1, 1, "two"), 0);
    for (int i = 2; i < kDirMaxValues; ++i) ASSERT_EQ(dir_set_value_str(list, 1, i, "more"), 0);
    EXPECT_EQ(dir_set_value_str(list, 1, kDirMaxValues, "33rd"), kDirBadIndex);
    EXPECT_EQ(dir_value_count(list, 1), kDirMaxValues);
    int32_t number = 0;
    EXPECT_EQ(dir_get_value_int(list, 1, 0, number), kDirWrongType);
    EXPECT_EQ(dir_add_element_int(list, "count", kDirTypeCaseIgnore, 5), kDirWrongType);
    EXPECT_EQ(dir_add_element_int(list, "count", kDirTypeInteger, -5), 2);
    EXPECT_EQ(dir_get_value_int(list, 2, 1, number), kDirBadIndex);
    EXPECT_EQ(dir_get_value_int(list, 2, 0, number), 0);
    EXPECT_EQ(number, -5);
    std::string text;
    // The size includes room for a terminator, so 2 leaves one character of "two". The return
    // value is the full length, 3, which lets a caller notice the cut.
    EXPECT_EQ(dir_get_value_str(list, 1, 1, text, 2), 3);
    EXPECT_EQ(text, "t");
    EXPECT_EQ(dir_find_element(list, "Text"), kDirNotFound);
    EXPECT_EQ(dir_find_element(list, "text"), 1);

    // Later elements move down by one, so "text" goes from index 1 to 0 and indexes held from
    // before are stale.
    EXPECT_EQ(dir_remove_element(list, 0), 0);
    EXPECT_EQ(dir_element_count(list), 2);
    EXPECT_EQ(dir_element_name(list, 0, text), 4);
    EXPECT_EQ(text, "text");
    EXPECT_EQ(dir_remove_element(list, 2), kDirBadIndex);

    DirTime time{2001, 3, 0, 4, 5, 6, 7, 0};
    EXPECT_EQ(dir_add_element_time(list, "when", kDirTypeUtcTime, time), 2);
    DirTime back;
    EXPECT_EQ(dir_get_value_time(list, 2, 0, back), 0);
    EXPECT_EQ(back, time);
    std::vector<uint8_t> bytes = {0, 1, 2, 255}, read;
    EXPECT_EQ(dir_add_element_bin(list, "blob", kDirTypeOctets, bytes), 3);
    // Bytes are not cut short as text is: a buffer of 3 for 4 bytes is an error.
    EXPECT_EQ(dir_get_value_bin(list, 3, 0, read, 3), kDirBufferTooSmall);
    EXPECT_EQ(dir_get_value_bin(list, 3, 0, read, 4), 4);
    EXPECT_EQ(read, bytes);
}

TEST_F(DirectoryElements, TheListHoldsTwoHundredAndFiftySixElements) {
    for (int i = 0; i < kDirMaxElements; ++i) ASSERT_EQ(dir_add_element(list, "e" + std::to_string(i), 3), i);
    EXPECT_EQ(dir_add_element(list, "one more", 3), kDirListFull);
    // Empties the list but keeps its handle valid, as the count of 0 after it shows.
    EXPECT_EQ(dir_clear_object(object), 0);
    EXPECT_EQ(dir_element_count(list), 0);
}

TEST_F(DirectoryElements, NamedValuesAreFoundWithoutRegardToCaseAndReplaced) {
    int32_t binding = dir_add_element_str(list, "serviceBindingInformation", kDirTypeCaseIgnore, "Port=7150");
    ASSERT_EQ(dir_set_value_str(list, binding, 1, "Protocol=SSPI"), 0);
    std::string value;
    // The name is compared up to the equals sign without regard to case, and only the part after
    // it is returned, with its length of 4.
    EXPECT_EQ(dir_get_value_named_str(list, binding, "port", value, 4096), 4);
    EXPECT_EQ(value, "7150");
    // The start of a name is not enough to match.
    EXPECT_EQ(dir_get_value_named_str(list, binding, "Por", value, 4096), kDirNotFound);
    // Replaces the value in place at index 1 and takes over the new spelling of the name; an
    // unknown name such as QRV is appended instead.
    EXPECT_EQ(dir_set_value_named_str(list, binding, "PROTOCOL", "EXEC"), 0);
    EXPECT_EQ(dir_set_value_named_str(list, binding, "QRV", "/opt/tarv"), 0);
    EXPECT_EQ(dir_value_count(list, binding), 3);
    EXPECT_EQ(dir_get_value_str(list, binding, 1, value, 4096), 13);
    EXPECT_EQ(value, "PROTOCOL=EXEC");
    int32_t count = dir_add_element_int(list, "count", kDirTypeInteger, 1);
    EXPECT_EQ(dir_get_value_named_str(list, count, "x", value, 10), kDirWrongType);
}

TEST(DirectoryLayer, PathsAreMadeFromTheServerAndTheBase) {
    dir_set_server("", "dc=corp,dc=example", "", "");
    EXPECT_EQ(dir_make_path("cn=Services,cn=Configuration"), "LDAP://cn=Services,cn=Configuration,dc=corp,dc=example");
    dir_set_server("ldap.example:3890", "dc=corp,dc=example", "", "");
    EXPECT_EQ(dir_make_path("cn=x"), "LDAP://ldap.example:3890/cn=x,dc=corp,dc=example");
    // An empty name leaves the base alone, without a leading comma.
    EXPECT_EQ(dir_make_path(""), "LDAP://ldap.example:3890/dc=corp,dc=example");
    EXPECT_EQ(dir_make_path("LDAP://other/cn=y"), "LDAP://other/cn=y");
    EXPECT_EQ(dir_set_server(std::string(255, 's'), "", "", ""), kDirBadHandle);
    // The refused call left the earlier server in place.
    EXPECT_EQ(dir_server(), "ldap.example:3890");
    // Space and number sign are escaped only where they would be misread at the ends of a value;
    // inside it they stay as they are.
    EXPECT_EQ(dir_escape_dn_value("a,b+c \"d\"\\ #"), "a\\,b\\+c \\\"d\\\"\\\\ #");
    EXPECT_EQ(dir_escape_dn_value(" #lead trail "), "\\ #lead trail\\ ");
}

TEST(DirectoryLayer, ResultsAreNamedAsLdapNamesThem) {
    // Without callbacks the layer has to remember the last result itself.
    dir_set_callbacks({});
    dir_note_result(32);
    EXPECT_EQ(dir_error_text(), "LDAP_NO_SUCH_OBJECT");
    dir_note_result(49);
    EXPECT_EQ(dir_error_text(), "LDAP_INVALID_CREDENTIALS");
    dir_note_result(12345);
    EXPECT_EQ(dir_error_text(), "No error description available.");
    int32_t kept = 0;
    // With callbacks the result goes out through keep and comes back through last, so the error
    // text follows the value stored in the test.
    dir_set_callbacks(
        {.owner = [] { return 9; }, .keep = [&](int32_t result) { kept = result; }, .last = [&] { return kept; }});
    dir_note_result(68);
    EXPECT_EQ(kept, 68);
    EXPECT_EQ(dir_error_text(), "LDAP_ALREADY_EXISTS");
    dir_set_callbacks({});
}

}  // namespace
}  // namespace tarv::test
