#pragma once

#include <QMainWindow>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "console/host.h"

class QLabel;
class QStackedWidget;
class QTextBrowser;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace tarv::tarvcon {

class PropertySheet;
class ScopeConsole;
class ViewConsole;
class PostBox;

/// A task of the task pad, as drawn.
struct ShownTask {
    console::Task task;
    QWidget* button = nullptr;
};

/// The console's main window over one snap-in: the scope tree on the left, and on the right the selected item's
/// result list, task pad or page; the item's menu, the view's tool bars and the status bar. Everything runs on the
/// thread that made the window; posts of other threads are queued to it.
class ConsoleWindow : public QMainWindow {
public:
    ConsoleWindow(console::SnapIn& snap_in, std::string program_path);
    ~ConsoleWindow() override;

    /// Initialises the snap-in and its view, and shows the root selected and expanded.
    console::Result open();
    /// Destroys the view and the snap-in; later posts fail and queued ones are dropped. The window may then go.
    void close_console();
    bool is_open() const { return open_; }

    // The scope tree.
    console::ScopeHandle root() const { return root_; }
    /// The first item, depth first, whose text is `text`; 0 when there is none.
    console::ScopeHandle find_scope(std::string_view text) const;
    std::string scope_text(console::ScopeHandle item) const;
    int32_t scope_image(console::ScopeHandle item) const;
    std::vector<console::ScopeHandle> children(console::ScopeHandle item) const;
    void expand(console::ScopeHandle item);
    void select(console::ScopeHandle item);
    console::ScopeHandle selected() const { return selected_; }

    // The result pane.
    QTreeWidget& result_list() { return *list_; }
    /// The cells of the list, row by row.
    std::vector<std::vector<std::string>> result_rows() const;
    std::string description() const;
    /// What the pane shows: "list", "taskpad" (tasks only), "listpad" (list and tasks) or "page".
    std::string pane() const { return pane_; }
    /// Whether the view has a list now: not in a task pad, and in a list pad once it is attached.
    bool list_shown() const { return list_shown_; }
    const std::vector<ShownTask>& tasks() const { return tasks_; }
    std::string task_title() const;
    void click_task(size_t index);
    void select_row(int32_t row);
    void double_click_row(int32_t row);

    // Menus, verbs and tool bars of the selected item (a row when one is selected, else the scope item).
    std::vector<console::MenuItem> menu_items();
    void run_command(int32_t command);
    bool verb_enabled(console::Verb verb);
    void run_verb(console::Verb verb);
    /// Renames the selected scope item; true when the snap-in took the name.
    bool rename(std::string_view name);
    std::vector<QToolBar*> toolbars() const;
    void click_toolbar_button(int32_t command);
    bool toolbar_button_enabled(int32_t command) const;

    std::string status_text() const { return status_; }
    /// The sheets open now, the newest last.
    std::vector<PropertySheet*> sheets() const;

    // For the consoles of the snap-in and the view.
    console::SnapIn& snap_in() { return snap_in_; }
    console::Component* component() { return component_.get(); }
    console::NotifyHandle make_notify_handle(bool scope_item);
    void deliver_post(bool scope_item, intptr_t param);
    console::Result show_sheet(std::string_view title, const console::ItemRef& item, console::ScopeHandle scope,
                               console::Extension& extension);
    void set_status(std::string_view text);
    const std::string& program_path() const { return program_path_; }

    struct ScopeEntry {
        console::ScopeItem item;
        console::ScopeHandle parent = 0;
        QTreeWidgetItem* widget = nullptr;
        bool expanded_once = false;
    };
    std::map<console::ScopeHandle, ScopeEntry>& scope_entries() { return scope_; }
    QTreeWidgetItem* make_scope_widget(console::ScopeHandle handle);
    void redraw_scope(console::ScopeHandle handle);
    console::ScopeHandle next_handle() { return ++last_handle_; }

    struct Row {
        console::ResultItem item;
        QTreeWidgetItem* widget = nullptr;
    };
    std::vector<Row>& rows() { return rows_; }
    void redraw_row(Row& row);
    void set_scope_icons(const console::ImageStrip& small);
    void set_result_icons(const console::ImageStrip& small);
    void set_description(std::string_view text);
    QTreeWidget& scope_tree() { return *tree_; }
    QToolBar* add_toolbar();
    void remove_toolbar(QToolBar* bar);
    void attach_toolbar(QToolBar* bar, bool on);

private:
    void on_tree_selection();
    void on_expanded(QTreeWidgetItem* widget);
    void show_result_pane(console::ScopeHandle item);
    void hide_result_pane();
    void fill_tasks(const console::ItemRef& item, const std::string& group);
    void context_menu(const QPoint& at, bool from_tree);
    void fill_action_menu();
    console::ItemRef selected_item(bool& scope_item);
    console::Extension& extension_of(bool scope_item);
    void select_notify(const console::ItemRef& item, bool scope_item, bool select);

    console::SnapIn& snap_in_;
    std::unique_ptr<console::Component> component_;
    std::string program_path_;
    std::unique_ptr<ScopeConsole> scope_console_;
    std::unique_ptr<ViewConsole> view_console_;
    std::shared_ptr<PostBox> posts_;
    bool open_ = false;

    QTreeWidget* tree_;
    QTreeWidget* list_;
    QLabel* description_;
    QLabel* task_title_;
    QWidget* task_row_;
    QTextBrowser* page_;
    QMenu* action_menu_;

    std::map<console::ScopeHandle, ScopeEntry> scope_;
    std::vector<Row> rows_;
    std::vector<QIcon> scope_icons_;
    std::vector<QIcon> result_icons_;
    std::vector<ShownTask> tasks_;
    std::vector<QToolBar*> toolbars_;
    console::ScopeHandle root_ = 0;
    console::ScopeHandle selected_ = 0;
    console::ItemRef shown_;
    std::string task_group_;
    std::string pane_ = "list";
    std::string status_;
    console::ScopeHandle last_handle_ = 0;
    bool filling_ = false;
    bool editing_ = false;
    bool list_shown_ = true;
};

/// The icons of a strip of square images.
std::vector<QIcon> icons_of_strip(const console::ImageStrip& strip);

}  // namespace tarv::tarvcon
