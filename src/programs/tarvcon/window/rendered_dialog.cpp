/*
 * Draws a page's dialog resource as Qt widgets and lets the page work on them by control id. The
 * constructor builds a widget for each control and enters it in controls_; user actions come back
 * as Qt signals, which notify passes to the page's on_control. The page in turn reads and changes
 * controls through the methods here, which look up the widget and act by its kind; an id that is
 * unknown or of an unsuitable kind is ignored or gives an empty answer, such as -1. A modal dialog
 * is drawn by the same class inside a QDialog.
 */
#include "programs/tarvcon/window/rendered_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>
#include <QTextOption>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "programs/tarvcon/window/boxes.h"
#include "programs/tarvcon/window/console_window.h"

namespace tarv::tarvcon {

using console::Control;
using console::ControlEvent;
using console::ControlKind;
namespace style = console::control_style;

namespace {

QString qt(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
std::string utf8(const QString& text) {
    return text.toStdString();
}

/// A label's text without its mnemonic marks, which only buttons show.
QString without_mnemonics(std::string_view text) {
    // A mark drops out and the character after it stays, so "&Name" gives "Name" and "A && B"
    // gives "A & B"; a lone mark at the end is kept.
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size()) ++i;
        plain += text[i];
    }
    return qt(plain);
}

/// Draws a list's lines with their tab characters at the list's tab stops; a line is as wide as the list scrolls.
class TabStopDelegate : public QStyledItemDelegate {
public:
    TabStopDelegate(QObject* parent, QList<QTextOption::Tab> tabs) : QStyledItemDelegate(parent), tabs_(tabs) {}

    void set_scroll_widths(int widths) { scroll_widths_ = widths; }
    int scroll_widths() const { return scroll_widths_; }

    // With 3 widths and a viewport of 200 pixels each line is at least 600 wide, which gives the
    // horizontal scroll bar its range; 0 leaves the natural width.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        if (const auto* area = dynamic_cast<const QAbstractScrollArea*>(option.widget); area && scroll_widths_ > 0) {
            size.setWidth(std::max(size.width(), scroll_widths_ * area->viewport()->width()));
        }
        return size;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        const QString text = item.text;
        // The style draws background and selection with the text taken out; otherwise the text
        // would appear twice, once without the tab stops.
        item.text.clear();
        item.widget->style()->drawControl(QStyle::CE_ItemViewItem, &item, painter, item.widget);
        QTextOption layout;
        layout.setTabs(tabs_);
        layout.setWrapMode(QTextOption::NoWrap);
        painter->save();
        painter->setPen(
            item.palette.color(item.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
        painter->drawText(QRectF(item.rect).adjusted(2, 0, 0, 0), text, layout);
        painter->restore();
    }

private:
    QList<QTextOption::Tab> tabs_;
    int scroll_widths_ = 0;
};

// Gives null for a null widget as well as for another kind, so the result of control() can be
// passed in unchecked.
template <class Widget>
Widget* as(QWidget* widget) {
    return dynamic_cast<Widget*>(widget);
}

}  // namespace

QPoint dialog_base_units(const QWidget& widget) {
    const QFontMetrics metrics = widget.fontMetrics();
    const QString letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    // The average width of the 52 letters, rounded to a whole pixel: 338 pixels give 13 for each
    // pair, and (13 + 1) / 2 is 7.
    const int average = (metrics.horizontalAdvance(letters) / 26 + 1) / 2;
    return {average, metrics.height()};
}

