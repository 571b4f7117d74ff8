/*
 * Turns the user's locale into a two-character language code, and that code into the path of a
 * resource or help file. The steps run from the environment's locale name to a Windows number,
 * from there to a code and then to a file, which must be readable and carry the expected version.
 * An empty path means that the program's own English resources serve. The directory and the
 * version belong to the shared selection and should be set before the first path is asked for; the
 * registry is read again at each request.
 */
#include "env/system/language_resources.h"

#include <algorithm>

#include "env/events/events.h"
#include "env/settings/registry.h"
#include "env/system/version_records.h"
#include "platform/account.h"
#include "platform/event_log.h"
#include "platform/file.h"
#include "platform/process.h"
#include "util/strings.h"

namespace tarv {
namespace {

constexpr uint16_t kLanguageEventCategory = 80;
constexpr std::string_view kEnglish = "20";
constexpr uint32_t kUsEnglish = 0x0409;

// The list refers to its numbers without owning them. Those of the table below last as long as the
// program, but a LanguageCode built inside a function must not outlive it.
struct LanguageCode {
    std::string_view code;
    std::initializer_list<uint32_t> locales;
};

// A locale that is missing here counts as unknown even if it has a number: en_IN is 0x4009, which
// no row holds, so it reaches English only by way of the default.
const LanguageCode kLanguageCodes[] = {
    {"20", {0x0409, 0x0809, 0x0C09, 0x1009, 0x1409, 0x1809, 0x1C09, 0x2009, 0x2409, 0x2809, 0x2C09}},
    {"10", {0x0413, 0x0813}},
    {"30", {0x0407, 0x0807, 0x0C07, 0x1007, 0x1407}},
    {"40", {0x040C, 0x080C, 0x100C, 0x140C}},
    {"50", {0x040A, 0x080A, 0x0C0A, 0x100A, 0x140A, 0x180A, 0x1C0A, 0x200A, 0x240A, 0x280A,
            0x2C0A, 0x300A, 0x340A, 0x380A, 0x3C0A, 0x400A, 0x440A, 0x480A, 0x4C0A, 0x500A}},
    {"60", {0x0410, 0x0810}},
    {"70", {0x0406}},
    {"80", {0x0414, 0x0814}},
    {"90", {0x041D, 0x081D}},
    {"f0", {0x040B}},
    {"j0", {0x0411}},
    {"k0", {0x0412, 0x0812}},
    {"n0", {0x0404, 0x0C04, 0x1404}},
    {"o0", {0x0804, 0x1004}},
    {"p0", {0x0416}},
    {"P1", {0x0816}},
};

struct LocaleName {
    std::string_view name;  // language, or language_TERRITORY
    uint32_t id;
};

/// The Windows numbers of the locales that the table of language codes names, and of a few more, so that those are
/// told apart from the unknown ones; a bare language stands for its first country.
constexpr LocaleName kLocaleNames[] = {
    {"en", 0x0409},    {"en_US", 0x0409}, {"en_GB", 0x0809}, {"en_AU", 0x0C09}, {"en_CA", 0x1009}, {"en_NZ", 0x1409},
    {"en_IE", 0x1809}, {"en_ZA", 0x1C09}, {"en_JM", 0x2009}, {"en_BZ", 0x2809}, {"en_TT", 0x2C09}, {"en_IN", 0x4009},
    {"nl", 0x0413},    {"nl_NL", 0x0413}, {"nl_BE", 0x0813}, {"de", 0x0407},    {"de_DE", 0x0407}, {"de_CH", 0x0807},
    {"de_AT", 0x0C07}, {"de_LU", 0x1007}, {"de_LI", 0x1407}, {"fr", 0x040C},    {"fr_FR", 0x040C}, {"fr_BE", 0x080C},
    {"fr_CA", 0x0C0C}, {"fr_CH", 0x100C}, {"fr_LU", 0x140C}, {"es", 0x0C0A},    {"es_ES", 0x0C0A}, {"es_MX", 0x080A},
    {"es_GT", 0x100A}, {"es_CR", 0x140A}, {"es_PA", 0x180A}, {"es_DO", 0x1C0A}, {"es_VE", 0x200A}, {"es_CO", 0x240A},
    {"es_PE", 0x280A}, {"es_AR", 0x2C0A}, {"es_EC", 0x300A}, {"es_CL", 0x340A}, {"es_UY", 0x380A}, {"es_PY", 0x3C0A},
    {"es_BO", 0x400A}, {"es_SV", 0x440A}, {"es_HN", 0x480A}, {"es_NI", 0x4C0A}, {"es_PR", 0x500A}, {"es_US", 0x540A},
    {"it", 0x0410},    {"it_IT", 0x0410}, {"it_CH", 0x0810}, {"da", 0x0406},    {"da_DK", 0x0406}, {"nb", 0x0414},
    {"nb_NO", 0x0414}, {"no_NO", 0x0414}, {"nn", 0x0814},    {"nn_NO", 0x0814}, {"sv", 0x041D},    {"sv_SE", 0x041D},
    {"sv_FI", 0x081D}, {"fi", 0x040B},    {"fi_FI", 0x040B}, {"ja", 0x0411},    {"ja_JP", 0x0411}, {"ko", 0x0412},
    {"ko_KR", 0x0412}, {"zh_TW", 0x0404}, {"zh_HK", 0x0C04}, {"zh_MO", 0x1404}, {"zh", 0x0804},    {"zh_CN", 0x0804},
    {"zh_SG", 0x1004}, {"pt", 0x0816},    {"pt_PT", 0x0816}, {"pt_BR", 0x0416}, {"ru", 0x0419},    {"ru_RU", 0x0419},
    {"pl", 0x0415},    {"pl_PL", 0x0415}, {"cs", 0x0405},    {"cs_CZ", 0x0405}, {"hu", 0x040E},    {"hu_HU", 0x040E},
    {"tr", 0x041F},    {"tr_TR", 0x041F}, {"el", 0x0408},    {"el_GR", 0x0408},
};

// The test for empty text is needed because all_of is true for an empty range.
bool is_language_code(std::string_view text) {
    return !text.empty() && std::ranges::all_of(text, [](char c) { return is_letter(c) || is_digit(c); });
}

// A file directly under the root gives an empty string, so that adding "/res" to it still makes
// "/res".
std::string directory_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The result is dropped on purpose: a failure to write the event must not change which language is
// chosen.
void report_event(const std::string& text) {
    (void)platform::append_event({kEventSource, EventType::kWarning, kLanguageEventCategory, kEventMessageId,
                                  platform::current_user_id(), text});
}

}  // namespace

// Encoding and modifier are cut off first: "de_CH.UTF-8" becomes "de_CH" and gives 0x0807. The
// rest must match a name exactly, case included. There is no step back from an unlisted territory
// to its language, so "de_XX" gives 0 and not the number of "de".
uint32_t wrt_locale_id(std::string_view locale) {
    locale = locale.substr(0, locale.find_first_of(".@"));
    if (locale == "C" || locale == "POSIX") return kUsEnglish;
    const auto found = std::ranges::find(kLocaleNames, locale, &LocaleName::name);
    return found == std::end(kLocaleNames) ? 0 : found->id;
}

// The first variable that is set and not empty decides, even when its locale is unknown: with
// LC_ALL=xx_YY the result is 0, and LANG is not looked at.
uint32_t wrt_user_language() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = platform::get_variable(variable);
        if (value && *value) return wrt_locale_id(value);
    }
    return kUsEnglish;
}

