/*
 * Builds the program's modal dialogs and runs each until the user closes it. The aspect ratio,
 * position and spacing dialogs keep the edited values in a fields object; edits, arrows and check
 * boxes change that object first and then show it again in the widgets, so it decides the result
 * and not the text on screen. A cancelled dialog gives no value, while a message box gives an
 * Answer in any case.
 */
#include "programs/prenvo/window/dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "print/renderer.h"
#include "print/strings.h"
#include "programs/prenvo/window/painter_canvas.h"
#include "programs/prenvo/window/texts.h"

namespace tarv::print {

namespace {

// The buttons are tied to the virtual QDialog::accept, so a dialog that overrides accept, as
// PositionDialog does, has its own version run on OK.
QDialogButtonBox* ok_cancel(QDialog& dialog) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    return buttons;
}

/// An edit with the two arrows of an up-down control beside it; `step` gets +1 or -1.
QWidget* with_arrows(QLineEdit* edit, const std::function<void(int)>& step) {
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(edit);
    // Each arrow copies step, as the caller's function object may be gone by the time of a click.
    // A held arrow repeats, so step can be called many times in a row.
    for (const int delta : {1, -1}) {
        auto* arrow = new QToolButton(box);
        arrow->setArrowType(delta > 0 ? Qt::UpArrow : Qt::DownArrow);
        arrow->setAutoRepeat(true);
        QObject::connect(arrow, &QToolButton::clicked, [step, delta] { step(delta); });
        row->addWidget(arrow);
    }
    return box;
}

std::string narrow(const QString& text) {
    return text.toStdString();
}

}  // namespace

// An empty caption becomes the application's title. Only kOkCancel can give kCancel.
Answer show_message_box(QWidget* parent, std::u16string_view text, std::u16string_view caption, BoxKind kind) {
    static constexpr struct {
        BoxKind kind;
        QMessageBox::Icon icon;
    } kIcons[] = {{BoxKind::kOk, QMessageBox::NoIcon},
                  {BoxKind::kOkCancel, QMessageBox::Question},
                  {BoxKind::kInformation, QMessageBox::Information},
                  {BoxKind::kWarning, QMessageBox::Warning},
                  {BoxKind::kError, QMessageBox::Critical}};
    // A new BoxKind needs a row in the table: the found entry is used without a test for the end.
    const auto* icon =
        std::find_if(std::begin(kIcons), std::end(kIcons), [kind](const auto& k) { return k.kind == kind; });
    const QMessageBox::StandardButtons buttons =
        kind == BoxKind::kOkCancel ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok;
    QMessageBox box(icon->icon, qtext(caption.empty() ? resource_text(kStrApplicationTitle) : caption), qtext(text),
                    buttons, parent);
    box.exec();
    if (kind != BoxKind::kOkCancel) return Answer::kOk;
    // Closing the box with Escape counts as Cancel, since only the OK button gives kOk.
    return box.clickedButton() == box.button(QMessageBox::Ok) ? Answer::kOk : Answer::kCancel;
}

std::optional<int32_t> run_bin_dialog(QWidget* parent, std::u16string_view bin_name, int32_t source, bool device,
                                      std::span<const PaperBin> bins) {
    QDialog dialog(parent);
    dialog.setWindowTitle(
        qtext(fill_in(resource_text(device ? kStrDeviceBinAssignment : kStrBinAssignment), bin_name)));
    auto* list = new QComboBox(&dialog);
    list->setObjectName("bins");
    for (const PaperBin& bin : bins) list->addItem(qtext(bin.name));
    // A source without a matching name gives index -1, which clears the list's choice. If the user
    // then confirms without choosing, or there are no bins, source comes back unchanged.
    list->setCurrentIndex(list->findText(qtext(selected_bin(bins, source))));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(list);
    layout->addWidget(ok_cancel(dialog));
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    if (list->currentIndex() < 0) return source;
    return chosen_bin(bins, utext(list->currentText()), source);
}

std::optional<double> run_aspect_ratio_dialog(QWidget* parent, std::u16string_view type_name, double ratio) {
    QDialog dialog(parent);
    dialog.setWindowTitle(qtext(fill_in(resource_text(kStrChangeAspectRatio), type_name)));
    AspectRatioField field(ratio);
    auto* edit = new QLineEdit(QString::fromStdString(field.text()), &dialog);
    // textEdited fires for typing but not for setText, so the arrow handler can rewrite the text
    // without feeding it back. An arrow steps from what was just typed.
    QObject::connect(edit, &QLineEdit::textEdited, [&](const QString& text) { field.edited(narrow(text)); });
    auto* layout = new QFormLayout(&dialog);
    layout->addRow(label(u"Minimum aspect ratio:"), with_arrows(edit, [&](int delta) {
                       field.spun(delta);
                       edit->setText(QString::fromStdString(field.text()));
                   }));
    // ok_cancel does not fit here, as it would close the dialog on OK without the check.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(buttons, &QDialogButtonBox::accepted, [&] {
        field.edited(narrow(edit->text()));
        if (field.confirmed()) {
            dialog.accept();
            return;
        }
        QMessageBox::warning(&dialog, dialog.windowTitle(), label(u"Please enter a number between 0.1 and 100."));
    });
    layout->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    // Has a value here, because accept ran only after the same call had succeeded.
    return field.confirmed();
}

