#pragma once

// Label resolution: the texts, heights and widths of an array of labels, given by lookup key or by label code and
// context code, from the label table, from the label index files, or from nowhere. A label that cannot be resolved
// shows the fallback text that the caller supplies.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "builtins/labels/index_lookup.h"

namespace tarv {

// The sources of the two low bits of a request's mode.
inline constexpr uint32_t kLabelsFromIndex = 0;
inline constexpr uint32_t kLabelsFromDatabase = 1;
inline constexpr uint32_t kLabelsFromNowhere = 2;

inline constexpr int kLabelsFailed = 255;

/// One call's labels. The arrays hold `count` elements; texts are `text_width`, fallbacks `fallback_width` bytes
/// each. The caller gives keys (codes width 0) or codes with contexts (key width 0).
struct label_request {
    char language[2] = {};  // "?": the session's language
    char package[3] = {};
    char version[5] = {};  // "?": the package's first VRC of the VRC path table
    char release[3] = {};
    char customer[5] = {};
    uint32_t mode = 0;
    int32_t count = 0;
    int32_t text_width = 0;
    char* texts = nullptr;
    int32_t* heights = nullptr;
    int32_t* widths = nullptr;
    int32_t fallback_width = 0;
    const char* fallbacks = nullptr;
    const int32_t* wanted_heights = nullptr;
    const int32_t* wanted_widths = nullptr;
    const int32_t* flags = nullptr;
    int32_t key_width = 0;
    const char* keys = nullptr;
    int32_t code_width = 0;
    const char* codes = nullptr;
    const int32_t* contexts = nullptr;
};

/// 0 when every label was handled; 255 when the text width is below the fallback width (nothing is done) or a
/// source failed as a whole (its labels then carry their fallback texts).
int resolve_labels(label_request& request);
int resolve_labels_none(label_request& request);
int resolve_labels_db(label_request& request);
int lookup_labels_in_idx(label_request& request);

/// Copies the text into `out` and pads it with blanks.
void put_text_padded(std::span<char> out, std::string_view text);

/// Label `index` shows its fallback text.
void label_fallback(label_request& request, int32_t index);

/// Fills a language and a version of "?"; 255 when the version cannot be filled.
int label_request_defaults(label_request& request);

/// 0-9 for "0"-"9", 10-35 for "a"-"z", 36-61 for "A"-"Z"; nothing for any other character.
std::optional<int> label_language_index(char language);
/// The label directory of the request's package and language; nothing when it cannot be found.
std::optional<std::string> label_directory(const label_request& request);

/// The VRC chain of the request's package and VRC, nearest first.
std::vector<VrcName> label_vrc_chain(const label_request& request);

/// A label text of the table as it is shown: each single "%" a line feed, "%%" one "%", no trailing blanks.
std::string label_text_percent(std::string_view text);

}  // namespace tarv
