#pragma once

#include <QWidget>

#include "programs/skarvex/version_page_contents.h"

class QComboBox;
class QPlainTextEdit;

namespace tarv::skarvex {

/// The page "Zelto Properties", dialog 103: the file's internal name, file version and Karnet number, and a sorted
/// list of its other version values, whose selected one's value is shown. The page owns the contents. Its fields
/// carry their control numbers as object names ("201" the internal name ... "205" the selected value).
class VersionPage : public QWidget {
public:
    explicit VersionPage(VersionPageContents contents, QWidget* parent = nullptr);

    static constexpr const char* kTitle = "Zelto Properties";
    static constexpr const char* kObjectName = "version_page";

private:
    void show_selected_value();

    VersionPageContents contents_;
    std::vector<std::string> other_names_;  // as the list holds them
    QComboBox* names_ = nullptr;
    QPlainTextEdit* value_ = nullptr;
};

}  // namespace tarv::skarvex
