/*
 * Converts the locator fields that need more than slicing: company digits to a number, column name
 * without padding.
 */
#include "db/common/blob_locator.h"

#include "util/strings.h"

namespace tarv {

Compnr BlobLocator::compnr() const {
    return parse_integer<Compnr>(field(kCompnrOffset, kColumnOffset)).value_or(kNoCompnr);
}

std::string_view BlobLocator::column() const {
    return without_trailing_blanks(field(kColumnOffset, kDlockIdOffset));
}

}  // namespace tarv
