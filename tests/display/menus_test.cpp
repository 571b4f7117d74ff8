/*
 * Creates menus of several kinds in one process and reads the resulting CreateObject requests back
 * from the link to see which parent each was given. The main window and current menu are set
 * first, because the parent can come from them instead of from the argument. The order of creation
 * matters too, as making a bar changes where later pulldowns go.
 */
#include "display/menus.h"

#include <gmock/gmock.h>

#include "display/link_fixture.h"
#include "display/process_requests.h"
#include "vm/process/process.h"

namespace tarv {
namespace {

using test::requests;

TEST(Menus, AMenuOfAKindIsMadeUnderTheParentThatTheKindGives) {
    test::DispatchedLink link;
    mir_process& process = *current_process();
    process.extension<ds_process_windows>().main_window = 40;
    process.extension<ds_process_menus>().current_menu = 70;

    // Kind 9 comes out as a pulldown. With no bar made yet, it goes under the current menu, 70,
    // and the parent argument 1 is not used.
    const int32_t pulldown = ds_create_menu_of_kind(5, 1, 9);
    const int32_t popup = ds_create_menu_of_kind(5, 1, kDsPopupMenu);
    const int32_t bar = ds_create_menu_of_kind(5, 30, kDsBarMenu);
    EXPECT_EQ(process.extension<ds_process_menus>().bar_menu, bar);
    const int32_t under_bar = ds_create_menu_of_kind(5, 1, kDsPulldownMenu);
    const auto created = [](int32_t menu, int32_t kind, int32_t parent) {
        return "CreateObject process=5 object=" + std::to_string(menu) + " DsNobjectType=" + std::to_string(kind) +
               " DsNparent=" + std::to_string(parent);
    };
    EXPECT_THAT(requests(link),
                testing::ElementsAre(created(pulldown, kDsPulldownMenu, 70), created(popup, kDsPopupMenu, 40),
                                     created(bar, kDsBarMenu, 30), created(under_bar, kDsPulldownMenu, bar)));
}

}  // namespace
}  // namespace tarv
