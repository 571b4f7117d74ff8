/*
 * Normalises stored text in place through a replaceable function, which at first leaves the text
 * alone. The ICU variant converts to UTF-16, composes, converts back and copies the result into
 * the caller's buffer if it fits. When a step fails, the text stays unchanged and a small C
 * program that repeats the case is written to a temporary file.
 */
#include "text/normalize.h"

#include <algorithm>
#include <optional>
#include <source_location>
#include <string>

#include "env/files/temporary_files.h"
#include "env/log/log.h"
#include "env/settings/variables.h"
#include "env/streams/stream.h"
#include "platform/process.h"
#include "text/conversion.h"
#include "text/icu.h"
#include "text/store_mode.h"
#include "text/unicode_library.h"
#include "util/strings.h"

namespace tarv {

namespace {

constinit NormalizeFunction normalizer = TSSnormalize_none;

/// Nothing when ICU fails.
std::optional<std::u16string> composed(std::u16string text) {
    initialize_icuwrappers();
    const UnicodeLibrary& icu = unicode_library();
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* nfc = icu.nfc_instance(&status);
    const auto length = static_cast<int32_t>(text.size());
    // ICU calls do nothing once `status` holds a failure, so the single check after `normalize2`
    // covers the earlier calls too. Any answer but yes, including "maybe", goes through the full
    // normalisation.
    if (icu.quick_check2(nfc, text.data(), length, &status) == UNORM_YES) return text;

    constexpr size_t kMaxGrowth = 3;  // Unicode guarantees it for this form
    std::u16string result(text.size() * kMaxGrowth, u'\0');
    const int32_t size =
        icu.normalize2(nfc, text.data(), length, result.data(), static_cast<int32_t>(result.size()), &status);
    if (U_FAILURE(status)) return std::nullopt;
    // The buffer was sized for the worst case, so 10 units reserve 30; this cuts it to what ICU
    // wrote.
    result.resize(size);
    return result;
}

// The default argument is evaluated at the call, so the reproducer names the line of the step that
// failed and not a line in here.
std::nullopt_t give_up(tss_string text, const char* reason,
                       std::source_location where = std::source_location::current()) {
    TSSwrite_norm_reproducer(text, where.file_name(), static_cast<int>(where.line()), reason);
    return std::nullopt;
}

/// Nothing when the text is to stay as it is.
std::optional<std::string> normalized(tss_string text) {
    const Converted<std::u16string> original = tss_to_utf16(text, 0);
    if (!original.ok()) return give_up(text, "TssUniNormalize: Cannot convert to Utf16");

    const std::optional<std::u16string> units = composed(original.text);
    if (!units) return give_up(text, "TssUniNormalize: Normalizing failed");
    // Text that was already composed comes back equal, either from the quick check or after a full
    // pass. An empty result spares the caller a conversion and a copy.
    if (units == original.text) return std::nullopt;

    Converted<std::string> result = utf16_to_tss(*units, 0);
    if (!result.ok()) return give_up(text, "TssUniNormalize: Cannot convert to Tss");
    return std::move(result.text);
}

std::string reproducer_program(tss_string text, const char* source_file, int line, const char* reason) {
    std::string program = formatted(
        "/*\n * send this file to your support representative and/or add this\n"
        " * file in to the call or defect text * Error during TssUniNormalize (file %s line %d) because of: '%s'\n "
        "*/\n",
        source_file, line, reason);
    for (const char* header : {"icu.h", "system.h", "Cirvant.h", "tssdef.h", "tss.h"}) {
        program += formatted("#include \"%s\"\n", header);
    }
    program += "UCHAR\t*src_base= \"";
    // Every byte is escaped, so quotes and backslashes in the text cannot end the literal. Without
    // the cast, a negative `char` such as 0xE4 would print as ffffffe4.
    for (const char byte : text) program += formatted("\\x%02x", static_cast<unsigned char>(byte));
    // The generated program allocates one byte more than the text, and `calloc` leaves it zero as
    // the terminator: 5 bytes of text get 6.
    return program + formatted(
                         "\";\nint main()\n{\n\t UCHAR *src = (UCHAR*)calloc(sizeof(UCHAR), %zu);\n"
                         "\t int ret_len = 0;\n\t memcpy(src, src_base, %zu);\n"
                         "\t ret_len = TssUniNormalize(src, %zu);\n}\n",
                         text.size() + 1, text.size(), text.size());
}

}  // namespace

int32_t TSSnormalize(std::span<char> buffer, int32_t length, int32_t* needed) {
    return normalizer(buffer, length, needed);
}

// Affects every later `TSSnormalize` call in the process.
void TSSuse_icu_normalize() {
    normalizer = TssUniNormalize;
}

int32_t TSSnormalize_none(std::span<char>, int32_t length, int32_t*) {
    return length;
}

int32_t TssUniNormalize(std::span<char> buffer, int32_t length, int32_t* needed) {
    if (length <= 0 || !TSSis_utft()) return length;
    // The length is positive here, so its conversion to `size_t` is sound; the minimum keeps the
    // view inside the buffer.
    const tss_string text(buffer.data(), std::min<size_t>(length, buffer.size()));
    // The single bytes are all composed characters.
    if (text.find(static_cast<char>(kTssLeadByte)) == text.npos) return length;

    const std::optional<std::string> result = normalized(text);
    if (!result) return length;
    const auto size = static_cast<int32_t>(result->size());
    // Tested before anything is copied, so the buffer is still intact for a retry. A result of 12
    // bytes for a buffer of 10 stores 12 in `needed`, which counts no terminator.
    if (result->size() > buffer.size()) {
        if (needed != nullptr) *needed = size;
        return kBufferOverflow;
    }
    std::ranges::copy(*result, buffer.begin());
    // The terminator is added when there is room for it; a result that fills the buffer exactly
    // has none, so callers must use the returned length.
    if (result->size() < buffer.size()) buffer[size] = '\0';
    return size;
}

void TSSwrite_norm_reproducer(tss_string text, const char* source_file, int line, const char* reason) {
    // Log messages carry the place of the failed step, passed in by the caller. Failures here are
    // logged and not returned.
    const LogArea area(reason, source_file, line);
    const std::optional<std::string> directory = al_getenv_nonempty("TSS_ICU_NORM_DIR");
    const std::optional<std::string> path = creat_tmp_file(directory, "nrm", platform::process_id());
    if (!path) {
        log_mesg(area, 0, "(no minidump, cannot create tmp file)");
    } else if (const StreamPtr file = sopen_path(*path, "w+")) {
        sputs(reproducer_program(text, source_file, line, reason), *file);
    } else {
        log_mesg(area, 0, "(no minidump, cannot open tmp file)");
    }
}

}  // namespace tarv
