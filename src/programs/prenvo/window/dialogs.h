#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QWidget>
#include <optional>
#include <span>
#include <string>

#include "print/dialog_values.h"
#include "print/messages.h"
#include "print/settings_commands.h"

// The small dialogs of the settings commands: the paper bin, the barcode aspect ratio, the vertical position and the
// font spacing, each modal over the view.

namespace tarv::print {

/// A message box over `parent` (none: the desktop), with the icon of its kind; the caption is the program's title
/// when none is given.
Answer show_message_box(QWidget* parent, std::u16string_view text, std::u16string_view caption, BoxKind kind);

std::optional<int32_t> run_bin_dialog(QWidget* parent, std::u16string_view bin_name, int32_t source, bool device,
                                      std::span<const PaperBin> bins);
std::optional<double> run_aspect_ratio_dialog(QWidget* parent, std::u16string_view type_name, double ratio);
std::optional<Position> run_position_dialog(QWidget* parent, const PositionDialogInput& input);
/// The sample is drawn at the screen's resolution.
std::optional<SpacingDialogResult> run_spacing_dialog(QWidget* parent, const SpacingDialogInput& input,
                                                      int32_t printable_width, int32_t printable_height,
                                                      Resolution screen);

/// The position dialog, open for a test to type into; `exec` runs it.
class PositionDialog : public QDialog {
public:
    PositionDialog(QWidget* parent, const PositionDialogInput& input);
    Position result() const { return fields_.position(); }
    QLineEdit* margin_edit() const { return margin_; }
    QCheckBox* legacy_box() const { return legacy_; }

    void accept() override;

private:
    void show_fields();

    PositionFields fields_;
    QLineEdit* margin_;
    QCheckBox* legacy_;
};

}  // namespace tarv::print
