/*
 * Implements the built-ins that query and switch the data language and that read or build
 * multi-language values. The table at the end binds each built-in's name to a function. Those that
 * work on one language are wrapped by in_language, which turns a language code, or its absence,
 * into an index before the function runs. An unusable code is fatal there, whereas
 * _ml_set_data_language merely returns 1.
 */
#include "builtins/languages/language_builtins.h"

#include "builtins/xml/process_contexts.h"
#include "env/texts/data_languages.h"
#include "util/multi_language.h"
#include "vm/fatal.h"
#include "vm/values/multi_language.h"
#include "vm/values/one_language.h"
#include "xml/accessors.h"
#include "xml/tree.h"

namespace tarv::builtins {
namespace {

/// -1 when it is not available.
int32_t index_of_language(std::string_view code) {
    // Longer codes are refused outright and shorter ones padded to full length before the lookup.
    // The undetermined language's code is refused in any letter case, so it can be neither
    // selected nor named as an argument.
    if (!data_languages_active() || code.size() > kLanguageCodeLength) return -1;
    const std::string whole_code = padded(code, kLanguageCodeLength);
    return equal_ignoring_case(whole_code, kUndeterminedLanguageCode) ? -1 : al_lang_index(whole_code);
}

/// The language that an argument names, or the current one when it is absent. -1 after a fatal error.
int32_t ml_language_argument(BuiltinCall& call, int index) {
    // An argument that is present but blank is not treated as absent: it goes through the lookup
    // like any other code.
    if (!call.has_arg(index)) return current_data_language();
    const std::string code = call.stripped_arg(index);
    const int32_t language = index_of_language(code);
    if (language < 0) {
        mir_fatal("%s: language '%s' is not available%s", call.entry().name, code.c_str(),
                  data_languages_active() ? "" : ": not a multi-language environment");
    }
    // Still -1 after the fatal error, since mir_fatal comes back here; callers have to test for it
    // and give up.
    return language;
}

/// Makes a built-in of a function whose language is the argument `kIndex`.
template <BuiltinResult (*Function)(BuiltinCall&, int32_t language), int kIndex = 1>
BuiltinResult in_language(BuiltinCall& call) {
    const int32_t language = ml_language_argument(call, kIndex);
    return language < 0 ? BuiltinResult::kFailed : Function(call, language);
}

BuiltinResult get_language(BuiltinCall& call) {
    return call.return_string(data_languages_active() ? al_lang_code(current_data_language()) : "");
}

BuiltinResult set_language(BuiltinCall& call) {
    const int32_t language = index_of_language(call.stripped_arg(0));
    if (language < 0) return call.return_long(1);
    // The language is set in two places, the language library and the process, which have to stay
    // in step.
    al_set_current_lang(language);
    call.process().data_language = language;
    return call.return_long(0);
}

BuiltinResult list_languages(BuiltinCall& call) {
    if (!data_languages_active()) return call.return_long(-1);
    const bool wants_all = call.long_arg_or(1, 0) != 0;
    xml_context& context = current_xml_context(call.process());
    xml_node* const list = xmlNewElement("datalangs", nullptr, context);
    for (const DataLanguage& language : al_data_langs()) {
        // Languages with status '+' or '-' are listed only when the second argument is non-zero.
        const bool in_transit = language.status == '+' || language.status == '-';
        // If the list element could not be made, no children are added.
        if (!list || (in_transit && !wants_all)) continue;
        xmlSetAttribute(xmlNewDataElement("datalang", language.code, list, context), "status", {&language.status, 1});
    }
    call.put_long(0, xmlNodeHashId(list));
    return call.return_long(0);
}

BuiltinResult one_language(BuiltinCall& call, int32_t language) {
    return call.return_string(get_text_in_language(call.arg(0), language), call.is_multibyte_arg(0));
}

BuiltinResult language_of_text(BuiltinCall& call, int32_t language) {
    return call.return_string(mlsym_lang_name(call.arg(0), language));
}

// A value without a language block answers 0 before any indicator is looked at. The indicator is
// the byte right behind the slot's text: for a value of length 10 it is the one at index 10.
BuiltinResult is_marked(BuiltinCall& call, int32_t language) {
    const mir_symbol& value = call.arg(0);
    if (mlsym_block(value).empty()) return call.return_bool(false);
    const char indicator = mir_symbol_data_lang(value, language)[mir_symbol_length(value)];
    return call.return_bool(indicator & kMlvNeedsCheck);
}

BuiltinResult set_one_language(BuiltinCall& call, int32_t language) {
    mlsym_set_one_lang(call.arg(0), call.arg(1), language);
    return call.return_nothing();
}

/// One text for every language. It counts as written in the language named; with an empty name, in each of them.
BuiltinResult all_languages(BuiltinCall& call) {
    const std::string_view text = call.string_arg(0);
    // Without data languages the text comes back as an ordinary string, and the language argument
    // is not examined.
    if (!data_languages_active()) return call.return_string(text, call.is_multibyte_arg(0));
    const bool in_each = call.has_arg(1) && call.stripped_arg(1).empty();
    // When the text counts for each language, 0 only gets past the test below; the loop uses the
    // slot's own number instead. An absent argument means the current language.
    const int32_t language = in_each ? 0 : ml_language_argument(call, 1);
    if (language < 0) return BuiltinResult::kFailed;

    mir_symbol value;
    mir_return_mb_string(value, text);
    // Blank text is returned without a language block. The language has been checked by now, so an
    // unavailable one is fatal even for blank text.
    if (mlv_text_blank(text)) return call.return_shared(value);
    const std::span<char> slots = mlsym_fill_block(value);
    for (int slot = 0; slot < al_available_lang_count(); ++slot) {
        // With three languages and language 1 named, slots 0, 1 and 2 are all attributed to 1;
        // with an empty name they are attributed to 0, 1 and 2.
        mlv_set_slot_language(slots, slot, in_each ? slot : language, text.size());
    }
    return call.return_shared(value);
}

constexpr std::string_view kTextOfValue = "string (const string value(), [const string language()])";

// Each entry gives the name, the function, the prototype and a description. ml_all_langs is not
// wrapped by in_language because an empty language name has a meaning of its own there, which the
// wrapper would treat as a code to look up.
constexpr builtin_entry kLanguageBuiltins[] = {
    {"_ml_get_data_language", get_language, "string ()",
     "The code of the current data language, empty when there are none."},
    {"_ml_set_data_language", set_language, "[long] (const string language())",
     "Makes the language current for multi-language values; 0, or 1 when it cannot."},
    {"rdi.data.languages", list_languages, "[long] (ref long node, [long all])",
     "Builds an XML node of the data languages (with all, of every language) into node; 0, or -1 without data "
     "languages."},
    {"ml_one_lang", in_language<one_language>, kTextOfValue,
     "The multi-language value's text in the language, by default the current one."},
    {"ml_lang_of", in_language<language_of_text>, kTextOfValue,
     "The five-character code of the language whose text the value's slot for the language holds."},
    {"ml_check_in_lang", in_language<is_marked>, "long (const string value(), [const string language()])",
     "1 when the value's slot for the language is marked as checked in, else 0."},
    {"ml_set_one_lang", in_language<set_one_language, 2>,
     "void (ref string destination(), const string source(), [const string language()])",
     "ml_set_one_lang(destination, source, [language]) sets the destination's text in the language only."},
    {"ml_all_langs", all_languages, kTextOfValue, "The value with all its languages, in the multi-language layout."},
};

}  // namespace

BuiltinFamily language_builtins() {
    return {"data languages", kLanguageBuiltins};
}

}  // namespace tarv::builtins
