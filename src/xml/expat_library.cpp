/*
 * A function-local static loads the table once, even when threads race.
 */
#include "xml/expat_library.h"

namespace tarv {

const ExpatLibrary& expat_library() {
    static const ExpatLibrary library;
    return library;
}

}  // namespace tarv
