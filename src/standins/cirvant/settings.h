#pragma once

#include <cstdint>

#include "standins/cirvant/character_set.h"
#include "text/cirvant_api.h"

namespace tarv::cirvant {

/// What the program has told the library. Any handler may be absent.
struct Settings {
    uint8_t converter = 0;
    bool normalization_enabled = false;
    UtftModeHandler utft_mode = nullptr;
    ConversionErrorHandler conversion_error = nullptr;
    SingleByteMetaMaxHandler single_byte_meta_max_to_native = nullptr;
    MetaMaxToNativeHandler meta_max_to_native = nullptr;
    SingleByteMetaMaxHandler single_byte_meta_max_to_tss = nullptr;
    MetaMaxToTssHandler meta_max_to_tss = nullptr;

    bool utft() const { return utft_mode != nullptr && utft_mode() != 0; }
    CharacterSet& character_set() const { return CharacterSet::at(converter); }
};

inline Settings& settings() {
    static constinit Settings instance;
    return instance;
}

}  // namespace tarv::cirvant
