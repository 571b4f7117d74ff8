// The standard header fields of forms and menus: company, company number, date, company description, form name and
// choice prompt, printed into a window at the places that the form or menu file gives them.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "builtins/display/forms/form_loading.h"

namespace tarv {
struct mir_process;
}

namespace tarv::builtins {

/// The text of a header slot 0 to 5 for the process, before it is fitted to its width.
std::string header_field_text(mir_process& process, size_t slot);

/// Prints every shown item of slots 0 to 5 into the window, fitted to its width, in its colours.
void print_company_attrs(mir_process& process, int32_t window, const std::array<HeaderItem, kHeaderItemSlots>& items);

}  // namespace tarv::builtins
