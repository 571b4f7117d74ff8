/*
 * Compares a table's current definition with its new one and checks which kinds of difference are
 * flagged. The fixture writes the domains once; its compare method then writes both table
 * definitions, loads the dictionary and returns the flags. Definitions are put together from small
 * text pieces, so a case differs from its base in one piece. The tests compare the whole set of
 * flags, so one that is set without being expected fails as well.
 */
#include "table_tools/reconfig_check.h"

#include "db/dictionary/dictionary.h"
#include "db/dictionary/fixture.h"

namespace tarv {

// GoogleTest finds this printer through the namespace of its argument, so it has to stay outside
// the unnamed namespace below. Layout and physical together print as "{ layout physical }", and no
// flag at all as "{ }".
void PrintTo(const ReconfigComparison& result, std::ostream* out) {
    const std::pair<bool, const char*> flags[] = {
        {result.layout, "layout"},
        {result.domain, "domain"},
        {result.incompatible, "incompatible"},
        {result.index, "index"},
        {result.rcd_utc_only, "rcd_utc only"},
        {result.physical, "physical"},
    };
    *out << "{";
    for (const auto& [set, name] : flags)
        if (set) *out << " " << name;
    *out << " }";
}

namespace {

// Further attributes go into lines, parted by line ends: ":DOMA xxshort\n:DEPT 2" gives one field
// with two attributes.
std::string field(std::string_view name, std::string_view lines) {
    return "F\n:NAME xxchk001." + std::string(name) + "\n" + std::string(lines) + "\n";
}

// The index is on id, so a definition that ends with this key needs a field id.
std::string key() {
    return "I\n:INDX 1\n:ACTV 1\n:DUPL 0\n:KEYF xxchk001.id\n";
}

class ReconfigCompare : public DictionaryFixture {
protected:
    ReconfigCompare() {
        // Several domains differ from another in one attribute, so that a flag can be traced to
        // it: xxcode8 is longer than xxcode, xxright is aligned, xxnoq has illegal characters and
        // xxkind3 has a third value.
        write("dxx.pd",
              "D\n:NAME xxlong\n:TYPE l\nD\n:NAME xxshort\n:TYPE i\nD\n:NAME xxcode\n:TYPE s\n:CLEN 6\n"
              "D\n:NAME xxcode8\n:TYPE s\n:CLEN 8\nD\n:NAME xxright\n:TYPE s\n:CLEN 6\n:ALIG r\n"
              "D\n:NAME xxright8\n:TYPE s\n:CLEN 8\n:ALIG r\nD\n:NAME xxnoq\n:TYPE s\n:CLEN 6\n:ILCH ?\n"
              "D\n:NAME xxtime\n:TYPE k\nD\n:NAME xxdouble\n:TYPE d\n"
              "D\n:NAME xxkind\n:TYPE e23\n:BODY 2\n:001one~One~Eins\n:002two~Two~Zwei\n"
              "D\n:NAME xxkind3\n:TYPE e23\n:BODY 3\n:001one~One~Eins\n:002two~Two~Zwei\n:003three~Three~Drei\n");
    }

