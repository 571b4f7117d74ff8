#include "console/sheets.h"

namespace tarv::console {

SheetMakers& sheet_makers() {
    static SheetMakers makers;
    return makers;
}

}  // namespace tarv::console
