#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "builtins/all/families.h"
#include "env/log/log.h"
#include "vm/builtin_registry.h"

namespace tarv::test {
namespace {

// Names that share one function are all reported as the first of them in the order of the built-in table, also
// when they lie in families of their own.
TEST(Registry, TakesEveryFamilyAndNamesASharedFunctionByItsFirstName) {
    BuiltinRegistry registry;
    const std::vector<BuiltinFamily> families = builtins::all_builtin_families();
    registry.reserve(families);
    for (const BuiltinFamily& family : families) ASSERT_TRUE(registry.add(family)) << family.name;
    const std::pair<const char*, const char*> cases[] = {
        {"container.size", "type.define"},
        {"corba.request.delete", "type.define"},
        {"corba.available", "corba.available"},
        {"ims.close", "seq.close"},
        {"dir.close", "seq.close"},
        {"xml.findsetofsiblingnodes", "xml.write"},
        {"str$", "str$"},
    };
    for (const auto& [name, first] : cases) {
        const builtin_entry* const row = registry.find(name);
        ASSERT_NE(row, nullptr) << name;
        EXPECT_STREQ(registry.builtin_name_of(*row), first) << name;
    }
    EXPECT_EQ(registry.find("no.such.builtin"), nullptr);
    for (const BuiltinFamily& family : families)
        for (const builtin_entry& row : family.rows) EXPECT_EQ(registry.find(row.name), &row) << row.name;
}

BuiltinResult no_value(BuiltinCall&) {
    return BuiltinResult::kNoValue;
}

// A family with a name already taken, by an earlier family, by itself registered before or by one of its own rows, is
// refused whole, and its other names stay free for the families after it; the table keeps every name as it grows past
// its first size, and finds a name only as it was written.
TEST(Registry, RefusesAFamilyWithATakenNameWholeAndLeavesItsOtherNamesFree) {
    const builtin_entry first[] = {{"a.one", no_value}, {"a.two", no_value}};
    const builtin_entry taken_earlier[] = {{"b.one", no_value}, {"b.two", no_value}, {"a.two", no_value}};
    const builtin_entry taken_within[] = {{"c.one", no_value}, {"c.two", no_value}, {"c.one", no_value}};
    const builtin_entry later[] = {{"b.one", no_value}, {"c.two", no_value}};
    std::vector<std::string> names;
    for (int number = 0; number < 500; ++number) names.push_back("n." + std::to_string(number));
    std::vector<builtin_entry> many;
    for (const std::string& name : names) many.push_back({name.c_str(), no_value});

    BuiltinRegistry registry;
    ASSERT_TRUE(registry.add({"first", first}));
    EXPECT_FALSE(registry.add({"first again", first}));
    EXPECT_FALSE(registry.add({"taken earlier", taken_earlier}));
    EXPECT_FALSE(registry.add({"taken within", taken_within}));
    ASSERT_TRUE(registry.add({"later", later}));
    for (const builtin_entry& row : many) ASSERT_TRUE(registry.add({"one", {&row, 1}})) << row.name;

    const std::pair<const char*, const builtin_entry*> cases[] = {
        {"a.one", &first[0]}, {"a.two", &first[1]}, {"b.one", &later[0]},  {"b.two", nullptr}, {"c.one", nullptr},
        {"c.two", &later[1]}, {"n.0", &many[0]},    {"n.499", &many[499]}, {"A.one", nullptr}, {"a.one ", nullptr},
    };
    for (const auto& [name, row] : cases) EXPECT_EQ(registry.find(name), row) << name;
    for (const builtin_entry& row : many) EXPECT_EQ(registry.find(row.name), &row);
    EXPECT_EQ(registry.families().size(), 2 + many.size());
}

// Two names that share a hash are told apart by their texts, as they are placed, as the table grows and as they are
// looked up, and a row refused for its name leaves the row of the same hash alone.
TEST(Registry, NamesOfOneHashAreToldApartByTheirText) {
    static_assert(builtin_name_hash("h.51300") == builtin_name_hash("h.59137"));
    const builtin_entry pair[] = {{"h.51300", no_value}, {"h.59137", no_value}};
    const builtin_entry again[] = {{"h.x", no_value}, {"h.59137", no_value}};
    std::vector<std::string> names;
    for (int number = 0; number < 200; ++number) names.push_back("g." + std::to_string(number));
    std::vector<builtin_entry> many;
    for (const std::string& name : names) many.push_back({name.c_str(), no_value});

    BuiltinRegistry registry;
    std::vector<std::string> logged;
    log_set_thread_record_filter([&](const LogRecord& record) {
        logged.push_back(record.text);
        return false;
    });
    ASSERT_TRUE(registry.add({"pair", pair}));
    EXPECT_FALSE(registry.add({"again", again}));
    log_set_thread_record_filter({});
    EXPECT_THAT(logged, testing::ElementsAre("Built-in 'h.59137' is registered twice"));
    ASSERT_TRUE(registry.add({"many", many}));
    EXPECT_EQ(registry.find("h.51300"), &pair[0]);
    EXPECT_EQ(registry.find("h.59137"), &pair[1]);
    EXPECT_EQ(registry.find("h.x"), nullptr);
    EXPECT_EQ(registry.find("h.5130"), nullptr);
}

}  // namespace
}  // namespace tarv::test