    /// Both definitions of the table, afresh.
    ReconfigComparison compare(const std::string& current, const std::string& next, bool ignore_domains = false) {
        // Both files must be in place before init_local_dd. A later call in the same test
        // overwrites them, which lets one test compare many pairs.
        write("dxxchk001", current);
        write("dxxchk001.new", next);
        init_local_dd();
        ReconfigComparison result;
        EXPECT_EQ(qdm_reconfig_compare("xxchk001", ignore_domains, result), 0) << qdm_errno << environment.logs();
        return result;
    }
};

TEST_F(ReconfigCompare, EachKindOfChangeSetsItsFlags) {
    const std::string id = field("id", ":DOMA xxlong");
    const std::string columns = id + field("a", ":DOMA xxshort") + field("b", ":DOMA xxcode");
    const std::string base = columns + key();
    // Flags that a case does not name are expected to be unset. Moving columns is physical without
    // being a layout change, while a longer text is the reverse.
    const struct {
        const char* change;
        std::string next;
        ReconfigComparison expected;
    } cases[] = {
        {"nothing", base, {}},
        {"rcd_utc added",
         columns + field("rcd_utc", ":DOMA xxtime") + key(),
         {.layout = true, .rcd_utc_only = true, .physical = true}},
        {"column added", columns + field("c", ":DOMA xxlong") + key(), {.layout = true, .physical = true}},
        {"column removed", id + field("a", ":DOMA xxshort") + key(), {.layout = true, .physical = true}},
        {"short widened",
         id + field("a", ":DOMA xxlong") + field("b", ":DOMA xxcode") + key(),
         {.layout = true, .physical = true}},
        {"columns moved", id + field("b", ":DOMA xxcode") + field("a", ":DOMA xxshort") + key(), {.physical = true}},
        {"index added", base + "I\n:INDX 2\n:ACTV 1\n:DUPL 1\n:KEYF xxchk001.id\n", {.index = true, .physical = true}},
        {"made mandatory",
         id + field("a", ":DOMA xxshort\n:FILL") + field("b", ":DOMA xxcode") + key(),
         {.domain = true}},
        {"text longer", id + field("a", ":DOMA xxshort") + field("b", ":DOMA xxcode8") + key(), {.layout = true}},
        {"aligned", id + field("a", ":DOMA xxshort") + field("b", ":DOMA xxright") + key(), {.incompatible = true}},
        {"illegal characters", id + field("a", ":DOMA xxshort") + field("b", ":DOMA xxnoq") + key(), {.domain = true}},
        {"array",
         id + field("a", ":DOMA xxshort\n:DEPT 2") + field("b", ":DOMA xxcode") + key(),
         {.layout = true, .physical = true}},
    };
    for (const auto& [change, next, expected] : cases) EXPECT_EQ(compare(base, next), expected) << change;
}

TEST_F(ReconfigCompare, NarrowingAndForeignTypesAreIncompatible) {
    const std::string id = field("id", ":DOMA xxlong");
    EXPECT_EQ(compare(id + field("a", ":DOMA xxlong") + key(), id + field("a", ":DOMA xxshort") + key()),
              (ReconfigComparison{.layout = true, .incompatible = true}));
    EXPECT_EQ(compare(id + field("a", ":DOMA xxtime") + key(), id + field("a", ":DOMA xxlong") + key()),
              (ReconfigComparison{.layout = true, .incompatible = true}));
    // Going from long to double is neither incompatible nor physical, whereas widening short to
    // long in the test above is physical.
    EXPECT_EQ(compare(id + field("a", ":DOMA xxlong") + key(), id + field("a", ":DOMA xxdouble") + key()),
              (ReconfigComparison{.layout = true, .physical = false}));
    // A longer text in a right-aligned domain moves every value.
    EXPECT_EQ(compare(id + field("b", ":DOMA xxright") + key(), id + field("b", ":DOMA xxright8") + key()),
              (ReconfigComparison{.layout = true, .incompatible = true}));
}

TEST_F(ReconfigCompare, ANewValueListCountsUnlessDomainsAreIgnored) {
    const std::string id = field("id", ":DOMA xxlong");
    const std::string current = id + field("k", ":DOMA xxkind\n:DEFA 1") + key();
    const std::string next = id + field("k", ":DOMA xxkind3\n:DEFA 1") + key();
    // The two domains differ in the third value alone and the default stays 1, so nothing is left
    // to report once domains are ignored.
    EXPECT_EQ(compare(current, next), ReconfigComparison{.domain = true});
    EXPECT_EQ(compare(current, next, true), ReconfigComparison{});
}

TEST_F(ReconfigCompare, AMissingDefinitionIsNoDictionary) {
    ReconfigComparison result;
    // No definition of this table was written. The failure shows in the return value, with its
    // reason in qdm_errno.
    EXPECT_EQ(qdm_reconfig_compare("xxchk009", false, result), -1);
    EXPECT_EQ(qdm_errno, E_QDM_NO_DD);
}

}  // namespace
}  // namespace tarv
