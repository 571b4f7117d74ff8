/*
 * Checks what the process takes as its cluster node name by putting scripts in the place of
 * `crm_node`. Each case installs its tool through PATH, asks for the name and then for the yes or
 * no, and compares errno after both.
 */
#include "platform/cluster_node.h"

#include <gmock/gmock.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "support/files.h"

namespace tarv {
namespace {

/// Puts a `crm_node` of the case's own first on PATH for as long as it lives.
class ClusterTool {
public:
    explicit ClusterTool(std::string_view text) : path_(std::getenv("PATH") ? std::getenv("PATH") : "") {
        ::chmod(folder_.write("crm_node", text).c_str(), 0700);
        ::setenv("PATH", (folder_.root() + ":" + path_).c_str(), 1);
    }
    // This body runs before the members are destroyed, so PATH no longer names the folder when
    // folder_ goes.
    ~ClusterTool() { ::setenv("PATH", path_.c_str(), 1); }

private:
    test::TemporaryDirectory folder_;
    std::string path_;
};

TEST(ClusterNode, IsWhatTheClusterToolAnswers) {
    struct Case {
        std::string_view tool;
        std::optional<std::string> name;
        int error;
    };
    const Case cases[] = {
        {"#!/bin/sh\n[ \"$1\" = --name ] && echo node1\n", "node1", 0},
        {"#!/bin/sh\necho 'error: Could not connect to controller' >&2\nexit 102\n", std::nullopt, 0},
        {"#!/bin/sh\nexit 0\n", std::nullopt, 0},
        {"\x7f"
         "ELF, but not a program",
         std::nullopt, ENOEXEC},
    };
    for (const Case& c : cases) {
        const ClusterTool tool(c.tool);
        // A value that no case expects, so a call that leaves errno untouched fails, even where 0
        // is right.
        errno = EBADF;
        EXPECT_EQ(platform::cluster_node_name(), c.name) << c.tool;
        EXPECT_EQ(errno, c.error) << c.tool;
        errno = EBADF;
        EXPECT_EQ(platform::is_cluster_node(), c.name.has_value()) << c.tool;
        EXPECT_EQ(errno, c.error) << c.tool;
    }
}

}  // namespace
}  // namespace tarv