RenderedDialog::RenderedDialog(console::Page& page, PageOwner& owner, QWidget* parent)
    : QWidget(parent), page_(page), owner_(owner) {
    const console::Dialog& resource = page.dialog();
    const QPoint base = dialog_base_units(*this);
    // Resource sizes count quarters of the base width and eighths of the base height: with a base
    // of 7 by 16, 200 by 50 units become 350 by 100 pixels. Multiplying before dividing keeps the
    // precision, as 7 / 4 alone would be 1.
    setMinimumSize(resource.width * base.x() / 4, resource.height * base.y() / 8);
    for (const Control& control : resource.controls) {
        QWidget* widget = make_control(control, base);
        widget->setGeometry(control.x * base.x() / 4, control.y * base.y() / 8, control.width * base.x() / 4,
                            control.height * base.y() / 8);
        widget->setEnabled(!(control.style & style::disabled));
        widget->setVisible(!(control.style & style::hidden));
        // Puts the frame behind the other widgets, so that it neither covers the controls inside
        // it nor takes their clicks, wherever it stands in the resource.
        if (control.kind == ControlKind::group_box) widget->lower();
        // A control with the id -1 is drawn but cannot be reached by id, which leaves -1 free to
        // mean "no control" in buddy_of.
        if (control.id != -1) controls_[control.id] = widget;
    }
}

// The widget returned has this one as its parent, so Qt destroys them together. The signals carry
// only the control's id and the kind of event; a page that needs the new text or selection asks
// for it.
QWidget* RenderedDialog::make_control(const Control& control, QPoint base) {
    const int32_t id = control.id;
    switch (control.kind) {
        case ControlKind::label: {
            auto* label = new QLabel(without_mnemonics(control.text), this);
            if (control.style & style::right) label->setAlignment(Qt::AlignRight | Qt::AlignTop);
            return label;
        }
        case ControlKind::edit: {
            auto* edit = new QLineEdit(qt(control.text), this);
            if (control.style & style::password) edit->setEchoMode(QLineEdit::Password);
            if (control.style & style::read_only) edit->setReadOnly(true);
            if (control.style & style::digits) {
                // The pattern also accepts an empty field. Qt holds back editingFinished while the
                // input is not acceptable, and focus_lost with it.
                edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edit));
            }
            if (control.style & style::right) edit->setAlignment(Qt::AlignRight);
            // textChanged also fires for changes made by code, so a new text from set_text reaches
            // the page just as typing does.
            connect(edit, &QLineEdit::textChanged, this, [this, id] { notify(id, ControlEvent::text_changed); });
            connect(edit, &QLineEdit::editingFinished, this, [this, id] { notify(id, ControlEvent::focus_lost); });
            return edit;
        }
        case ControlKind::button:
        case ControlKind::default_button: {
            auto* button = new QPushButton(qt(control.text), this);
            button->setDefault(control.kind == ControlKind::default_button);
            // Qt lets a focused push button in a dialog become the default by itself; with that
            // turned off, Enter stays with the button that the resource marks as default.
            button->setAutoDefault(false);
            connect(button, &QPushButton::clicked, this, [this, id] { notify(id, ControlEvent::clicked); });
            return button;
        }
        case ControlKind::check_box: {
            auto* box = new QCheckBox(qt(control.text), this);
            connect(box, &QCheckBox::clicked, this, [this, id] { notify(id, ControlEvent::clicked); });
            return box;
        }
        case ControlKind::radio_button: {
            auto* button = new QRadioButton(qt(control.text), this);
            // The radio buttons share one parent, and Qt would treat them all as a single group;
            // set_checked keeps the resource's groups apart instead.
            button->setAutoExclusive(false);
            connect(button, &QRadioButton::clicked, this, [this, id] {
                // Without Qt's exclusion a click on the checked button would uncheck it, so it is
                // checked again, and its group cleared, before the page hears of the click.
                set_checked(id, true);
                notify(id, ControlEvent::clicked);
            });
            return button;
        }
        case ControlKind::group_box: return new QGroupBox(without_mnemonics(control.text), this);
        case ControlKind::list_box: {
            auto* list = new QListWidget(this);
            list->setSortingEnabled(control.style & style::sorted);
            connect(list, &QListWidget::itemSelectionChanged, this,
                    [this, id] { notify(id, ControlEvent::selection_changed); });
            connect(list, &QListWidget::itemDoubleClicked, this,
                    [this, id] { notify(id, ControlEvent::double_clicked); });
            return list;
        }
        case ControlKind::combo_box: {
            auto* combo = new QComboBox(this);
            combo->setEditable(!(control.style & style::drop_list));
            // activated comes only from the user's choice, not from setCurrentIndex; choose
            // therefore sends the event itself.
            connect(combo, &QComboBox::activated, this, [this, id] { notify(id, ControlEvent::selection_changed); });
            if (combo->isEditable()) {
                connect(combo, &QComboBox::editTextChanged, this,
                        [this, id] { notify(id, ControlEvent::text_changed); });
            }
            return combo;
        }
        case ControlKind::list_view: {
            auto* view = new QTreeWidget(this);
            view->setRootIsDecorated(false);
            view->setUniformRowHeights(true);
            view->setSelectionMode(control.style & style::single_select ? QAbstractItemView::SingleSelection
                                                                        : QAbstractItemView::ExtendedSelection);
            view->setAllColumnsShowFocus(true);
            QStringList titles;
            for (const console::ControlColumn& column : control.columns) titles << qt(column.title);
            view->setColumnCount(std::max<int>(1, static_cast<int>(titles.size())));
            view->setHeaderLabels(titles);
            for (size_t i = 0; i < control.columns.size(); ++i) {
                // The resource gives column widths in dialog units, while set_columns takes them
                // as pixels.
                view->setColumnWidth(static_cast<int>(i), control.columns[i].width * base.x() / 4);
            }
            connect(view, &QTreeWidget::itemClicked, this, [this, id] { notify(id, ControlEvent::clicked); });
            connect(view, &QTreeWidget::itemDoubleClicked, this,
                    [this, id] { notify(id, ControlEvent::double_clicked); });
            connect(view, &QTreeWidget::itemSelectionChanged, this,
                    [this, id] { notify(id, ControlEvent::selection_changed); });
            return view;
        }
        case ControlKind::up_down: {
            auto* arrows = new QWidget(this);
            auto* layout = new QVBoxLayout(arrows);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(0);
            for (const int step : {1, -1}) {
                auto* arrow = new QToolButton(arrows);
                arrow->setArrowType(step > 0 ? Qt::UpArrow : Qt::DownArrow);
                arrow->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
                layout->addWidget(arrow);
                connect(arrow, &QToolButton::clicked, this, [this, id, step] {
                    // The buddy's text is the value: with a range of 1 to 10, up from "10" stays
                    // at 10, and a text that is no number gives 1. Without a buddy the text reads
                    // as empty and set_text finds nothing to change.
                    const int32_t buddy = buddy_of(id);
                    const Range range = ranges_[id];
                    bool read = false;
                    const int32_t now = qt(text(buddy)).toInt(&read);
                    const int32_t next = std::clamp(read ? now + step : range.lowest, range.lowest, range.highest);
                    set_text(buddy, std::to_string(next));
                });
            }
            return arrows;
        }
        case ControlKind::icon: return new QLabel(this);
    }
    return new QWidget(this);
}

