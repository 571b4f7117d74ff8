#pragma once

#include <QString>

#include <string>
#include <string_view>

#include "print/strings.h"

// The print program's UTF-16 texts as Qt's, and back; its labels in the user's language.

namespace tarv::print {

inline QString qtext(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::u16string utext(const QString& text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
}

/// A label of a menu, the tool bar or a dialog: the language library's, else the program's own `english`.
inline QString label(std::u16string_view english) {
    return qtext(label_text(english));
}

}  // namespace tarv::print
