#pragma once

#include <unicode/uiter.h>

#include "text/cirvant_api.h"

namespace tarv {

/// Lets ICU walk back and forth through the units of a fresh TSS-to-UTF-16 iterator, which must outlive
/// `iterator`; null gives the empty iterator, whose every function answers 0. Meant for collation: the meta max
/// character and U+FFFF, which sorts above everything, change places.
void TSSuiter_setup(UCharIterator& iterator, TssIterator* source);

}  // namespace tarv
