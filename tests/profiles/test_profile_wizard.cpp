// The profile wizard driven by a scripted user: the required fields, the summary, the
// resolution choices and the entries remembered in profilewiz.ini.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "platform/ui/script.h"
#include "profiles/forms/profile_wizard_form.h"
#include "support/test_support.h"

namespace quendra::profiles {
namespace {

using platform::ui::parseActions;
using platform::ui::ScriptUi;

// The braces clear the record before four fields are filled, so the remaining ones, such as
// MediaType and Email, reach the form empty and exercise its defaults and its check for required
// fields.
charts::ProfileRequest startRequest(std::string_view resolution) {
    charts::ProfileRequest r{};
    r.Resolution.assign(resolution);
    r.InkType.assign("Dye");
    r.InkSet.assign("CMYK");
    r.PrinterType.assign("Quendra_Pro");
    return r;
}

// Five clicks lead from the first page to the last, where NextButton turns disabled. The trailing
// newline lets a caller append further actions directly.
constexpr std::string_view kToSubmit = "click NextButton\nclick NextButton\nclick NextButton\nclick NextButton\n"
                                       "click NextButton\n";

TEST(ProfileWizard, RequiredFieldsGateOKAndTheSummaryListsTheRecord) {
    test::TempDir dir;
    const auto ini = dir / "profilewiz.ini";
    charts::ProfileRequest r = startRequest("HIRES");
    {
        Tfprofilewizard form(r, ini);
        EXPECT_TRUE(form["RadioHiRes"].checked);
        EXPECT_EQ(form["InkTypeList"].text, "Dye");
        EXPECT_EQ(form["MediaTypeList"].text, "GLOSS");   // absent: the first entry
        // EditBusiness is set after the paging, so the last page is already showing when the name
        // arrives, and OK has to stay disabled with the e-mail still empty.
        ScriptUi ui(parseActions(std::string(kToSubmit) + "set EditBusiness text Acme\n"));
        ui.run(form);
        EXPECT_FALSE(form["NextButton"].enabled);
        EXPECT_FALSE(form["OKButton"].enabled);    // no e-mail: collected on the last page
        EXPECT_EQ(form["SummaryMemo"].items, std::vector<std::string>{"Not all the required fields have been completed."});
    }
    // Fields are set before the paging here, so OKButton is enabled by the time it is clicked. The
    // 60 characters of the ink brand overrun its 40-character field.
    ScriptUi ui(parseActions("set EditBusiness text Acme Signs\nset EditEmail text a@b.example\n"
                             "set PrinterModelList text Zeta Jet 9\nclick RadioDraft\n"
                             "set EditInkBrand text " + std::string(60, 'x') + "\n" + std::string(kToSubmit) +
                             "click OKButton"));
    ASSERT_TRUE(runProfileWizard(ui, r, ini));
    EXPECT_EQ(r.BusinessName.view(), "Acme Signs");
    EXPECT_EQ(r.Resolution.view(), "DRAFT");
    EXPECT_EQ(r.PrinterModel.view(), "Zeta Jet 9");
    EXPECT_EQ(r.InkBrand.view(), std::string(40, 'x'));   // cut to 40

    // Remembered: the details and the typed-in printer, listed in sorted order.
    Tfprofilewizard again(startRequest("CUSTOM"), ini);
    // This request carries no business name, so the text has to come from the ini written by the
    // accepted run.
    EXPECT_EQ(again["EditBusiness"].text, "Acme Signs");
    const auto& models = again["PrinterModelList"].items;
    EXPECT_TRUE(std::is_sorted(models.begin(), models.end()));
    EXPECT_NE(std::find(models.begin(), models.end(), "Zeta Jet 9"), models.end());
    // CUSTOM belongs to none of these three choices, so no button may be checked.
    for (const char* radio : {"RadioDraft", "RadioNormal", "RadioHiRes"}) EXPECT_FALSE(again[radio].checked) << radio;
}

// Texts shortened in a second run leave nothing of the first run's texts in the record
// (it travels verbatim in the measurement data and profile information files): the
// record is byte for byte a cleared record holding the new texts.
TEST(ProfileWizard, ShortenedTextsLeaveNoTailOfTheOldOnes) {
    test::TempDir dir;
    const auto ini = dir / "profilewiz.ini";
    charts::ProfileRequest r = startRequest("NORMAL");
    // These 18 controls match, in order, the 18 record fields listed for expected below. A field
    // added to one list has to be added to the other, or the byte comparison fails.
    const std::string fields[] = {"EditBusiness", "EditContact", "EditStreet", "EditCity", "EditCountry", "EditPhone",
                                  "EditFax", "EditEmail", "PrinterModelList", "EditPrinterType", "EditInkSet",
                                  "InkMakerList", "EditInkBrand", "EditInkCode", "MediaMakerList", "MediaDescList",
                                  "EditMediaBrand", "EditMediaCode"};
    auto typed = [&](std::string_view text) {
        std::string actions;
        for (const std::string& f : fields) actions += "set " + f + " text " + std::string(text) + "\n";
        return actions + std::string(kToSubmit) + "click OKButton";
    };
    ScriptUi first(parseActions(typed("A long text that fills the whole field of forty")));
    ASSERT_TRUE(runProfileWizard(first, r, ini));
    // The typed text has 47 characters; a stored length of 40 proves the field was full before the
    // second run writes the 5 characters of Short over it.
    ASSERT_EQ(r.Contact.size(), 40u);
    ScriptUi second(parseActions(typed("Short")));
    ASSERT_TRUE(runProfileWizard(second, r, ini));

    charts::ProfileRequest expected{};   // all zeros
    for (charts::RequestField* f :
         {&expected.BusinessName, &expected.Contact, &expected.StreetAddress, &expected.CityState,
          &expected.CountryZip, &expected.Phone, &expected.Fax, &expected.Email, &expected.PrinterModel,
          &expected.PrinterType, &expected.InkSet, &expected.InkMaker, &expected.InkBrand, &expected.InkCode,
          &expected.MediaMaker, &expected.MediaDescription, &expected.MediaBrand, &expected.MediaCode})
        f->assign("Short");
    // The script leaves these three fields alone, so their values are taken from the result.
    // Assigning them as text into the cleared record still exposes stray bytes behind the text in
    // r.
    expected.Resolution.assign(r.Resolution.view());
    expected.InkType.assign(r.InkType.view());
    expected.MediaType.assign(r.MediaType.view());
    const auto* got = reinterpret_cast<const unsigned char*>(&r);
    const auto* want = reinterpret_cast<const unsigned char*>(&expected);
    // The message maps the position onto consecutive 41-byte fields: a mismatch at byte 46 is
    // reported as field 1, offset 5.
    for (std::size_t i = 0; i < sizeof r; ++i)
        ASSERT_EQ(got[i], want[i]) << "byte " << i << " (field " << i / 41 << ", offset " << i % 41 << ")";
}

TEST(ProfileWizard, CancelAndAGarbageIniChangeNothing) {
    test::TempDir dir;
    const auto ini = dir / "profilewiz.ini";
    // The count claims 99999999 entries while one is present, and stray bytes stand before the
    // first section. Loading has to go by the entries that exist, which gives the single item Only
    // further down.
    std::ofstream(ini, std::ios::binary) << "\x01\xff garbage\n[InkSets]\nPrinterModelList.Count=99999999\n"
                                            "PrinterModelList.0=Only\nEditBusiness=\x7f\n";
    charts::ProfileRequest r = startRequest("NORMAL");
    const charts::ProfileRequest before = r;
    ScriptUi ui(parseActions("set EditBusiness text Changed\nclick CancelButton"));
    EXPECT_FALSE(runProfileWizard(ui, r, ini));
    EXPECT_EQ(std::memcmp(&r, &before, sizeof r), 0);
    Tfprofilewizard form(r, ini);
    EXPECT_EQ(form["PrinterModelList"].items, std::vector<std::string>{"Only"});
    // Setting the choice from code fills EditResolution and also swaps the radio buttons:
    // RadioCustom appears and RadioDraft is hidden.
    form.ResolutionClick("CUSTOM");   // the hidden choice, set from code
    EXPECT_EQ(form["EditResolution"].text, "CUSTOM");
    EXPECT_TRUE(form["RadioCustom"].visible);
    EXPECT_FALSE(form["RadioDraft"].visible);
}

}  // namespace
}  // namespace quendra::profiles