// The view points into the static table, so it stays valid for callers to keep.
std::string_view wrt_known_language_code(uint32_t locale_id) {
    for (const LanguageCode& language : kLanguageCodes) {
        if (std::ranges::find(language.locales, locale_id) != language.locales.end()) return language.code;
    }
    return {};
}

// The 0 of an unknown locale name is in no row, so it ends in English here like any unlisted
// number.
std::string wrt_language_code(uint32_t locale_id, bool debug) {
    const std::string_view code = wrt_known_language_code(locale_id);
    if (!code.empty()) return std::string(code);
    if (debug) report_event("Unknown language code, defaulting to English");
    return std::string(kEnglish);
}

void LanguageSelection::set_resource_dir(std::string_view directory) {
    if (directory.empty()) return;
    resource_dir_ = directory;
    if (!resource_dir_.ends_with('/')) resource_dir_ += '/';
}

// A value that is missing from the registry leaves the present setting as it was; it does not
// reset it.
void LanguageSelection::read_registry() {
    if (const std::optional<uint64_t> debug = reg_get_number("", "", "DebugWRT", kRegUserFirst)) debug_ = *debug != 0;
    if (std::optional<std::string> language = reg_query_value("", "", "Language", kRegUserFirst)) {
        // The code becomes part of a file's name: anything but letters and digits could lead elsewhere. An empty
        // one leaves the choice to the locale.
        const bool usable = language->empty() || is_language_code(*language);
        language_override_ = usable ? std::move(*language) : std::string(kEnglish);
    }
}

