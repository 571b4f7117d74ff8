/*
 * Drives PrintSettings through a SettingsStore, which reads and writes under the program's
 * registry key. A test plants raw values with put, calls a load method, and checks the fields that
 * come out; several then save and compare the text that the store holds. The fixture puts the
 * store on the user hive and fixes the locale's character set before each test body, so expected
 * texts and numbers rest on those two choices. Values put in the machine hive or under a device's
 * subkey show the order in which places are searched.
 */
#include "print/settings_tables.h"

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "support/environment.h"

namespace tarv::print {
namespace {

using platform::Hive;

constexpr uint8_t kLocale = 238;  // a character set that is not the default record's 0

class Tables : public testing::Test {
protected:
    Tables() {
        store_.SetSettingsHive(SettingsHive::kUser);
        settings_.set_locale_charset(kLocale);
    }
    // Writes straight to the registry, past the store, so that a test can fill the machine hive
    // while the store is set to the user's, and can plant malformed text or a value of the wrong
    // type. A failed assertion here leaves only this function; the test that called it goes on.
    static void put(Hive hive, std::string_view key, std::string_view name, platform::RegistryData data) {
        ASSERT_TRUE(platform::update_registry(hive, [&](platform::RegistryTree& tree) {
            tree.set(std::string(kApplicationKey) + "\\" + std::string(key), name, data);
            return platform::Status();
        }));
    }

