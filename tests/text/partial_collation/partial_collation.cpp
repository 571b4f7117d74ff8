#include <unicode/ucol.h>

// Under ICU's renaming this is ucol_open with the release appended, as the real library names it.
extern "C" __attribute__((visibility("default"))) UCollator* ucol_open(const char*, UErrorCode*) {
    static int collator;
    return reinterpret_cast<UCollator*>(&collator);
}