void LanguageSelection::report(const std::string& text) const {
    if (debug_) report_event(text);
}

// Goes through the checks from cheapest to dearest and returns an empty path at the first that
// fails. For the prefix "res", the module "TVN", the code "30" and the extension "so", the file is
// "resTVN30.so".
std::string LanguageSelection::language_resource_path(std::string_view prefix, std::string_view module,
                                                      std::string_view extension) {
    read_registry();
    // The override is emptied as it is used, so it serves one request and does not leak into the
    // next.
    const std::string code = !language_override_.empty() ? std::exchange(language_override_, {})
                                                         : wrt_language_code(wrt_user_language(), debug_);
    const std::string file = std::string(prefix).append(module).append(code).append(".").append(extension);
    // Without a directory set by the caller, "res" beside the program is taken and remembered for
    // later calls.
    if (resource_dir_.empty()) set_resource_dir(directory_of(platform::program_path()) + "/res");
    const std::string path = resource_dir_ + file;

    // English texts are built into the program, so no library is looked for and nothing is
    // reported. The extension is part of the test: an English help file ends in "20.chm", passes,
    // and is looked up like that of any other language.
    if (file.find(std::string(kEnglish) + "." + std::string(kLibraryExtension)) != std::string::npos) return {};
    if (!platform::check_access(path, platform::kMayRead)) {
        report(formatted("Language DLL %s not found in directory %s, taking default (English) language", file.c_str(),
                         resource_dir_.c_str()));
        return {};
    }
    // The versions must be equal as text. Resources are found by number, so a library of another
    // version could supply the wrong texts or dialogs.
    if (wrt_get_version_string(path, "ResourceVersion") == resource_version_) return path;
    report(formatted("Language DLL %s has wrong version, taking default (English) language", path.c_str()));
    return {};
}

const platform::Library* LanguageSelection::load_resource_dll(std::string_view module, std::string_view language) {
    if (!language.empty() && language.find(kEnglish) == std::string_view::npos) {
        language_override_ = is_language_code(language) ? std::string(language) : std::string(kEnglish);
    }
    const std::string path = resource_dll_path(module);
    if (!path.empty()) {
        // The old library is let go before the new one is loaded. When the path is empty, this is
        // skipped and the library of an earlier call stays in place.
        free_resource_dll();
        resource_dll_ = platform::Library::load(path);
    }
    // The pointer leads to the member itself, so a later load or release also changes what earlier
    // callers see through it.
    return resource_dll();
}

void LanguageSelection::free_resource_dll() {
    if (resource_dll_) resource_dll_.close();
    // Assigning an empty library makes resource_dll() give null from here on.
    resource_dll_ = {};
}

LanguageSelection& wrt_state() {
    // Built at first use, so initializers of static objects in other files can call it too.
    static LanguageSelection state;
    return state;
}

}  // namespace tarv
