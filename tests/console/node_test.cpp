#include "console/node.h"

#include <gmock/gmock.h>

#include "console/environment_node.h"
#include "console/info_node.h"
#include "env/settings/registry.h"
#include "support/environment.h"

namespace tarv::console {
namespace {

using namespace std::string_literals;

std::string utf16(std::string_view text) {
    std::string bytes;
    for (const char c : text) bytes += std::string{c, '\0'};
    return bytes + "\0\0"s;
}

TEST(Nodes, DescribeThemselvesInTheClipboardFormats) {
    const tarv::test::Environment environment;
    const EnvironmentNode node(nullptr, "shop", 2, 0);
    const std::optional<std::string> text = node.fill_data(ClipboardFormat::node_type_text);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->size(), 74u);
    EXPECT_EQ(*text, utf16("463090F0-DF8F-11D1-8112-00805FF98CCF"));
    EXPECT_EQ(node.fill_data(ClipboardFormat::display_name), utf16("QRV environment"));
    EXPECT_EQ(node.fill_data(ClipboardFormat::node_type)->substr(0, 4), "\xF0\x90\x30\x46"s);
    EXPECT_EQ(node.fill_data(ClipboardFormat::snapin_class_id)->size(), 16u);
    EXPECT_EQ(node.fill_data(ClipboardFormat::object_data), std::nullopt);
    EXPECT_EQ(node.menu_id(), 0) << "without services no menu";
    EXPECT_EQ(node.toolbar_id(), 0);
    EXPECT_EQ(clipboard_format_name(ClipboardFormat::multi_select), "CCF_MMC_MULTISELECT_DATAOBJECT");
}

TEST(Nodes, MakeTheirEnvironmentTheCurrentOneInItsView) {
    const tarv::test::Environment environment;
    const EnvironmentNode node(nullptr, "shop32", 4, 0);
    EXPECT_EQ(reg_current_env_name(), "shop32");
    EXPECT_EQ(reg_current_env_view(), 4);
    const EnvironmentNode other(nullptr, "shop", 2, 0);
    EXPECT_EQ(reg_current_env_view(), 2);
    node.make_current();
    EXPECT_EQ(reg_current_env_name(), "shop32");
    EXPECT_EQ(reg_current_env_view(), 4);
}

TEST(Nodes, ShowTheirNameInTheFirstColumnAlone) {
    InfoNode row(nullptr, "Name of Current QRV", "shop", std::nullopt);
    EXPECT_EQ(row.column_text(0), "Name of Current QRV");
    EXPECT_EQ(row.column_text(1), "shop");
    EXPECT_EQ(row.column_text(2), std::nullopt);
    EXPECT_EQ(row.column_text(3), std::nullopt);
    EXPECT_FALSE(row.is_scope_item());
    row.update(nullptr, std::nullopt, std::nullopt, "details");
    EXPECT_EQ(row.column_text(2), "details");
}

}  // namespace
}  // namespace tarv::console
