#include "vm/interpreter/comparison.h"

#include "text/byte_compare.h"
#include "text/collation.h"
#include "util/numbers.h"
#include "util/strings.h"
#include "vm/settings.h"
#include "vm/values/access.h"

namespace tarv {
namespace {

int compare_longs(int32_t a, int32_t b) {
    return (a > b) - (a < b);
}

bool is_empty(std::string_view field) {
    return field.empty() || field.front() == '\0';
}

int compare_texts(const mir_symbol& a, const mir_symbol& b, Asking asking) {
    std::string_view x = get_sval(a);
    std::string_view y = get_sval(b);
    const bool multibyte = a.has(sym::TSS_STRING) || b.has(sym::TSS_STRING);
    const bool stripped = settings().always_compare_stripped == 1 ? !is_empty(x) && !is_empty(y)
                                                                  : multibyte && a.has(sym::FIXED) != b.has(sym::FIXED);
    if (stripped) {
        x = without_trailing_blanks(up_to_nul(x));
        y = without_trailing_blanks(up_to_nul(y));
    }
    if (multibyte) return TSSmbs_cmp_nullsafe(x, y, TextOrder::kCollating);
    return asking == Asking::kEquality ? TSSstrcmp_diff(x, y) : TSSmbs_cmp_nullsafe(x, y, TextOrder::kBytes);
}

}  // namespace

int sign_of(const mir_symbol& symbol) {
    if (symbol.has(sym::LONG)) return compare_longs(symbol.as_long(), 0);
    if (symbol.has(sym::DOUBLE)) return al_double_eq_prec(symbol.as_double(), 0);
    return is_empty(get_sval(symbol)) ? 0 : 1;
}

int compare_symbols(const mir_symbol& a, const mir_symbol& b, Asking asking) {
    if (a.flags & b.flags & sym::LONG) return compare_longs(a.as_long(), b.as_long());
    if (a.has(sym::kNumber)) return al_double_eq_prec(get_dval(a), get_dval(b));
    return compare_texts(a, b, asking);
}

}  // namespace tarv
