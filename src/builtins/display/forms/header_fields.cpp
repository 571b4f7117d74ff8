/*
 * Produces the texts of the standard header slots and prints those that a form or menu shows.
 * Printing goes through the slots in order, fetches the text from the process, fits it to the
 * item's width by the rule for that slot, and sends it to the window with its colours packed into
 * one attribute. The slot number ties the steps together: it selects the item, the text and the
 * fitting rule.
 */
#include "builtins/display/forms/header_fields.h"

#include <ctime>
#include <vector>

#include "builtins/display/call_helpers.h"
#include "builtins/display/forms/form_set.h"
#include "display/drawing_requests.h"
#include "display/startup.h"
#include "env/users/user_record.h"
#include "text/width.h"
#include "vm/messages.h"
#include "vm/process/globals.h"
#include "vm/process/process.h"

namespace tarv::builtins {
namespace {

// The order is significant: each value is also an index into the item array, and kSlots, which
// must stay last, bounds the print loop.
enum HeaderSlot : size_t { kCompany, kCompanyNumber, kDate, kCompanyDescription, kFormName, kChoicePrompt, kSlots };

/// How each slot's text is fitted: the 4GL texts padded with blanks, the prompt as it is, the numbers plainly.
constexpr uint32_t kFitFourGlText = 3;
constexpr uint32_t kFitPlainText = 2;
constexpr uint32_t kFitNumber = 0;

uint32_t fit_of(size_t slot) {
    switch (slot) {
        case kCompany:
        case kCompanyDescription:
        case kFormName: return kFitFourGlText;
        case kChoicePrompt: return kFitPlainText;
        default: return kFitNumber;
    }
}

std::string today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[40];
    // tm_year counts from 1900 and tm_mon from 0, so 2024 gives 24 and March gives 03.
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", local.tm_year % 100, local.tm_mon + 1, local.tm_mday);
    return text;
}

}  // namespace

std::string header_field_text(mir_process& process, size_t slot) {
    switch (slot) {
        case kCompany: return global_symbol_value("attr.company$");
        case kCompanyNumber: {
            char text[16];
            // Pads to at least three digits: company 7 becomes "007", while 1234 keeps all four.
            std::snprintf(text, sizeof text, "%03d", process.company);
            return text;
        }
        case kDate: return today();
        case kCompanyDescription: return global_symbol_value("sattr.descr$");
        case kFormName: {
            const ProcessForms& forms = process_forms(process);
            // An index beyond the set is treated like no current form and gives an empty name.
            return forms.current && *forms.current < forms.forms.size() ? forms.forms[*forms.current].name : "";
        }
        case kChoicePrompt: {
            std::string prompt = mr_text(MR_CHOICETX);
            // For a prompt of blanks alone the search returns npos, which wraps to 0 when 1 is
            // added, so the whole text is erased.
            prompt.erase(prompt.find_last_not_of(' ') + 1);
            return prompt;
        }
        default: return {};
    }
}

void print_company_attrs(mir_process& process, int32_t window, const std::array<HeaderItem, kHeaderItemSlots>& items) {
    if (!ds_link_up()) return;
    for (size_t slot = 0; slot < kSlots; ++slot) {
        const HeaderItem& item = items[slot];
        if (!item.shown) continue;
        const std::string text = header_field_text(process, slot);
        // A cell may take a character of four bytes.
        std::vector<char> fitted(static_cast<size_t>(item.width) * 4 + 1);
        const FittedText fit = TSSmbs_fit_width(fitted, text, item.width, user_record().ghostend, fit_of(slot));
        // The item's length holds colour b in its low byte and colour a in its high one.
        const int32_t colour_a = item.length >> 8;
        const int32_t colour_b = item.length & 0xff;
        // The colours go into the second byte of the attribute, a in its upper half: a length of
        // 0x0203 gives a = 2 and b = 3, so 35 * 256 = 0x2300.
        ds_print_string(link_pid(process), window, item.col, item.row, (colour_a * 16 + colour_b) * 256,
                        std::string_view(fitted.data(), fit.length));
    }
}

}  // namespace tarv::builtins