// An up-down belongs to the last edit before it in the resource: after edit 10 and label 11,
// up-down 12 gets 10. With no edit before it the answer is -1, an id that controls_ does not hold.
int32_t RenderedDialog::buddy_of(int32_t up_down) const {
    int32_t previous = -1;
    for (const Control& control : page_.dialog().controls) {
        if (control.id == up_down) return previous;
        if (control.kind == ControlKind::edit) previous = control.id;
    }
    return -1;
}

// Runs inside the Qt signal, so a page that changes a field while handling an event can be called
// again before its own call returns.
void RenderedDialog::notify(int32_t control, ControlEvent event) {
    page_.on_control(control, event);
}

QWidget* RenderedDialog::control(int32_t id) const {
    auto found = controls_.find(id);
    return found == controls_.end() ? nullptr : found->second;
}

// Replaces the text as typing would: insert goes through the field's validator, which setText
// would bypass, so letters do not get into a digits field.
void RenderedDialog::type(int32_t id, std::string_view text) {
    if (auto* edit = as<QLineEdit>(control(id))) {
        edit->setFocus();
        edit->selectAll();
        edit->insert(qt(text));
    } else if (auto* combo = as<QComboBox>(control(id))) {
        combo->setEditText(qt(text));
    }
}

// Goes through Qt's click(), so a disabled button does nothing and an enabled one sends its
// clicked event.
void RenderedDialog::click(int32_t id) {
    if (auto* button = as<QAbstractButton>(control(id))) button->click();
}

