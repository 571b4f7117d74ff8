#include <gmock/gmock.h>

#include "builtins/all/families.h"
#include "vm/builtin_registry.h"

namespace tarv::test {
namespace {

// Names that share one function are all reported as the first of them in the order of the built-in table, also
// when they lie in families of their own.
TEST(Registry, TakesEveryFamilyAndNamesASharedFunctionByItsFirstName) {
    BuiltinRegistry registry;
    for (const BuiltinFamily& family : builtins::all_builtin_families())
        ASSERT_TRUE(registry.add(family)) << family.name;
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
}

}  // namespace
}  // namespace tarv::test