PositionDialog::PositionDialog(QWidget* parent, const PositionDialogInput& input)
    : QDialog(parent), fields_(input.position, input.legacy_margin, input.printable_height) {
    setWindowTitle(qtext(input.title));
    auto* group = new QGroupBox(label(u"Vertical Position"), this);
    auto* form = new QFormLayout(group);
    legacy_ = new QCheckBox(label(u"Legacy Mode"), group);
    // Set before the signal is connected: the handler uses margin_, which is not made yet.
    legacy_->setChecked(input.position.legacy);
    margin_ = new QLineEdit(group);
    margin_->setObjectName("margin");
    form->addRow(legacy_);
    // A click on an arrow does not take the focus from the edit, so editingFinished need not have
    // fired; the typed text is read first, and the step starts from it.
    form->addRow(label(u"top margin (inch)"), with_arrows(margin_, [this](int delta) {
                     fields_.margin_edited(narrow(margin_->text()));
                     fields_.spun(delta);
                     show_fields();
                 }));
    form->addRow(label(u"current height of printable area (inch)"),
                 new QLabel(QString::fromStdString(fields_.height_text())));
    connect(legacy_, &QCheckBox::toggled, [this](bool on) {
        fields_.set_legacy(on);
        show_fields();
    });
    connect(margin_, &QLineEdit::editingFinished, [this] {
        fields_.margin_edited(narrow(margin_->text()));
        show_fields();
    });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(ok_cancel(*this));
    show_fields();
}

// Writes the state of fields_ into the margin's edit. The handlers call it after each change, as
// legacy mode can also change whether the margin may be edited.
void PositionDialog::show_fields() {
    margin_->setText(QString::fromStdString(fields_.margin_text()));
    margin_->setEnabled(fields_.margin_editable());
}

void PositionDialog::accept() {
    // What the field holds counts, also when it was confirmed without leaving it.
    fields_.margin_edited(narrow(margin_->text()));
    QDialog::accept();
}

std::optional<Position> run_position_dialog(QWidget* parent, const PositionDialogInput& input) {
    PositionDialog dialog(parent, input);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.result();
}

namespace {

/// The sample area: the pangram laid out with the spacing being edited.
class SpacingSample : public QWidget {
public:
    // The fields and the metrics flag are held by reference, so an update() after a change is
    // enough to draw the new spacing; both must outlive every paint.
    SpacingSample(QWidget* parent, const LogFont& font, const SpacingFields& fields, const bool& horizontal_metrics,
                  bool fixed, Resolution screen)
        : QWidget(parent), fields_(fields), horizontal_metrics_(horizontal_metrics), fixed_(fixed), screen_(screen) {
        LogFont on_screen = font;
        // Converts twips to pixels for the screen's font: a height of 240 at 96 dpi gives 240 * 96
        // / 1440 = 16.
        on_screen.width = mul_div(font.width, screen.x, kTwipsPerInch);
        on_screen.height = mul_div(font.height, screen.y, kTwipsPerInch);
        font_ = std::make_unique<PainterFont>(on_screen, screen);
        setMinimumSize(375, 145);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        PainterCanvas canvas(painter, screen_, false);
        canvas.select_font(font_.get());
        // Goes the other way, from pixels to twips: 145 pixels at 96 dpi are 2175 twips, so a line
        // height of 240 draws ten lines, at 0 to 2160. The line height has to be above zero for
        // the loop to end.
        const int32_t bottom = mul_div(height(), kTwipsPerInch, screen_.y);
        for (int32_t y = 0; y < bottom; y += fields_.line_height()) {
            TextOutCells(canvas, 0, y, fields_.char_width(), fixed_ || !horizontal_metrics_,
                         u"The quick brown fox jumps over the lazy dog", false, kBlack);
        }
    }

private:
    const SpacingFields& fields_;
    const bool& horizontal_metrics_;
    bool fixed_;
    Resolution screen_;
    std::unique_ptr<PainterFont> font_;
};

}  // namespace