void RenderedDialog::choose(int32_t id, int32_t row) {
    QWidget* widget = control(id);
    if (auto* combo = as<QComboBox>(widget)) {
        combo->setCurrentIndex(row);
        notify(id, ControlEvent::selection_changed);
    } else {
        set_selection(id, row);
        // set_selection leaves selection_changed to the widget's own signal. A list view reports
        // the click as well, but only on a row that exists.
        if (auto* view = as<QTreeWidget>(widget); view && view->topLevelItem(row)) {
            notify(id, ControlEvent::clicked);
        }
    }
}

void RenderedDialog::double_click(int32_t id, int32_t row) {
    // Selected first, so that a page asking for the selection in its handler finds this row.
    set_selection(id, row);
    notify(id, ControlEvent::double_clicked);
}

// Buttons return their text with the & marks; labels and group boxes return it without, since the
// marks were removed when the text was set. A list box or list view gives an empty text here;
// item_text reads their rows.
std::string RenderedDialog::text(int32_t id) const {
    QWidget* widget = control(id);
    if (auto* edit = as<QLineEdit>(widget)) return utf8(edit->text());
    if (auto* label = as<QLabel>(widget)) return utf8(label->text());
    if (auto* button = as<QAbstractButton>(widget)) return utf8(button->text());
    if (auto* group = as<QGroupBox>(widget)) return utf8(group->title());
    if (auto* combo = as<QComboBox>(widget)) return utf8(combo->currentText());
    return {};
}

// Setting an edit reaches the page as text_changed before this returns, even when the text stays
// the same. A page handling that event must not set the same field unconditionally, or the calls
// would not end.
void RenderedDialog::set_text(int32_t id, std::string_view text) {
    QWidget* widget = control(id);
    if (auto* edit = as<QLineEdit>(widget)) {
        if (edit->text() == qt(text)) {
            notify(id, ControlEvent::text_changed);  // as a field that is set tells of it even with the same text
        } else {
            edit->setText(qt(text));
        }
    } else if (auto* label = as<QLabel>(widget)) {
        label->setText(without_mnemonics(text));
    } else if (auto* button = as<QAbstractButton>(widget)) {
        button->setText(qt(text));
    } else if (auto* group = as<QGroupBox>(widget)) {
        group->setTitle(without_mnemonics(text));
    } else if (auto* combo = as<QComboBox>(widget)) {
        // Changes only an editable combo box; on a drop list Qt ignores it.
        combo->setEditText(qt(text));
    }
}

void RenderedDialog::set_limit(int32_t id, int32_t characters) {
    // Qt cuts off a text that is already longer than the limit.
    if (auto* edit = as<QLineEdit>(control(id))) edit->setMaxLength(characters);
}

bool RenderedDialog::checked(int32_t id) const {
    auto* button = as<QAbstractButton>(control(id));
    return button && button->isChecked();
}

// The page is not told, since setChecked emits no clicked. Checking radio button 21 in a group of
// 20, 21 and 22 unchecks the other two; unchecking 21 leaves the group with none checked by this
// call.
void RenderedDialog::set_checked(int32_t id, bool on) {
    auto* button = as<QAbstractButton>(control(id));
    if (!button) return;
    button->setChecked(on);
    if (!on || !as<QRadioButton>(button)) return;
    for (const Control& other : page_.dialog().radio_group(id)) {
        if (other.id == id) continue;
        if (auto* other_button = as<QAbstractButton>(control(other.id))) other_button->setChecked(false);
    }
}

