// The printer application's rules that need no server: the settings record fields it
// reads and sets, and how a job's vendor values are checked.
#include <gtest/gtest.h>

#include <cstddef>

#include "../../apps/printer_app/offer.h"
#include "../../apps/printer_app/plugin_host.h"
#include "model/records.h"

namespace quendra::printer_app {
namespace {

using plugin::DriverSettings;

// SettingsRecord reaches the fields through fixed byte offsets, so a member moved in
// DriverSettings would make it read the wrong bytes without a compile error. This test ties the
// two layouts together.
TEST(SettingsRecordTest, FieldsSitWhereTheDriverKeepsThem) {
    EXPECT_EQ(SettingsRecord::kRollWidthIndex, offsetof(DriverSettings, RollWidthIndex));
    EXPECT_EQ(SettingsRecord::kProfileName, offsetof(DriverSettings, ProfileName));
    // intent lies inside the nested GMA record, so its offset is that of Gma plus its own within
    // GmaRecord.
    EXPECT_EQ(SettingsRecord::kIntent, offsetof(DriverSettings, Gma) + offsetof(colour::GmaRecord, intent));
    EXPECT_EQ(SettingsRecord::kDitherType, offsetof(DriverSettings, DitherType));
    EXPECT_EQ(SettingsRecord::kXResolution, offsetof(DriverSettings, XResolution));
    EXPECT_EQ(SettingsRecord::kYResolution, offsetof(DriverSettings, YResolution));
    EXPECT_EQ(SettingsRecord::kInkSet, offsetof(DriverSettings, InkSet));
    EXPECT_EQ(SettingsRecord::kDotMode, offsetof(DriverSettings, DotMode));
    EXPECT_EQ(SettingsRecord::kPasses, offsetof(DriverSettings, Passes));
}

TEST(SettingsRecordTest, ReadsAndWritesLittleEndianFields) {
    DriverSettings s{};
    s.Passes = -7;
    // Four different bytes, so a wrong byte order gives another number. The -7 above checks that
    // the sign is kept.
    s.DitherType = 0x01020304;
    s.ProfileName.assign("Quendra_CMYK_Normal");
    SettingsRecord r;
    std::memcpy(r.data(), &s, sizeof s);
    EXPECT_EQ(r.get(SettingsRecord::kPasses), -7);
    EXPECT_EQ(r.get(SettingsRecord::kDitherType), 0x01020304);
    EXPECT_EQ(r.profileName(), "Quendra_CMYK_Normal");
    // The record is copied back after this to show that one set reaches the struct's InkSet and
    // leaves Passes as it was.
    r.set(SettingsRecord::kInkSet, 3);
    std::memcpy(&s, r.data(), sizeof s);
    EXPECT_EQ(s.InkSet, 3);
    EXPECT_EQ(s.Passes, -7);
}

TEST(VendorValuesTest, AJobValueIsTakenOnlyWhenOffered) {
    const VendorDefaults defaults{"Quendra_CMYK_Normal", "photo", "bayer", "cmyk-lclm"};
    const std::vector<std::string> profiles{"Quendra_CMYK_Draft", "Quendra_CMYK_Normal", "none"};

    // All four values differ from the defaults, so each result must come from the job: "logo"
    // becomes 5, "clustered-dot" 3 and "cmyk-orgr" 1.
    const JobChoices asked = chooseVendorValues({"Quendra_CMYK_Draft", "logo", "clustered-dot", "cmyk-orgr"},
                                                defaults, profiles);
    EXPECT_EQ(asked.profile, "Quendra_CMYK_Draft");
    EXPECT_EQ(asked.intent, 5);
    EXPECT_EQ(asked.ditherType, 3);
    EXPECT_EQ(asked.inkSet, 1);
    EXPECT_TRUE(asked.notes.empty());

    // Nothing asked: the printer's defaults.
    const JobChoices none = chooseVendorValues({}, defaults, profiles);
    EXPECT_EQ(none.profile, "Quendra_CMYK_Normal");
    EXPECT_EQ(none.intent, 3);
    EXPECT_EQ(none.ditherType, 1);
    EXPECT_EQ(none.inkSet, 2);

    // Values not offered (a profile that is not there, a keyword in the wrong case, an
    // ink set the dialogs do not offer): the defaults, each refusal noted.
    const JobChoices refused = chooseVendorValues({"../etc/passwd", "Photo", "bayer", "cmyk-orgrrb"}, defaults, profiles);
    EXPECT_EQ(refused.profile, "Quendra_CMYK_Normal");
    EXPECT_EQ(refused.intent, 3);
    EXPECT_EQ(refused.ditherType, 1);
    EXPECT_EQ(refused.inkSet, 2);
    // Three notes for four values, because "bayer" is offered and passes. A refusal replaces only
    // its own value and does not drop the rest of the job's choices.
    ASSERT_EQ(refused.notes.size(), 3u);
    EXPECT_EQ(refused.notes[0], "quendra-profile \"../etc/passwd\" is not supported, printed with \"Quendra_CMYK_Normal\"");
}

TEST(OfferTest, PrintQualityNamesThePrintModes) {
    // 3, 4 and 5 are the IPP print-quality values draft, normal and high. Another number gives no
    // mode, so the caller has to test the result before using it.
    EXPECT_EQ(printModeForQuality(3)->name, "DRAFT");
    EXPECT_EQ(printModeForQuality(3)->xDpi, 150);
    EXPECT_EQ(printModeForQuality(4)->name, "NORMAL");
    EXPECT_EQ(printModeForQuality(5)->name, "HIRES");
    EXPECT_EQ(printModeForQuality(5)->yDpi, 300);
    EXPECT_FALSE(printModeForQuality(6));
}

TEST(OfferTest, RollsAndNames) {
    EXPECT_EQ(rollForWidth(1045).media, "roll_42-inch_1045x1000mm");
    // 1500 is no roll width and is taken as the 1502 mm roll, while a width of 0 falls to the
    // 24-inch roll.
    EXPECT_EQ(rollForWidth(1500).media, "roll_60-inch_1502x1000mm");
    EXPECT_EQ(rollForWidth(0).media, "roll_24-inch_588x1000mm");
    // Spaces and slashes become underscores and a dot inside the name stays, but a leading dot is
    // replaced so that the file is not hidden. An empty name gets a fixed one, and long names are
    // cut to 64 characters.
    EXPECT_EQ(fileSafeName("photo 1/2.jpg"), "photo_1_2.jpg");
    EXPECT_EQ(fileSafeName(".hidden"), "_hidden");
    EXPECT_EQ(fileSafeName(""), "untitled");
    EXPECT_EQ(fileSafeName(std::string(100, 'a')).size(), 64u);
}

}  // namespace
}  // namespace quendra::printer_app
