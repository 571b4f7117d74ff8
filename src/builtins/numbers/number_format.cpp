#include "builtins/numbers/number_format.h"

#include "env/log/log.h"
#include "env/users/user_record.h"
#include "util/strings.h"
#include "vm/messages.h"

namespace tarv::builtins {
namespace {

struct NumberFormat : ProcessExtension {
    static constexpr CleanUp kCleanUp = CleanUp::kOther;

    SeparatorOverrides symbols;
};

}  // namespace

SeparatorOverrides& number_format_symbols(mir_process& process) {
    return process.extension<NumberFormat>().symbols;
}

EditedNumber edit_number(mir_process& process, std::string_view number, std::string_view mask,
                         std::source_location where) {
    EditedNumber edited = al_edit_numeric(number, mask, number_format_symbols(process));
    if (!edited.fits) log_mesg({user_record().name.c_str(), where}, 0, "%s", overflow_message(number, mask).c_str());
    return edited;
}

std::string overflow_message(std::string_view number, std::string_view mask) {
    return formatted(mr_text(MR_OVERFLOW), std::string(mask).c_str(), std::string(number).c_str());
}

}  // namespace tarv::builtins