bool RenderedDialog::enabled(int32_t id) const {
    QWidget* widget = control(id);
    return widget && widget->isEnabled();
}

void RenderedDialog::enable(int32_t id, bool on) {
    if (QWidget* widget = control(id)) widget->setEnabled(on);
}

void RenderedDialog::show(int32_t id, bool on) {
    if (QWidget* widget = control(id)) widget->setVisible(on);
}

// focus_ records the last id asked for here, whether or not a control has it; type moves the
// keyboard focus without changing it.
void RenderedDialog::set_focus(int32_t id) {
    focus_ = id;
    if (QWidget* widget = control(id)) widget->setFocus();
}

void RenderedDialog::select_text(int32_t id) {
    if (auto* edit = as<QLineEdit>(control(id))) edit->selectAll();
}

// Both ends belong to the range, and lowest must not exceed highest, as std::clamp requires. The
// buddy's text is left alone until the next click on an arrow.
void RenderedDialog::set_range(int32_t id, int32_t lowest, int32_t highest) {
    ranges_[id] = {lowest, highest};
}

void RenderedDialog::set_tab_stops(int32_t id, std::span<const int32_t> stops) {
    auto* list = as<QListWidget>(control(id));
    if (!list) return;
    const QPoint base = dialog_base_units(*this);
    QList<QTextOption::Tab> tabs;
    // Stops are in dialog units; dividing by 4.0 keeps the fraction, so stop 30 with a base width
    // of 7 lies at 52.5 pixels.
    for (const int32_t stop : stops) tabs.append(QTextOption::Tab(stop * base.x() / 4.0, QTextOption::LeftTab));
    const auto* before = dynamic_cast<TabStopDelegate*>(list->itemDelegate());
    auto* delegate = new TabStopDelegate(list, tabs);
    // The new delegate takes the old one's place, so the scroll width is carried over;
    // set_tab_stops and set_scroll_width can thus come in either order.
    delegate->set_scroll_widths(before ? before->scroll_widths() : 0);
    list->setItemDelegate(delegate);
}

