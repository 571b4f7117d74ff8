/*
 * Starts a shared memory server on objects and a table written by the test, then reads the result
 * from both sides: the server's load report and the segment itself. The table names the packages
 * and objects to load, so files and table have to be in place before the server is constructed. A
 * test links to the segment before it looks anything up. Objects that cannot be loaded are
 * reported and skipped, while a full segment abandons the load.
 */
#include <gmock/gmock.h>

#include <cstdio>

#include "env/log/log.h"
#include "env/users/user_record.h"
#include "ipc/object_cache.h"
#include "ipc/shared_memory.h"
#include "object/sample/sample_object.h"
#include "object/shared_image.h"
#include "support/sample_dictionary.h"
#include "support/shared_memory_server.h"
#include "util/strings.h"

namespace tarv {
namespace {

using testing::HasSubstr;

class Loading : public testing::Test {
protected:
    Loading() {
        log_start_tool("test", kLogFile);
        user_record().pacc = "std";
        test::install_sample_dictionary(environment);
    }
    // The tests link and do not unlink, so the detaching is done here, before environment is
    // destroyed.
    ~Loading() override {
        while (!shm_is_detached()) unlink_shm();
    }

    static std::string image_with(const std::string& domain, const std::string& ident = "") {
        object::ObjectFile object = test::sample_object();
        object.domains = {domain};
        object.idents = {ident};
        return object::write_object_file(object).image;
    }

    /// `name` is like "otccom0101".
    std::string write_object(const std::string& name, std::string_view image) const {
        // For otccom0101 the directory is the first six characters and the file is o plus
        // everything from the fourth on: application/otccom/ocom0101.
        return environment.write("application/" + name.substr(0, 6) + "/o" + name.substr(3), image);
    }

    // Returns a view into the segment and not a copy, so callers can compare addresses as well as
    // bytes. The view holds only while the segment stays attached.
    static std::string_view shared_image(const std::string& name) {
        CachedFile file{"F_OBJ:" + name};
        const auto* image = static_cast<const object::SharedImage*>(ShmOpenAndGetObject(file, name, "std"));
        return image ? image->bytes : "missing";
    }

    test::Environment environment;
};

TEST_F(Loading, PutsSoundObjectsIntoSharedMemoryAndReportsTheRest) {
    const std::string good = image_with("tcname");
    std::string damaged = good;
    ++damaged[object::kHeaderSize + 20];
    write_object("otccom0001", good);
    const std::string damaged_path = write_object("otccom0002", damaged);
    const std::string stranger_path = write_object("otccom0003", image_with("xxname"));
    write_object("otccom0004", "no object");
    // Trailing blanks, a comment, an empty line and CR LF have to be tolerated. The good object
    // stands last, so it is loaded only if the failures before it do not end the load; success
    // adds no line to the report.
    environment.write("lib/srdd_tab6.2",
                      "package=ninechars\npackage=std  \n# comment\n\ndtc.pd\n"
                      "otccom0002\notccom0003\notccom0004\notccom0005\notccom0001\r\n");

    const test::SharedMemoryServer server(environment);
    EXPECT_EQ(server.load_report(), formatted("Length of 'ninechars' exceeds max for Package Combination\n"
                                              "Unable to load object (%s) checksum corrupt\n"
                                              "package=std\n"
                                              "otccom0002 \t not loaded\n"
                                              "Some of the domains for '%s' are NOT loaded in Shared Memory.\n"
                                              "otccom0003 \t not loaded\n"
                                              "otccom0004 \t not loaded\n"
                                              "Can't find object (otccom0005) errno 2\n"
                                              "otccom0005 \t not loaded\n"
                                              "Loading objects finished\n",
                                              damaged_path.c_str(), stranger_path.c_str()));
    EXPECT_THAT(environment.logs(), HasSubstr("Unknown program domain xxname used in object"));
    ASSERT_EQ(link_shm(), 0);
    EXPECT_EQ(shared_image("otccom0001"), good);
    EXPECT_EQ(shared_image("otccom0002"), "missing");
}

TEST_F(Loading, WithoutATableStillSharesTheDatesAndTellsWhatIsMissing) {
    ASSERT_EQ(std::remove(environment.path("lib/srdd_tab6.2").c_str()), 0);
    environment.write("lib/datecurr", "D|0012|MDY|x\n");
    const test::SharedMemoryServer server(environment);
    EXPECT_EQ(server.load_report(), "Loading objects finished\n");
    EXPECT_THAT(environment.logs(), HasSubstr("Error in reading 'lib/srdd_tab6.2': Error 2"));
    ASSERT_EQ(link_shm(), 0);
    EXPECT_NE(shm_slot(ShmSlot::date_currency), nullptr);
}

TEST_F(Loading, ASecondLoadAddsOnlyWhatHasChanged) {
    write_object("otccom0001", image_with("tcname"));
    write_object("otccom0002", image_with("tcname"));
    environment.write("lib/srdd_tab6.2", "package=std\ndtc.pd\notccom0001\notccom0002\n");
    const test::SharedMemoryServer server(environment);
    ASSERT_EQ(link_shm(), 0);
    // Kept as an address: the same pointer after the second load shows that the object was not
    // stored again.
    const char* unchanged = shared_image("otccom0001").data();

    const std::string changed = image_with("tcname", "second version");
    write_object("otccom0002", changed);
    // The segment still holds the older image, which no longer matches the file, so the lookup
    // refuses it until the next load.
    EXPECT_EQ(shared_image("otccom0002"), "missing");
    ASSERT_EQ(shm_request_load(1), 0);
    EXPECT_EQ(server.load_report(2), "Loading objects finished\nLoading objects finished\n");
    EXPECT_EQ(shared_image("otccom0002"), changed);
    EXPECT_EQ(static_cast<const void*>(shared_image("otccom0001").data()), unchanged);
}

TEST_F(Loading, AFullSegmentEndsTheLoadAndNotTheServer) {
    // Each ident carries 600,000 characters, so the segment allowed by MaxSize 1 takes the first
    // object but not both. The first one has to stay usable after the load is given up.
    write_object("otccom0001", image_with("tcname", std::string(600'000, 'a')));
    write_object("otccom0002", image_with("tcname", std::string(600'000, 'b')));
    environment.write("lib/srdd_tab6.2", "package=std\ndtc.pd\notccom0001\notccom0002\n");
    const test::SharedMemoryServer server(environment, {{"MaxSize", 1}});
    EXPECT_THAT(environment.logs(), HasSubstr("Not enough shared memory available."));
    EXPECT_EQ(server.load_report(), "") << "an abandoned load has no end line";
    ASSERT_EQ(link_shm(), 0);
    EXPECT_NE(shared_image("otccom0001"), "missing");
    EXPECT_EQ(shared_image("otccom0002"), "missing");
    EXPECT_EQ(static_cast<const ShmClock*>(shm_slot(ShmSlot::clock))->keeper, server.id())
        << "the clock keeps its room";
}

}  // namespace
}  // namespace tarv
