/*
 * Builds the property page from a table of controls in dialog units and fills it from contents
 * that are already read. The constructor scales the table by the widget's font, makes one child
 * widget per row, then finds the numbered ones again to set their texts. The index in the names
 * list picks an entry of other_names_, whose value comes from contents_. The change signal is
 * connected last, after the first value has been shown by hand.
 */
#include "programs/skarvex/version_page.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <algorithm>
#include <iterator>

namespace tarv::skarvex {
namespace {

enum class Kind { label, field, group_box, value, names };

/// A control of dialog 103, where it stands in dialog units: a quarter of the font's average character width
/// across, an eighth of its height down.
struct Control {
    Kind kind;
    int id;  // 0 for a label that no code reaches
    const char* text;
    int x, y, width, height;
};

// Each number needs a row of the matching kind in kControls, because the constructor looks the
// widget up by number and type and uses the result at once.
constexpr int kInternalNameField = 201;
constexpr int kFileVersionField = 202;
constexpr int kKarnetNumberField = 203;
constexpr int kNamesList = 204;
constexpr int kValueField = 205;

constexpr int kPageWidth = 227;
constexpr int kPageHeight = 200;

// The names list must stay the last row: the constructor takes the height of the open list from
// there.
constexpr Control kControls[] = {
    {Kind::label, 0, "Internal Name:", 7, 10, 56, 8},
    {Kind::field, kInternalNameField, "", 64, 10, 150, 12},
    {Kind::label, 0, "File Version:", 7, 29, 56, 8},
    {Kind::field, kFileVersionField, "", 64, 29, 150, 12},
    {Kind::label, 0, "Karnet Number:", 7, 48, 56, 8},
    {Kind::field, kKarnetNumberField, "", 64, 48, 150, 12},
    {Kind::group_box, 0, "Other version information", 7, 70, 212, 122},
    {Kind::label, 0, "Item value:", 16, 84, 92, 8},
    {Kind::value, kValueField, "", 16, 94, 195, 64},
    {Kind::label, 0, "Item name:", 16, 160, 51, 8},
    {Kind::names, kNamesList, "", 16, 170, 195, 120},
};

QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

/// The dialog base units of a widget's font: its average character width and its height, in pixels.
QPoint dialog_base_units(const QWidget& widget) {
    const QFontMetrics metrics = widget.fontMetrics();
    const QString letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    // The width of 52 letters over 26 is twice the average, and adding 1 before halving rounds it:
    // 390 pixels give 15, then 16 / 2 = 8.
    const int average = (metrics.horizontalAdvance(letters) / 26 + 1) / 2;
    return {average, metrics.height()};
}

QWidget* make_control(const Control& control, QWidget* parent) {
    switch (control.kind) {
        case Kind::label: return new QLabel(control.text, parent);
        case Kind::field: {
            auto* field = new QLineEdit(parent);
            field->setReadOnly(true);
            return field;
        }
        case Kind::group_box: return new QGroupBox(control.text, parent);
        case Kind::value: {
            auto* value = new QPlainTextEdit(parent);
            value->setReadOnly(true);
            value->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            return value;
        }
        case Kind::names: return new QComboBox(parent);
    }
    return nullptr;
}

}  // namespace

VersionPage::VersionPage(VersionPageContents contents, QWidget* parent)
    : QWidget(parent), contents_(std::move(contents)) {
    setObjectName(kObjectName);
    const QPoint base = dialog_base_units(*this);
    // Multiplies before dividing, so that little is lost to whole numbers: 227 units at a base of
    // 7 are 1589 / 4 = 397 pixels.
    const auto across = [&](int units) { return units * base.x() / 4; };
    const auto down = [&](int units) { return units * base.y() / 8; };
    setMinimumSize(across(kPageWidth), down(kPageHeight));
    for (const Control& control : kControls) {
        QWidget* widget = make_control(control, this);
        if (control.id) widget->setObjectName(QString::number(control.id));
        widget->setGeometry(across(control.x), down(control.y), across(control.width), down(control.height));
        // The box is a sibling of the controls inside its frame, so it goes to the bottom to keep
        // from covering them.
        if (control.kind == Kind::group_box) widget->lower();
    }
    findChild<QLineEdit*>(QString::number(kInternalNameField))->setText(qt(contents_.internal_name()));
    findChild<QLineEdit*>(QString::number(kFileVersionField))->setText(qt(contents_.file_version()));
    findChild<QLineEdit*>(QString::number(kKarnetNumberField))->setText(qt(contents_.karnet_number()));

    value_ = findChild<QPlainTextEdit*>(QString::number(kValueField));
    names_ = findChild<QComboBox*>(QString::number(kNamesList));
    // The height of a drop-down list in the resource is that of the list when it is open.
    const int dropped = down(kControls[std::size(kControls) - 1].height);
    names_->resize(names_->width(), names_->sizeHint().height());
    // With a base height of 16 the open list is 120 * 16 / 8 = 240 pixels; less a closed box of
    // 26, that leaves 214 / 16 = 13 rows.
    names_->setMaxVisibleItems(std::max(1, (dropped - names_->height()) / std::max(1, base.y())));
    other_names_ = contents_.other_names();
    for (const std::string& name : other_names_) names_->addItem(qt(name));
    names_->setCurrentIndex(names_->count() > 0 ? 0 : -1);
    show_selected_value();
    connect(names_, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { show_selected_value(); });
}

// An empty list has the index -1, and then the value box is cleared.
void VersionPage::show_selected_value() {
    const int selected = names_->currentIndex();
    value_->setPlainText(selected < 0 ? QString() : qt(contents_.value(other_names_[static_cast<size_t>(selected)])));
}

}  // namespace tarv::skarvex