void RenderedDialog::set_scroll_width(int32_t id, int32_t widths) {
    auto* list = as<QListWidget>(control(id));
    if (!list) return;
    auto* delegate = dynamic_cast<TabStopDelegate*>(list->itemDelegate());
    if (!delegate) {
        delegate = new TabStopDelegate(list, {});
        list->setItemDelegate(delegate);
    }
    delegate->set_scroll_widths(widths);
    list->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setHorizontalScrollBarPolicy(widths > 1 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
    // Makes the list ask for its size hints again, since a number changed inside the delegate does
    // not reach it by itself.
    list->doItemsLayout();
}

void RenderedDialog::set_columns(int32_t id, std::span<const console::ListColumn> columns) {
    auto* view = as<QTreeWidget>(control(id));
    if (!view) return;
    QStringList titles;
    for (const console::ListColumn& column : columns) titles << qt(column.title);
    view->setColumnCount(std::max<int>(1, static_cast<int>(titles.size())));
    view->setHeaderLabels(titles);
    for (size_t i = 0; i < columns.size(); ++i) {
        view->setColumnWidth(static_cast<int>(i), columns[i].width);
        const Qt::Alignment align = columns[i].format == console::ColumnFormat::right    ? Qt::AlignRight
                                    : columns[i].format == console::ColumnFormat::centre ? Qt::AlignHCenter
                                                                                         : Qt::AlignLeft;
        view->headerItem()->setTextAlignment(static_cast<int>(i), align | Qt::AlignVCenter);
    }
}

// The icons from set_item_images stay, so rows added afterwards can use them again.
void RenderedDialog::clear_items(int32_t id) {
    QWidget* widget = control(id);
    if (auto* list = as<QListWidget>(widget)) list->clear();
    if (auto* view = as<QTreeWidget>(widget)) view->clear();
    if (auto* combo = as<QComboBox>(widget)) combo->clear();
}

int32_t RenderedDialog::add_item(int32_t id, std::span<const std::string> cells) {
    QWidget* widget = control(id);
    const QString first = cells.empty() ? QString() : qt(cells.front());
    if (auto* list = as<QListWidget>(widget)) {
        auto* item = new QListWidgetItem(first);
        list->addItem(item);
        // Asked for after adding, because a sorted list chooses the place itself: "apple" added to
        // a list holding "pear" gets row 0, and "pear" moves to row 1. A row number kept from an
        // earlier call can therefore be out of date.
        return list->row(item);
    }
    if (auto* view = as<QTreeWidget>(widget)) {
        auto* item = new QTreeWidgetItem(view);
        for (size_t i = 0; i < cells.size(); ++i) item->setText(static_cast<int>(i), qt(cells[i]));
        return view->indexOfTopLevelItem(item);
    }
    if (auto* combo = as<QComboBox>(widget)) {
        combo->addItem(first);
        return combo->count() - 1;
    }
    return -1;
}

void RenderedDialog::remove_item(int32_t id, int32_t row) {
    QWidget* widget = control(id);
    // takeItem hands the item over to the caller, which must delete it; a row out of range gives
    // null, and deleting that does nothing.
    if (auto* list = as<QListWidget>(widget)) delete list->takeItem(row);
    if (auto* view = as<QTreeWidget>(widget)) delete view->takeTopLevelItem(row);
    if (auto* combo = as<QComboBox>(widget)) combo->removeItem(row);
}

int32_t RenderedDialog::item_count(int32_t id) const {
    QWidget* widget = control(id);
    if (auto* list = as<QListWidget>(widget)) return list->count();
    if (auto* view = as<QTreeWidget>(widget)) return view->topLevelItemCount();
    if (auto* combo = as<QComboBox>(widget)) return combo->count();
    return 0;
}

std::string RenderedDialog::item_text(int32_t id, int32_t row, int32_t column) const {
    QWidget* widget = control(id);
    if (auto* list = as<QListWidget>(widget)) {
        QListWidgetItem* item = list->item(row);
        // A list box has a single column, so a read of another one gives an empty text.
        return item && column == 0 ? utf8(item->text()) : std::string();
    }
    if (auto* view = as<QTreeWidget>(widget)) {
        QTreeWidgetItem* item = view->topLevelItem(row);
        return item ? utf8(item->text(column)) : std::string();
    }
    if (auto* combo = as<QComboBox>(widget)) return row < combo->count() ? utf8(combo->itemText(row)) : std::string();
    return {};
}

// A row that does not exist is passed over, and the items of a combo box are not changed here.
void RenderedDialog::set_item_text(int32_t id, int32_t row, int32_t column, std::string_view text) {
    QWidget* widget = control(id);
    if (auto* list = as<QListWidget>(widget); list && list->item(row) && column == 0)
        list->item(row)->setText(qt(text));
    if (auto* view = as<QTreeWidget>(widget); view && view->topLevelItem(row)) {
        view->topLevelItem(row)->setText(column, qt(text));
    }
}

int32_t RenderedDialog::selection(int32_t id) const {
    QWidget* widget = control(id);
    if (auto* list = as<QListWidget>(widget)) {
        const auto selected = list->selectedItems();
        return selected.isEmpty() ? -1 : list->row(selected.front());
    }
    if (auto* view = as<QTreeWidget>(widget)) {
        // Several rows can be selected in a list view; this gives the first in Qt's list, which
        // need not be the topmost.
        const auto selected = view->selectedItems();
        return selected.isEmpty() ? -1 : view->indexOfTopLevelItem(selected.front());
    }
    if (auto* combo = as<QComboBox>(widget)) return combo->currentIndex();
    return -1;
}

// Clearing and selecting are separate changes, so moving from row 2 to row 5 can send
// selection_changed twice, the first time with selection() at -1. A row that does not exist, such
// as -1, leaves nothing selected.
void RenderedDialog::set_selection(int32_t id, int32_t row) {
    QWidget* widget = control(id);
    if (auto* list = as<QListWidget>(widget)) {
        list->clearSelection();
        if (QListWidgetItem* item = list->item(row)) {
            item->setSelected(true);
            list->setCurrentItem(item);
        }
    }
    if (auto* view = as<QTreeWidget>(widget)) {
        view->clearSelection();
        if (QTreeWidgetItem* item = view->topLevelItem(row)) {
            item->setSelected(true);
            view->setCurrentItem(item);
        }
    }
    if (auto* combo = as<QComboBox>(widget)) combo->setCurrentIndex(row);
}

void RenderedDialog::reserve_items(int32_t id, int32_t rows) {
    // With uniform sizes Qt need not measure each row, which saves time in long lists. No rows are
    // created, and a count of 1000 or less leaves the setting as it is.
    if (auto* list = as<QListWidget>(control(id)); list && rows > 1000) list->setUniformItemSizes(true);
}

void RenderedDialog::set_item_images(int32_t id, std::span<const console::ImageStrip> images) {
    std::vector<QIcon>& icons = images_[id];
    icons.clear();
    for (const console::ImageStrip& image : images) {
        std::vector<QIcon> strip = icons_of_strip(image);
        // A strip without icons still gets an entry, so that image numbers keep matching the
        // positions in images.
        icons.push_back(strip.empty() ? QIcon() : strip.front());
    }
}

void RenderedDialog::set_item_image(int32_t id, int32_t row, int32_t image) {
    auto* view = as<QTreeWidget>(control(id));
    QTreeWidgetItem* item = view ? view->topLevelItem(row) : nullptr;
    const std::vector<QIcon>& icons = images_[id];
    // An image number outside the list, such as -1, takes the row's icon away.
    if (item) item->setIcon(0, image >= 0 && static_cast<size_t>(image) < icons.size() ? icons[image] : QIcon());
}

console::BoxAnswer RenderedDialog::message_box(std::string_view text, std::string_view caption,
                                               console::BoxStyle style) {
    return show_box(window(), text, caption, style);
}

namespace {

/// The owner of a modal dialog's page.
class ModalOwner : public PageOwner {
public:
    explicit ModalOwner(QDialog& dialog) : dialog_(dialog) {}
    void mark_changed(RenderedDialog&, bool) override {}
    intptr_t query_siblings(intptr_t, void*) override { return 0; }
    void end_dialog(int32_t result) override {
        // Kept besides the call to done(), so that the page's result is also known when no exec()
        // is running, as with the run_dialog hook.
        ended = result;
        dialog_.done(result);
    }
    std::optional<int32_t> ended;

private:
    QDialog& dialog_;
};

}  // namespace

// The box adds no buttons of its own: the page ends the dialog through end_dialog, which reaches
// ModalOwner. The page is only borrowed and stays with the caller, while the widgets drawn for it
// go with the box on return.
int32_t RenderedDialog::run_dialog(console::Page& dialog) {
    QDialog box(window());
    box.setWindowTitle(qt(dialog.dialog().caption));
    ModalOwner owner(box);
    auto* drawn = new RenderedDialog(dialog, owner, &box);
    auto* layout = new QVBoxLayout(&box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(drawn);
    // Comes before the dialog is shown, so that the page can fill its controls first.
    dialog.on_init(*drawn);
    // A hook takes the place of exec(), and its result counts only when the page has not ended the
    // dialog itself.
    if (host_hooks().run_dialog) {
        const int32_t result = host_hooks().run_dialog(*drawn);
        return owner.ended.value_or(result);
    }
    const int result = box.exec();
    // A result given by the page wins; closing the window or pressing Escape without one gives 0.
    return owner.ended.value_or(result == QDialog::Rejected ? 0 : result);
}

}  // namespace tarv::tarvcon
