/*
 * Answers questions about the current locale, the locale table and the character sets of the
 * conversion library. Single facts are returned as text, through text_of when a program asks by
 * number. A listing is built as an XML tree in the calling process's context, and the program
 * receives the id of its root element. Nothing here changes the locale or the tables it reads.
 */
#include "builtins/multibyte/locale_builtins.h"

#include "builtins/xml/process_contexts.h"
#include "text/locale.h"
#include "text/locale_table.h"
#include "text/native.h"
#include "text/store_mode.h"
#include "xml/accessors.h"
#include "xml/tree.h"

namespace tarv::builtins {
namespace {

// These numbers are what programs pass to mb.locale.info, counted on from 1, so a new item belongs
// at the end: one put in the middle would shift the meaning of those after it.
enum class LocaleItem {
    kName = 1,
    kNlsName,
    kCharacterSet,
    kInternalFactor,
    kExternalFactor,
    kStoreMode,
    kStoreNumber,
    kStoreCharacterSet,
};

// Items 1 to 5 come from the current locale's record and 6 to 8 from the store's settings; numbers
// are written out in decimal.
std::string text_of(LocaleItem item) {
    const tss_locale& locale = current_locale();
    const StoreMode store_mode = TSSmbstore_mode_cached();
    switch (item) {
        case LocaleItem::kName: return locale.name;
        case LocaleItem::kNlsName: return locale.nls_locale;
        case LocaleItem::kCharacterSet: return locale.character_set;
        case LocaleItem::kInternalFactor: return std::to_string(locale.internal_factor);
        case LocaleItem::kExternalFactor: return std::to_string(locale.database_factor);
        case LocaleItem::kStoreMode: return std::to_string(static_cast<int>(store_mode));
        case LocaleItem::kStoreNumber: return std::to_string(TSSutft_n());
        case LocaleItem::kStoreCharacterSet: return std::string(TSSstore_charset());
    }
    // Reached when the number matches no item, such as 0 or 9, which makes the answer an empty
    // text and not an error.
    return {};
}

BuiltinResult locale_name(BuiltinCall& call) {
    return call.return_string(current_locale().name);
}

BuiltinResult locale_info(BuiltinCall& call) {
    // The enumeration has a fixed underlying type, so any long may be held in it; numbers without
    // a name are dealt with at the end of text_of.
    return call.return_string(text_of(LocaleItem{call.long_arg(0)}));
}

// Adds one element under the parent, with the locale's facts as attributes. Both ways of
// enumerating use it, so their entries look the same.
void mb_locale_enumerate(const tss_locale& locale, xml_node* parent, xml_context& context) {
    xml_node* const element = xmlNewElement("locale", parent, context);
    xmlSetAttribute(element, "name", locale.name);
    xmlSetAttribute(element, "nlsname", locale.nls_locale);
    xmlSetAttribute(element, "tssname", locale.character_set);
    xmlSetAttribute(element, "tss_characterset_id", std::to_string(locale.converter));
    xmlSetAttribute(element, "internal_factor", std::to_string(locale.internal_factor));
    xmlSetAttribute(element, "external_factor", std::to_string(locale.database_factor));
}

BuiltinResult enumerate_locales(BuiltinCall& call) {
    const std::string name = call.stripped_arg(0);
    xml_context& context = current_xml_context(call.process());
    xml_node* const list = xmlNewElement("enumeration", nullptr, context);
    // Without a root there is nothing to hang locales on, and 0 tells the program so.
    if (!list) return call.return_long(0);

    xmlSetAttribute(list, "type", "locales");
    // The name has been stripped, so an argument of nothing but blanks should be thought of as
    // empty here, and it lists every locale.
    if (name.empty()) {
        TSSlocale_foreach([&](const tss_locale& locale) { mb_locale_enumerate(locale, list, context); });
    } else {
        xmlSetAttribute(list, "name", name);
        // An unknown name is no failure: the list is still returned, with the name as attribute
        // but no locale inside.
        if (const tss_locale* const locale = TSSfind_locale(name)) mb_locale_enumerate(*locale, list, context);
    }
    return call.return_long(xmlNodeHashId(list));
}

BuiltinResult converter_count(BuiltinCall& call) {
    return call.return_long(TSSnum_converters());
}

BuiltinResult converter_info(BuiltinCall& call) {
    const std::optional<ConverterInfo> info = TSSget_converter_info(call.long_arg(0));
    // A number without a converter returns before the output variables are written, so they keep
    // their values.
    if (!info) return call.return_long(-1);
    call.put_string(1, info->name);
    call.put_string(2, info->description);
    // The fourth argument carries no information but is still set, always to 0.
    call.put_long(3, 0);
    return call.return_long(0);
}

constexpr builtin_entry kLocaleBuiltins[] = {
    {"mb.localename$", locale_name, "string ()", "The name of the current locale."},
    {"mb.locale.info", locale_info, "string (long item)",
     "A fact of the current locale as text: 1 its name, 2 its NLS name, 3 its TSS name, 4 and 5 its internal and "
     "external factors, 6 the store mode, 7 and 8 the number and character set of the store file; empty for any other "
     "item."},
    {"mb.locale.enumerate", enumerate_locales, "long (const string name())",
     "Makes an XML element that lists the locales of the name (all for an empty name); its id, 0 when it was not "
     "made."},
    {"mb.nsets", converter_count, "long ()", "The number of character sets that the conversion library knows."},
    {"mb.set.info", converter_info,
     "[long] (long converter, ref string name(), ref string description(), ref long unused)",
     "mb.set.info(converter, name, description, unused) puts the character set's name and description into the "
     "variables; 0, or -1 for a number out of range."},
};

}  // namespace

BuiltinFamily locale_builtins() {
    return {"locales", kLocaleBuiltins};
}

}  // namespace tarv::builtins