    // The order of these three members matters: settings_ is built from store_, and the
    // environment is set up before both and torn down after them.
    test::Environment environment_;
    // The callback answers true, and writes go through. The last test builds a store whose
    // callback answers false, and there a write is refused.
    SettingsStore store_{[] { return true; }};
    PrintSettings settings_{store_};
};

// Starts from an empty registry. Fonts without a stored text are written out with their defaults,
// while a missing spacing stays missing and so reads back as an empty string.
TEST_F(Tables, TheFirstReloadWritesEveryDefaultFontAndNoSpacing) {
    settings_.reload_fonts();
    EXPECT_EQ(store_.GetSettingString("Fonts", "Font00"),
              "Courier New, height=-288 width=144 weight=400 italic=0, precision=0 clip=0 quality=0 "
              "pitchandfamily=1, charset=-1");
    EXPECT_EQ(store_.GetSettingString("Fonts", "Font24"),
              "Courier New, height=-240 width=120 weight=400 italic=0, precision=0 clip=0 quality=0 "
              "pitchandfamily=0, charset=-1");
    EXPECT_EQ(store_.GetSettingString("Fonts", "Spacing01"), "");
    for (int n = 0; n < kFontCount; ++n) EXPECT_TRUE(settings_.IsFontDefault(n)) << n;
    // The stored text says charset=-1 but the font in memory has 238: -1 stands for the locale's
    // character set and is resolved on loading.
    EXPECT_EQ(settings_.font(0).charset, kLocale);
}

TEST_F(Tables, BothBarcodeSwitchesStandInTheStoreOnlyAnOffOneStaysOff) {
    settings_.load_barcode_switches();
    EXPECT_TRUE(settings_.barcodes_enabled(false));
    EXPECT_TRUE(settings_.barcodes_enabled(true));
    // The fallback 7 is neither on nor off, so a result of 1 proves that the load wrote the value
    // and that the fallback was not used.
    EXPECT_EQ(store_.GetSettingInt("Settings", "Barcode", 7), 1u);
    EXPECT_EQ(store_.GetSettingInt("Settings", "2D-Barcode", 7), 1u);
    // Turns off one switch in the store and loads again. The load must respect the stored 0 and
    // not write the default 1 over it, which the last line of the test checks.
    ASSERT_TRUE(store_.WriteSettingInt("Settings", "2D-Barcode", 0));
    settings_.load_barcode_switches();
    EXPECT_TRUE(settings_.barcodes_enabled(false));
    EXPECT_FALSE(settings_.barcodes_enabled(true));
    EXPECT_EQ(store_.GetSettingInt("Settings", "2D-Barcode", 7), 0u);
}

TEST_F(Tables, AFontTextGivesTheFieldsItHoldsAndTheDefaultsOfTheRest) {
    struct Case {
        std::string_view text;
        std::string face;
        int32_t height, width;
        int charset;
    };
    // Font 5 defaults to Courier New, -240 by 120. A field that is missing or unreadable, such as
    // width=x, keeps its default without spoiling the fields before it; ",,,," has an empty face
    // and so keeps the default face too. The long name is cut after 31 units, which ends it at
    // "than the".
    const Case cases[] = {
        {"Arial, height=-200", "Arial", -200, 120, kLocale},
        {"Arial, height=-200 width=90 weight=700 italic=1, precision=3, charset=0", "Arial", -200, 90, 0},
        {"Arial, height=-200 width=x", "Arial", -200, 120, kLocale},
        {"Arial, height=1, precision=1, charset=-1", "Arial", 1, 120, kLocale},
        {",,,,", "Courier New", -240, 120, kLocale},
        {"A face name far longer than the record's thirty-one units", "A face name far longer than the", -240, 120,
         kLocale},
    };
    for (const Case& c : cases) {
        put(Hive::kUser, "Fonts", "Font05", std::string(c.text));
        EXPECT_TRUE(settings_.LoadFontSetting(5));
        const LogFont& font = settings_.font(5);
        EXPECT_EQ(to_utf8(font.face), c.face) << c.text;
        EXPECT_EQ(font.height, c.height) << c.text;
        EXPECT_EQ(font.width, c.width) << c.text;
        EXPECT_EQ(font.charset, c.charset) << c.text;
    }
    // Saving compares the font's character set with the locale's. With 0 against 238 the number
    // itself is written; once the locale's is 0 as well, the same font is written as -1.
    settings_.font(5).charset = 0;
    EXPECT_TRUE(settings_.SaveFontSetting(5));
    EXPECT_NE(store_.GetSettingString("Fonts", "Font05").find("charset=0"), std::string::npos);
    settings_.set_locale_charset(0);
    EXPECT_TRUE(settings_.SaveFontSetting(5));
    EXPECT_NE(store_.GetSettingString("Fonts", "Font05").find("charset=-1"), std::string::npos);
}

TEST_F(Tables, TheDevicesKeyFallsBackToTheGeneralOneValueByValue) {
    put(Hive::kMachine, "Fonts", "Font03", std::string("Arial, height=-300"));
    put(Hive::kMachine, "Fonts", "Spacing03", std::string("charwidth=100 lineheight=200"));
    // This value holds only charwidth. It hides the general Spacing03 as a whole: the result is
    // 110 with the default 240, not 110 with the general key's 200.
    put(Hive::kMachine, "Fonts\\laser", "Spacing03", std::string("charwidth=110"));
    // Font 0 does not take its spacing from the store: the load below returns true, yet the result
    // is 144 by 288, the size of the default font 0, and not 1 by 1.
    put(Hive::kMachine, "Fonts", "Spacing00", std::string("charwidth=1 lineheight=1"));
    settings_.set_device_name(u"laser");
    settings_.LoadFontSetting(3);
    settings_.LoadSpacingSetting(3);
    EXPECT_EQ(settings_.font(3).face, u"Arial");
    EXPECT_EQ(settings_.spacing(3), (Spacing{110, 240}));        // the missing field keeps the default
    EXPECT_FALSE(settings_.LoadFontSetting(3, "Fonts\\laser"));  // a given key has no fall-back
    EXPECT_TRUE(settings_.LoadSpacingSetting(0));
    EXPECT_EQ(settings_.spacing(0), (Spacing{144, 288}));
}

TEST_F(Tables, TheLegacyMarginCentresTheLinesOnThePrintableHeight) {
    // The results fit 240 + (16328 - 66 × 240) / 2 = 240 + 244 = 484. A line count of 0 gives the
    // same as 66. Eighty lines would need 19200, more than the height, so nothing is left to share
    // out and 240 remains.
    EXPECT_EQ(LegacyTopMargin(66, 16328), 484);
    EXPECT_EQ(LegacyTopMargin(0, 16328), 484);
    EXPECT_EQ(LegacyTopMargin(80, 16328), 240);

    struct Case {
        std::string_view text;
        Position position;
    };
    // The flag in a Position tells whether the legacy margin is in use. Blank text means a margin
    // of 0, a negative number is kept as it is, and text that cannot be read falls back to the
    // legacy margin, computed from the 66 lines and the height passed to the load.
    const Case cases[] = {
        {"TopMargin=Legacy", {484, true}}, {"TopMargin=300", {300, false}}, {"   ", {0, false}},
        {"TopMargin=-20", {-20, false}},   {"junk", {484, true}},
    };
    for (const Case& c : cases) {
        put(Hive::kUser, "Position", "Vertical", std::string(c.text));
        EXPECT_TRUE(settings_.LoadPositionSetting(66, 16328));
        EXPECT_EQ(settings_.position(), c.position) << c.text;
    }
    // With the flag set, the word Legacy is saved and the number beside it is ignored. After a
    // reset the flag is clear, so the number 0 is written.
    settings_.position() = {0, true};
    EXPECT_TRUE(settings_.SavePositionSetting());
    EXPECT_EQ(store_.GetSettingString("Position", "Vertical"), "TopMargin=Legacy");
    settings_.ResetPosition();
    EXPECT_TRUE(settings_.SavePositionSetting());
    EXPECT_EQ(store_.GetSettingString("Position", "Vertical"), "TopMargin=0");
}

TEST_F(Tables, ADevicesValueDecidesWhereItIsSet) {
    settings_.set_device_name(u"laser");
    put(Hive::kUser, "Settings", "AllowReordering", uint32_t{1});
    // The general key keeps its 1 throughout, so both outcomes come from the device's value: 2
    // makes the load return true and clears device_reordering, 0 does the reverse.
    put(Hive::kUser, "Settings\\laser", "AllowReordering", uint32_t{2});
    EXPECT_TRUE(settings_.LoadReorderingSetting());
    EXPECT_FALSE(settings_.device_reordering());
    put(Hive::kUser, "Settings\\laser", "AllowReordering", uint32_t{0});
    EXPECT_FALSE(settings_.LoadReorderingSetting());
    EXPECT_TRUE(settings_.device_reordering());

    // A stored 0xFFFFFFFF for bin 1 comes out as kSourceUpper. Bin 2 has a number in both keys,
    // and the device's 7 wins over the general 260.
    put(Hive::kUser, "Bins", "Bin1", uint32_t{0xFFFFFFFF});
    put(Hive::kUser, "Bins", "Bin2", uint32_t{260});
    put(Hive::kUser, "Bins\\laser", "Bin2", uint32_t{7});
    settings_.load_bins();
    EXPECT_EQ(settings_.bin_source(1), kSourceUpper);
    EXPECT_EQ(settings_.bin_source(2), 7);
    EXPECT_FALSE(settings_.IsBinDefault(2));

    // Without a stored form the caller's own, 9, is returned. The value put next counts at once,
    // with no load call in between.
    EXPECT_EQ(settings_.EffectivePaperForm(9), 9);
    put(Hive::kUser, "Fonts\\laser", "Form", uint32_t{1});
    EXPECT_EQ(settings_.EffectivePaperForm(9), 1);
}

TEST_F(Tables, EveryStoredNumberOfTheBarcodeTextSwitchDecides) {
    EXPECT_EQ(settings_.show_barcode_text(u"EAN-13"), std::nullopt);  // the barcode's own flag
    struct Case {
        platform::RegistryData stored;
        std::optional<bool> shown;
    };
    // A nonzero number means true, even 0xFFFFFFFF. A string is not a number, so "1" counts as not
    // set and gives no answer, as an absent value does.
    const Case cases[] = {
        {uint32_t{0}, false}, {uint32_t{1}, true}, {uint32_t{0xFFFFFFFF}, true}, {std::string("1"), std::nullopt}};
    for (const Case& c : cases) {
        put(Hive::kUser, "BarcodeText", "ShowBarcodeText", c.stored);
        EXPECT_EQ(settings_.show_barcode_text(u"EAN-13"), c.shown);
    }
}

TEST_F(Tables, TheDefaultPrinterSwitchIsWrittenOnlyWhenItChanges) {
    settings_.load_auto_default_printer();
    EXPECT_FALSE(settings_.auto_default_printer());
    // False is already in force, so this succeeds without writing, and the value is still absent
    // from the store afterwards.
    EXPECT_TRUE(settings_.SetAutoDefaultPrinter(false));
    EXPECT_FALSE(store_.IsSettingSet("Settings", "AutoDefaultPrinter"));
    EXPECT_TRUE(settings_.SetAutoDefaultPrinter(true));
    EXPECT_TRUE(settings_.GetAutoDefaultPrinter());

    // This store works on the machine hive, so it does not see the true that was just saved for
    // the user. A false from GetAutoDefaultPrinter at the end therefore shows that the refused
    // write left nothing behind.
    SettingsStore visitor([] { return false; });
    visitor.SetSettingsHive(SettingsHive::kMachine);
    PrintSettings shared(visitor);
    EXPECT_FALSE(shared.SetAutoDefaultPrinter(true));
    EXPECT_TRUE(shared.auto_default_printer()) << "a refused write still changes the switch in force";
    EXPECT_FALSE(shared.GetAutoDefaultPrinter()) << "nothing was stored";
}

}  // namespace
}  // namespace tarv::print
