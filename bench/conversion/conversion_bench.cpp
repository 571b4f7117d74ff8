// UTF-8 to and from the internal encoding, beside iconv between UTF-8 and UTF-16; and the Unicode order of ASCII
// text, beside ICU on text that is UTF-16 already.

#include <benchmark/benchmark.h>
#include <iconv.h>
#include <unicode/ucol.h>

#include <string>

#include "text/cirvant.h"
#include "text/collation.h"
#include "text/conversion.h"
#include "text/support/text_environment.h"

namespace tarv {
namespace {

constexpr size_t kTextSize = 16 * 1024;

// The samples differ in the bytes UTF-8 takes for a character: one for ASCII, two for Cyrillic
// letters, three for the Japanese ones, and a mixture in the Latin text.
constexpr std::pair<const char*, std::string_view> kSamples[] = {
    {"ascii", "Sales order 100234, line 10: 25 bicycle frames, delivered on 14 March. "},
    {"latin", "Größe und Menge für die Bestätigung; livré à côté de l'entrepôt. "},
    {"cyrillic", "Заказ на продажу 100234, строка 10: двадцать пять рам. "},
    {"japanese", "販売注文の明細を確認して、三月十四日に倉庫から出荷します。"},
};

enum class Direction { kFromUtf8, kToUtf8 };

// The environment is made on the first call and lasts until the process ends, so later calls cost
// next to nothing.
void use_unicode_environment() {
    static const test::TextEnvironment environment(test::Store::kUnicode);
}

// Whole samples are appended, so no character is cut in two and the text may run a little over:
// the 71-byte ASCII sample is repeated 231 times, for 16,401 bytes.
std::string text_of(std::string_view sample) {
    use_unicode_environment();
    std::string text;
    while (text.size() < kTextSize) text += sample;
    return text;
}

void by_cirvant(benchmark::State& state, std::string_view sample, Direction direction) {
    const std::string utf8 = text_of(sample);
    const std::string source = direction == Direction::kFromUtf8 ? utf8 : test::tss(utf8);
    const auto& conversion = direction == Direction::kFromUtf8 ? CirvantUtf8ToTss : CirvantTssToUtf8;
    std::string out(4 * utf8.size(), '\0');
    for (auto _ : state) {
        // Built anew for each call, so that nothing one conversion may leave in it reaches the
        // next.
        ConversionControl control{static_cast<int32_t>(source.size()), kNoLimit, static_cast<int32_t>(out.size())};
        if (conversion(source.data(), out.data(), &control) < 0) state.SkipWithError("conversion failed");
    }
    // Both directions count the UTF-8 bytes, whatever the source's own encoding, so the rates can
    // be compared with each other and with iconv's.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(utf8.size()));
}

void by_iconv(benchmark::State& state, std::string_view sample, Direction direction) {
    const std::string utf8 = text_of(sample);
    // This goes through the internal encoding, so it relies on text_of having set up the Unicode
    // environment just before.
    const std::u16string units = tss_to_utf16(test::tss(utf8)).text;
    const bool from_utf8 = direction == Direction::kFromUtf8;
    // The units are copied as they lie in memory, which matches the name UTF-16LE on a
    // little-endian machine.
    std::string source = from_utf8 ? utf8 : std::string(reinterpret_cast<const char*>(units.data()), 2 * units.size());
    const iconv_t converter = from_utf8 ? ::iconv_open("UTF-16LE", "UTF-8") : ::iconv_open("UTF-8", "UTF-16LE");
    std::string out(4 * utf8.size(), '\0');
    for (auto _ : state) {
        // iconv moves the pointers and lowers the counts as it goes, so all four must start afresh
        // in each iteration.
        char* next_in = source.data();
        char* next_out = out.data();
        size_t left = source.size();
        size_t room = out.size();
        // Zero is the only full success: an error gives the largest size_t, and a positive result
        // counts characters that were converted irreversibly.
        if (::iconv(converter, &next_in, &left, &next_out, &room) != 0) state.SkipWithError("conversion failed");
    }
    ::iconv_close(converter);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(utf8.size()));
}

// The strings agree up to the colour. By bytes "Red" comes before "blue", because capitals have
// lower codes, but in Unicode order "blue" comes first, so comparing bytes would give the wrong
// answer.
void collate_by_tarv(benchmark::State& state) {
    use_unicode_environment();
    for (auto _ : state)
        benchmark::DoNotOptimize(TSSmbs_collate("Bicycle frame 28 Red    ", "Bicycle frame 28 blue   "));
}

void collate_by_icu(benchmark::State& state) {
    UErrorCode status = U_ZERO_ERROR;
    // Opened once outside the loop, so that only the comparison is timed, and closed by the
    // pointer's destructor.
    const icu::LocalUCollatorPointer collator(ucol_open("root", &status));
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            ucol_strcoll(collator.getAlias(), u"Bicycle frame 28 Red    ", 24, u"Bicycle frame 28 blue   ", 24));
    }
}

// The initializer runs before main and is there for its side effect. Four samples, two directions
// and two converters give 16 benchmarks, such as "from_utf8_ascii/tarv", and the collations add
// two.
const bool registered = [] {
    for (const auto& [name, sample] : kSamples) {
        for (const Direction direction : {Direction::kFromUtf8, Direction::kToUtf8}) {
            const std::string label =
                (direction == Direction::kFromUtf8 ? "from_utf8_" : "to_utf8_") + std::string(name);
            benchmark::RegisterBenchmark((label + "/tarv").c_str(), by_cirvant, sample, direction);
            benchmark::RegisterBenchmark((label + "/iconv").c_str(), by_iconv, sample, direction);
        }
    }
    benchmark::RegisterBenchmark("collate_ascii/tarv", collate_by_tarv);
    benchmark::RegisterBenchmark("collate_ascii/icu", collate_by_icu);
    return true;
}();

}  // namespace
}  // namespace tarv
