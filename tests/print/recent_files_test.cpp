/*
 * Checks that RecentFiles keeps four paths without duplicates, newest first, and carries them
 * through a SettingsStore to another instance.
 */
#include "print/recent_files.h"

#include <gmock/gmock.h>

#include "support/environment.h"

namespace tarv::print {
namespace {

using testing::ElementsAre;

TEST(RecentFiles, TheLastFourOpenedStandMostRecentFirstAndComeBackAtTheNextStart) {
    test::Environment environment;
    SettingsStore store([] { return true; });
    RecentFiles recent;
    recent.load(store);
    EXPECT_TRUE(recent.files().empty());
    // After /e.qzw the list is e, d, c, b, with a pushed out; adding c again moves it to the front
    // instead of storing it twice, so b keeps its place.
    for (const char* path : {"/a.qzw", "/b.qzw", "/c.qzw", "/d.qzw", "/e.qzw", "/c.qzw"}) recent.add(path);
    EXPECT_THAT(recent.files(), ElementsAre("/c.qzw", "/e.qzw", "/d.qzw", "/b.qzw"));
    ASSERT_TRUE(recent.save(store));
    EXPECT_EQ(store.GetSettingString("Recent File List", "File1"), "/c.qzw");

    RecentFiles next;
    next.load(store);
    EXPECT_THAT(next.files(), ElementsAre("/c.qzw", "/e.qzw", "/d.qzw", "/b.qzw"));

    // A shorter list leaves no value of the longer one behind.
    RecentFiles one;
    one.add("/f.qzw");
    ASSERT_TRUE(one.save(store));
    // Were File2 left over from the longer list, the load below would bring back /e.qzw.
    EXPECT_EQ(store.GetSettingString("Recent File List", "File2"), "");
    next.load(store);
    EXPECT_THAT(next.files(), ElementsAre("/f.qzw"));
}

}  // namespace
}  // namespace tarv::print