std::optional<SpacingDialogResult> run_spacing_dialog(QWidget* parent, const SpacingDialogInput& input,
                                                      int32_t printable_width, int32_t printable_height,
                                                      Resolution screen) {
    using Field = SpacingFields::Field;
    const MeasuredFont& metrics = input.metrics;
    QDialog dialog(parent);
    dialog.setWindowTitle(qtext(input.title));
    SpacingFields fields(input.char_width, input.line_height, printable_width, printable_height);
    // A width that cannot be edited never counts as using the font's metrics, so the result then
    // carries the width from fields and not 0.
    bool horizontal_metrics = input.horizontal_editable && input.horizontal_metrics;
    bool vertical_metrics = input.vertical_metrics;
    auto* sample = new SpacingSample(&dialog, input.font, fields, horizontal_metrics, metrics.fixed_pitch, screen);

    struct Edit {
        Field field;
        QLineEdit* edit;
    };
    std::vector<Edit> edits;
    // Filled in only after both groups are built, since it goes through edits; the handlers
    // capture it by reference and first call it when the dialog is in use.
    std::function<void()> show;
    auto* layout = new QGridLayout(&dialog);
    // Builds one column of the dialog and records its edits for show. The handlers outlive this
    // call, so they copy its parameter and loop variables (horizontal, field, edit) and refer only
    // to variables of the outer function.
    const auto group = [&](std::u16string_view title, bool horizontal, bool& use_metrics,
                           std::initializer_list<std::pair<Field, std::u16string_view>> rows) {
        auto* box = new QGroupBox(label(title), &dialog);
        auto* form = new QFormLayout(box);
        auto* check = new QCheckBox(label(u"Use Font Metrics"), box);
        // Ticked before the connection: toggled would otherwise call show while it is still empty.
        check->setChecked(use_metrics);
        check->setEnabled(!horizontal || input.horizontal_editable);
        QObject::connect(check, &QCheckBox::toggled, [&, horizontal](bool on) {
            (horizontal ? horizontal_metrics : vertical_metrics) = on;
            show();
            sample->update();
        });
        form->addRow(check);
        for (const auto& [field, name] : rows) {
            auto* edit = new QLineEdit(box);
            edit->setProperty("horizontal", horizontal);
            // show runs even when edited returns false, so the edit goes back to the value held in
            // fields; the sample is redrawn only when it returns true.
            QObject::connect(edit, &QLineEdit::editingFinished, [&, field, edit] {
                if (fields.edited(field, narrow(edit->text()))) sample->update();
                show();
            });
            form->addRow(print::label(name), with_arrows(edit, [&, field](int delta) {
                             if (fields.spun(field, delta)) sample->update();
                             show();
                         }));
            edits.push_back({field, edit});
        }
        form->addRow(label(horizontal ? u"width of printable area" : u"height of printable area"),
                     new QLabel(QString::fromStdString(horizontal ? fields.printable_width_text()
                                                                  : fields.printable_height_text())));
        return box;
    };
    layout->addWidget(group(u"Horizontal Spacing", true, horizontal_metrics,
                            {{Field::kCharWidth, u"character width"},
                             {Field::kCharsPerInch, u"characters per inch"},
                             {Field::kCharsPerLine, u"characters per line"}}),
                      0, 0);
    layout->addWidget(group(u"Vertical Spacing", false, vertical_metrics,
                            {{Field::kLineHeight, u"line height"},
                             {Field::kLinesPerInch, u"lines per inch"},
                             {Field::kLinesPerPage, u"lines per page"}}),
                      0, 1);
    auto* sample_box = new QGroupBox(label(u"Test Font Spacing"), &dialog);
    (new QVBoxLayout(sample_box))->addWidget(sample);
    layout->addWidget(sample_box, 1, 0, 1, 2);
    layout->addWidget(ok_cancel(dialog), 2, 0, 1, 2);

    show = [&] {
        // The font's values are put in before the texts are made. They stay in fields when the box
        // is unticked, so editing starts from the font's own spacing.
        if (horizontal_metrics) fields.set_char_width(metrics.average_width);
        if (vertical_metrics) fields.set_line_height(metrics.line_height);
        for (const Edit& edit : edits) {
            const bool horizontal = edit.edit->property("horizontal").toBool();
            edit.edit->setText(QString::fromStdString(fields.text(edit.field)));
            // The parent is the box from with_arrows, so the arrows are switched off together with
            // the edit.
            edit.edit->parentWidget()->setEnabled(horizontal ? input.horizontal_editable && !horizontal_metrics
                                                             : !vertical_metrics);
        }
    };
    show();
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    // A 0 stands for the font's own metrics: with a width of 144 and vertical metrics ticked, the
    // result is 144 and 0.
    return SpacingDialogResult{horizontal_metrics ? 0 : fields.char_width(),
                               vertical_metrics ? 0 : fields.line_height()};
}

}  // namespace tarv::print
