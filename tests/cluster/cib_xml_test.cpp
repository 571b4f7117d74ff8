#include "cluster/cib_xml.h"

#include <gmock/gmock.h>

#include "cluster/resource_names.h"
#include "cluster/results.h"
#include "cluster/walks.h"
#include "support/files.h"
#include "support/paths.h"

namespace tarv::cluster {
namespace {

using testing::ElementsAre;
using testing::Pair;

std::string seed(const char* name) {
    return test::read_file(test::source_path(std::string("fuzz/cluster/seeds/") + name));
}

TEST(ClusterXml, ReadsTheNodesAndResourcesOfTheStatus) {
    const std::optional<ClusterStatus> status = read_cluster_status(seed("status.xml"));
    ASSERT_TRUE(status);
    ASSERT_EQ(status->nodes.size(), 2u);
    EXPECT_EQ(status->nodes[0].name, "node1");
    EXPECT_TRUE(status->nodes[0].online);
    EXPECT_FALSE(status->nodes[1].online);
    ASSERT_EQ(status->resources.size(), 2u);
    EXPECT_EQ(status->resources[0].id, "disk");
    EXPECT_EQ(status->resources[0].agent, "ocf:heartbeat:Filesystem");
    EXPECT_EQ(status->resources[0].group, "disk_group");
    EXPECT_TRUE(status->resources[0].active);
    EXPECT_THAT(status->resources[0].nodes, ElementsAre("node1"));
    EXPECT_EQ(status->resources[1].role, "Stopped");
    EXPECT_TRUE(status->resources[1].nodes.empty());
}

TEST(ClusterXml, ReadsNothingFromAFailedStatusOrBrokenXml) {
    EXPECT_FALSE(read_cluster_status(seed("not_connected.xml")));
    EXPECT_FALSE(read_cluster_status(seed("truncated.xml")));
    EXPECT_FALSE(read_cluster_status(""));
    EXPECT_FALSE(read_primitives(seed("truncated.xml")));
    EXPECT_FALSE(read_primitives("<resources/><resources/>"));
}

TEST(ClusterXml, ReadsThePrimitivesWithTheirGroupsAndOwnAttributesOnly) {
    const std::optional<std::vector<Primitive>> primitives = read_primitives(seed("resources.xml"));
    ASSERT_TRUE(primitives);
    ASSERT_EQ(primitives->size(), 4u);
    const Primitive& environment = (*primitives)[1];
    EXPECT_EQ(environment.agent, "ocf:tarv:environment");
    EXPECT_EQ(environment.group, "disk_group");
    EXPECT_EQ(environment.description, "Tarv Environment (prod)");
    EXPECT_THAT(environment.parameters, ElementsAre(Pair("environment", "prod")));
    EXPECT_THAT(environment.meta, ElementsAre(Pair("target-role", "Started")));
    EXPECT_EQ((*primitives)[2].group, "") << "a clone is no group";
    EXPECT_EQ((*primitives)[3].agent, "stonith:fence_dummy");

    EXPECT_THAT(cluster_partition_names((*primitives)[0]), ElementsAre("/srv/tarv/"));
    EXPECT_EQ(cluster_group_walk(*primitives, "disk_group", kDiskAgent).size(), 1u);
    EXPECT_EQ(cluster_group_walk(*primitives, {}, {}).size(), 2u);
    EXPECT_EQ(cluster_resources_of_type(*primitives, kEnvironmentAgent).size(), 1u);
}

TEST(ClusterXml, AMountPointHoldsTheDirectoriesBelowItByWholeComponents) {
    struct Case {
        const char* mount_point;
        const char* directory;
        bool holds;
    };
    const Case cases[] = {
        {"/srv/tarv", "/srv/tarv", true},
        {"/srv/tarv/", "/srv/tarv/prod", true},
        {"/srv/tarv", "/srv/tarvx/prod", false},
        {"/srv/tarv/prod", "/srv/tarv", false},
        {"/", "/anything", true},
        {"srv", "srv/prod", false},
    };
    for (const Case& c : cases) EXPECT_EQ(holds_directory(c.mount_point, c.directory), c.holds) << c.mount_point;
}

TEST(ClusterXml, TheDescriptionNamesTheEnvironment) {
    EXPECT_EQ(environment_resource_description("prod"), "Tarv Environment (prod)");
    EXPECT_EQ(environment_resource_description("sp ace"), "Tarv Environment (sp ace)");
}

// Any name that the registry holds is an environment's; its resource's id stays an XML name, of its own.
TEST(ClusterXml, EveryNameHasAnIdOfItsOwnAndThePlainOnesKeepTheirs) {
    const struct {
        std::string_view name, id;
    } cases[] = {
        {"prod", "TarvEnvironment_prod"},        {"prod-2.a_b", "TarvEnvironment_prod-2.a_b"},
        {"sp ace", "TarvEnvironment-sp_20ace"},  {"sp_ace x", "TarvEnvironment-sp_5Face_20x"},
        {"a\"b<c", "TarvEnvironment-a_22b_3Cc"}, {"\xC3\xA9t\xC3\xA9", "TarvEnvironment-_C3_A9t_C3_A9"},
    };
    for (const auto& c : cases) EXPECT_EQ(environment_resource_id(c.name), c.id) << c.name;
    EXPECT_NE(environment_resource_id("sp_20ace"), environment_resource_id("sp ace"));
}

TEST(ClusterXml, ResultTextsAreThoseThatCallersKnow) {
    EXPECT_EQ(xml_escaped(R"(<a&"b'>)"), "&lt;a&amp;&quot;b&apos;&gt;");
    EXPECT_STREQ(cluster_result_text(0), "The operation was successful");
    EXPECT_STREQ(cluster_result_text(-11), cluster_result_text(-4));
    EXPECT_STREQ(cluster_result_text(-20), "Could not take QRV resource off-line");
    EXPECT_STREQ(cluster_result_text(-21), "Unhandled/unknown error value\n");
    EXPECT_STREQ(cluster_result_text(1), "Unhandled/unknown error value\n");
}

}  // namespace
}  // namespace tarv::cluster
