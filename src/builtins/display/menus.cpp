/*
 * Turns a 4GL program's menu and button bar calls into requests to the display server, made under
 * the calling process's link number. A handler takes its arguments from the call, asks ds_link_up
 * whether there is a server to talk to, and passes ids and texts on to a ds_ function; without a
 * link it answers 0, the id it was given, or nothing. The current menu and current bar are kept
 * per process: the change handlers set them, and create_menu falls back on the current menu for a
 * parent. Requests are sent without waiting, except in get_cascade_menu, which has its call run
 * again until the reply is in. The table at the end ties the 4GL names and signatures to the
 * handlers.
 */
#include "builtins/display/menus.h"

#include "builtins/display/call_helpers.h"
#include "display/drawing_requests.h"
#include "display/menus.h"
#include "display/process_requests.h"
#include "display/startup.h"
#include "vm/builtin.h"
#include "vm/process/process.h"

namespace tarv::builtins {
namespace {

// The bounds that text_arg hands to get_bounded_text, one for each sort of text a program passes
// in.
constexpr size_t kLongestMenuName = 127;
constexpr size_t kLongestLabel = 255;
// Bounds a mnemonic that the caller passes; one derived from the label does not go through
// text_arg again.
constexpr size_t kLongestMnemonic = 9;
// Button bars have a bound of their own: 511 for a label on a bar against 255 for a menu item's
// label.
constexpr size_t kLongestBarLabel = 511;
/// The argument counts of the button built-ins that name their mnemonic.
constexpr int kButtonArgsWithMnemonic = 6;
// One more than for a plain button, since the submenu at index 4 moves the mnemonic to index 5 and
// the attribute to index 6.
constexpr int kCascadeArgsWithMnemonic = 7;

// Hands out a reference to the calling process's own state, so what change_menu assigns through it
// is what current_menu and create_menu read later.
ds_process_menus& menus_of(BuiltinCall& call) {
    return call.process().extension<ds_process_menus>();
}

// The window that new menus are made for; create_menu and load_menu take 0 to mean that the
// process has no main window.
int32_t main_window_of(BuiltinCall& call) {
    return call.process().extension<ds_process_windows>().main_window;
}

// The text is returned as a string of its own, so it does not depend on the argument while the
// request is put together.
std::string text_arg(BuiltinCall& call, int index, size_t longest) {
    return get_bounded_text(call.arg(index), longest, 0);
}

/// The parent and class of a new menu of the kind: a bar menu under the main window, a pull-down menu under the bar
/// menu (the current menu before there is one), any other kind a popup menu under the main window.
BuiltinResult create_menu(BuiltinCall& call) {
    const int32_t kind = call.long_arg(0);
    // The signature has a second argument that plays no part in the request; it is read and its
    // value dropped.
    static_cast<void>(call.long_arg(1));
    const int32_t window = main_window_of(call);
    // Both conditions give the same answer, so a program that gets 0 cannot tell a missing main
    // window from a missing display server.
    if (window == 0 || !ds_link_up()) return call.return_long(0);
    const ds_process_menus& menus = menus_of(call);
    const int32_t pid = link_pid(call.process());
    if (kind == kDsBarMenu) return call.return_long(ds_create_menu(pid, window, kDsBarMenu));
    // The kind asked for is not the kind sent. Kind 6 goes out unchanged, 7 goes out as
    // kDsPulldownMenu, and any other value, say 9, reaches the last line and goes out as
    // kDsPopupMenu.
    if (kind == kDsPopupMenu) {
        // With bar menu 12 and current menu 30 the parent is 12; with no bar menu yet it is 30. If
        // both are 0, the request carries parent 0.
        const int32_t parent = menus.bar_menu ? menus.bar_menu : menus.current_menu;
        return call.return_long(ds_create_menu(pid, parent, kDsPulldownMenu));
    }
    return call.return_long(ds_create_menu(pid, window, kDsPopupMenu));
}

// Reading the definition and building the menu is left to load_menu_file; this handler makes sure
// of a window and a link first and passes the resulting id through. It does not itself alter the
// process's current menu.
BuiltinResult load_menu(BuiltinCall& call) {
    const std::string name = text_arg(call, 0, kLongestMenuName);
    const int32_t window = main_window_of(call);
    if (window == 0 || !ds_link_up()) return call.return_long(0);
    return call.return_long(load_menu_file(link_pid(call.process()), window, name));
}

// Answers from the process's own state, so it needs no link and sends no request.
BuiltinResult current_menu(BuiltinCall& call) {
    return call.return_long(menus_of(call).current_menu);
}

// The number is stored as given, without asking the display server whether such a menu exists. It
// matters later as the parent that create_menu uses while the process has no bar menu.
BuiltinResult change_menu(BuiltinCall& call) {
    menus_of(call).current_menu = call.long_arg(0);
    return call.return_nothing();
}

// The menu number comes back whether or not a link was there to show it, so the result says
// nothing about what is on the screen.
BuiltinResult popup_menu(BuiltinCall& call) {
    const int32_t menu = call.long_arg(0);
    if (ds_link_up())
        ds_popup_menu(link_pid(call.process()), menu, call.long_arg(1), call.long_arg(2), call.long_arg(3));
    return call.return_long(menu);
}

// Serves two 4GL names, set.menu and refresh.bar.menu: refreshing means sending the same request
// once more. A change here therefore affects both.
BuiltinResult set_menu(BuiltinCall& call) {
    if (ds_link_up()) ds_set_bar_menu(link_pid(call.process()), main_window_of(call), call.long_arg(0));
    return call.return_nothing();
}

// With no link the call ends quietly: the change is neither kept for later nor reported to the
// program. The destroy handlers behave in the same way.
BuiltinResult change_menu_attr(BuiltinCall& call) {
    if (ds_link_up()) ds_change_menu_attr(link_pid(call.process()), call.long_arg(0), call.long_arg(1));
    return call.return_nothing();
}

BuiltinResult destroy_menu(BuiltinCall& call) {
    if (ds_link_up()) ds_destroy_menu(link_pid(call.process()), call.long_arg(0));
    return call.return_nothing();
}

/// The mnemonic argument, when the call has one, or the label's first character; the attribute is the last argument.
BuiltinResult create_menu_button(BuiltinCall& call) {
    const int32_t menu = call.long_arg(0);
    const int32_t item = call.long_arg(1);
    const int32_t previous = call.long_arg(2);
    const std::string label = text_arg(call, 3, kLongestLabel);
    // The optional argument stands before the last one, so the count decides how to read the call.
    // Five arguments end in label and attribute; six put the mnemonic at index 4 and the attribute
    // at index 5.
    const bool named = call.argc() >= kButtonArgsWithMnemonic;
    // A mnemonic that is passed but empty stays empty; the label's first character is used when
    // the argument is absent, not when it is blank.
    const std::string mnemonic = named ? text_arg(call, 4, kLongestMnemonic) : ds_first_character(label);
    // Counting from the end finds the attribute in both forms: index 4 of five arguments, index 5
    // of six.
    const int32_t attribute = call.long_arg(call.argc() - 1);
    // The item number was chosen by the caller, so it can be returned even though no button was
    // made.
    if (!ds_link_up()) return call.return_long(item);
    return call.return_long(
        ds_create_menu_button(link_pid(call.process()), menu, item, previous, label, mnemonic, attribute));
}

// Works as create_menu_button does, with the submenu as a fixed argument before the optional one.
// Six arguments leave the mnemonic out and have the attribute at index 5; seven have the mnemonic
// at 5 and the attribute at 6.
BuiltinResult create_cascade_button(BuiltinCall& call) {
    const int32_t menu = call.long_arg(0);
    const int32_t item = call.long_arg(1);
    const int32_t previous = call.long_arg(2);
    const std::string label = text_arg(call, 3, kLongestLabel);
    const int32_t submenu = call.long_arg(4);
    const bool named = call.argc() >= kCascadeArgsWithMnemonic;
    const std::string mnemonic = named ? text_arg(call, 5, kLongestMnemonic) : ds_first_character(label);
    const int32_t attribute = call.long_arg(call.argc() - 1);
    if (!ds_link_up()) return call.return_long(item);
    return call.return_long(
        ds_create_cascade_button(link_pid(call.process()), menu, item, previous, label, submenu, mnemonic, attribute));
}

BuiltinResult change_menu_item_name(BuiltinCall& call) {
    // The new text gets the same bound as the label of a new item.
    const std::string name = text_arg(call, 2, kLongestLabel);
    if (ds_link_up()) ds_change_menu_item_name(link_pid(call.process()), call.long_arg(0), call.long_arg(1), name);
    return call.return_nothing();
}

BuiltinResult change_cascade_menu(BuiltinCall& call) {
    if (ds_link_up())
        ds_change_cascade_menu(link_pid(call.process()), call.long_arg(0), call.long_arg(1), call.long_arg(2));
    return call.return_nothing();
}

BuiltinResult change_menu_item_attr(BuiltinCall& call) {
    if (ds_link_up())
        ds_change_menu_item_attr(link_pid(call.process()), call.long_arg(0), call.long_arg(1), call.long_arg(2));
    return call.return_nothing();
}

/// While the reply is awaited the call runs again; the first runs keep the slice (ds_get_cascade_menu).
BuiltinResult get_cascade_menu(BuiltinCall& call) {
    // This test runs again on each repeated run, so a link that goes down during the wait ends it
    // with 0 instead of leaving the process waiting for a reply.
    if (!ds_link_up()) return call.return_long(0);
    int32_t submenu = 0;
    // The arguments are read anew on each run, and submenu is filled in by the call. A result of 1
    // means that it holds the answer; 0 may mean that the reply is still out, which awaited
    // settles.
    const int32_t found = ds_get_cascade_menu(link_pid(call.process()), call.long_arg(0), call.long_arg(1), submenu);
    if (found == 0 && awaited(call)) {
        // Both ways out have the call run again. With the slice used up that goes through
        // call.repeat(); otherwise the repeat flag is set here and the slice is left as it is.
        if (call.process().cpu.slice == 0) return call.repeat();
        call.process().cpu.flags |= CPU_REPEAT;
        return BuiltinResult::kBlocked;
    }
    // Reached with an answer, an error or nothing to wait for; the last two give 0, as does a
    // cascade item without a submenu.
    return call.return_long(found == 1 ? submenu : 0);
}

BuiltinResult destroy_menu_item(BuiltinCall& call) {
    if (ds_link_up()) ds_destroy_menu_item(link_pid(call.process()), call.long_arg(0), call.long_arg(1));
    return call.return_nothing();
}

// The parent is an argument, so unlike create_menu this needs no main window, and 0 stands for a
// missing link.
BuiltinResult create_bar(BuiltinCall& call) {
    const int32_t parent = call.long_arg(0);
    const int32_t attribute = call.long_arg(1);
    if (!ds_link_up()) return call.return_long(0);
    return call.return_long(ds_create_bar(link_pid(call.process()), parent, attribute));
}

BuiltinResult current_bar(BuiltinCall& call) {
    return call.return_long(menus_of(call).current_bar);
}

// Records the number for current_bar to return. The other bar handlers take their bar as an
// argument and do not fall back on this one.
BuiltinResult change_bar(BuiltinCall& call) {
    menus_of(call).current_bar = call.long_arg(0);
    return call.return_nothing();
}

BuiltinResult change_bar_attr(BuiltinCall& call) {
    if (ds_link_up()) ds_change_bar_attr(link_pid(call.process()), call.long_arg(0), call.long_arg(1));
    return call.return_nothing();
}

BuiltinResult destroy_bar(BuiltinCall& call) {
    if (ds_link_up()) ds_destroy_bar(link_pid(call.process()), call.long_arg(0));
    return call.return_nothing();
}

BuiltinResult create_bar_button(BuiltinCall& call) {
    const int32_t bar = call.long_arg(0);
    const int32_t item = call.long_arg(1);
    // The signature matches that of the menu buttons, but the previous item is not part of a bar
    // button's request; the argument is read and dropped.
    static_cast<void>(call.long_arg(2));
    const std::string label = text_arg(call, 3, kLongestBarLabel);
    const int32_t attribute = call.long_arg(4);
    if (ds_link_up()) ds_create_bar_button(link_pid(call.process()), bar, item, label, attribute);
    // Returned with or without a link, and independent of how the request fares.
    return call.return_long(item);
}

BuiltinResult change_bar_item_attr(BuiltinCall& call) {
    if (ds_link_up())
        ds_change_bar_item_attr(link_pid(call.process()), call.long_arg(0), call.long_arg(1), call.long_arg(2));
    return call.return_nothing();
}

BuiltinResult destroy_bar_item(BuiltinCall& call) {
    if (ds_link_up()) ds_destroy_bar_item(link_pid(call.process()), call.long_arg(0), call.long_arg(1));
    return call.return_nothing();
}

// A row holds the 4GL name, the handler, its signature and its help text. The signature must agree
// with the indexes that the handler reads: where it ends in "...", as for create.cascade.button,
// the handler itself works out from argc what the trailing arguments are.
constexpr builtin_entry kMenuBuiltins[] = {
    {"create.menu", create_menu, "long (long kind, long unused)",
     "create.menu(kind, unused) creates a menu of the current main window: kind 6 its bar menu, 7 a pull-down menu "
     "under the bar menu (under the current menu before there is one), any other kind a popup menu. Its id, or 0 "
     "without a main window; it does not become the current menu."},
    {"load.menu", load_menu, "long (const string name())",
     "Builds the bar menu of the current main window from the menu definition file lib/NAME and the user's language "
     "code: its id, or 0 without a main window, a file or a menu line."},
    {"current.menu", current_menu, "long ()", "The process's current menu."},
    {"change.menu", change_menu, "void (long menu)", "Makes the menu the process's current one."},
    {"popup.menu", popup_menu, "long (long menu, long window, long x, long y)",
     "popup.menu(menu, window, x, y) pops the menu up in the window at the position; returns the menu."},
    {"set.menu", set_menu, "void (long menu)", "Gives the current main window the bar menu."},
    {"refresh.bar.menu", set_menu, "void (long menu)", "Gives the current main window the bar menu again."},
    {"change.menu.attr", change_menu_attr, "void (long menu, long attribute)", "Sets the menu's attribute."},
    {"destroy.menu", destroy_menu, "void (long menu)", "Tells the display server to destroy the menu."},
    {"create.menu.button", create_menu_button, "long (long menu, long item, long previous, const string label(), ...)",
     "create.menu.button(menu, item, previous, label, [mnemonic], attribute) adds the button numbered item to the "
     "menu; the mnemonic is the label's first character when not given, and choosing the button reports the item. "
     "Returns the item."},
    {"create.cascade.button", create_cascade_button,
     "long (long menu, long item, long previous, const string label(), long submenu, ...)",
     "create.cascade.button(menu, item, previous, label, submenu, [mnemonic], attribute) adds an item that opens the "
     "submenu; the mnemonic is the label's first character when not given. Returns the item."},
    {"change.menu.item.name", change_menu_item_name, "void (long menu, long item, const string name())",
     "Gives the menu's item a new label."},
    {"change.cascade.menu", change_cascade_menu, "void (long menu, long item, long submenu)",
     "Makes the cascade item open another submenu."},
    {"change.menu.item.attr", change_menu_item_attr, "void (long menu, long item, long attribute)",
     "Sets the attribute of the menu's item."},
    {"get.cascade.menu", get_cascade_menu, "long (long menu, long item)",
     "Waits for the display server and returns the submenu that the cascade item opens, 0 for none or an error "
     "reply."},
    {"destroy.menu.item", destroy_menu_item, "void (long menu, long item)", "Takes the item out of the menu."},
    {"create.bar", create_bar, "long (long parent, long attribute)",
     "create.bar(parent, attribute) creates a button bar in the parent window; its id, 0 without a display server."},
    {"current.bar", current_bar, "long ()", "The process's current bar."},
    {"change.bar", change_bar, "void (long bar)", "Makes the bar the process's current one."},
    {"change.bar.attr", change_bar_attr, "void (long bar, long attribute)", "Sets the bar's attribute."},
    {"destroy.bar", destroy_bar, "void (long bar)", "Tells the display server to destroy the bar."},
    {"create.bar.button", create_bar_button,
     "long (long bar, long item, long previous, const string label(), long attribute)",
     "create.bar.button(bar, item, previous, label, attribute) adds the button numbered item to the bar; pressing it "
     "reports the item. Returns the item."},
    {"change.bar.item.attr", change_bar_item_attr, "void (long bar, long item, long attribute)",
     "Sets the attribute of the bar's button."},
    {"destroy.bar.item", destroy_bar_item, "void (long bar, long item)", "Takes the button off the bar."},
};

}  // namespace

// The table has static storage, so it outlives the family that is handed to the registry.
BuiltinFamily menu_builtins() {
    return {"display menus", kMenuBuiltins};
}

}  // namespace tarv::builtins
