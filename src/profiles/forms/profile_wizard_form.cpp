/*
 * Drives the page-by-page wizard that fills a custom-profile request. The constructor copies the
 * request, puts back the lists and customer texts remembered in the ini file, then lays the
 * request's own printer, ink and media values over them. Back and Next only move the page index;
 * pageChanged sets the buttons and, on the last page, calls collectDetails, which copies the
 * controls into request_, tests it and writes the summary. OKClick collects once more, saves the
 * remembered entries and closes. The caller's record changes only when runProfileWizard sees that
 * result.
 */
#include "profiles/forms/profile_wizard_form.h"

#include <algorithm>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/ini_file.h"

namespace quendra::profiles {

using platform::ModalResult;
using platform::ui::Bounds;
using platform::ui::Control;
using platform::ui::ControlDef;
using platform::ui::FormDef;
using platform::ui::Kind;

namespace {

constexpr FormDef kForm{"Tfprofilewizard", "Profile Maker Wizard", 480, 360, "centred"};
constexpr std::string_view kPrinterHint = "(If your printer is not in this list, type it in!)";
// A remembered list whose stored count is larger is cut to this many entries when read;
// saveEntries itself writes the lists in full.
constexpr std::size_t kMaxRemembered = 500;   // entries read back per list

// The remembered lists and texts.
constexpr const char* kLists[] = {"PrinterModelList", "InkMakerList", "InkTypeList",
                                  "MediaTypeList",    "MediaMakerList", "MediaDescList"};
// These control names are also the keys in the ini section, so renaming a control loses the text
// stored under its old name.
constexpr const char* kTexts[] = {"EditBusiness", "EditContact", "EditStreet", "EditCity",
                                  "EditCountry",  "EditPhone",   "EditFax",    "EditEmail"};

// The caption sits 3 pixels below the given y so that it lines up with the text of a 22 pixel high
// field placed at the same y.
ControlDef label(std::string_view name, std::string_view parent, int y, std::string_view caption) {
    return {Kind::Label, name, parent, Bounds{12, y + 3, 130, 16}, caption};
}
ControlDef edit(std::string_view name, std::string_view parent, int y) {
    return {Kind::Edit, name, parent, Bounds{150, y, 290, 22}};
}

// The table is built on the first call and shared by each wizard after that. Code below finds
// controls by these names, so a name changed here must change there too. The Submit sheet has to
// stay the last tab sheet, because pageChanged treats the last page as the one with the summary.
const std::vector<ControlDef>& layout() {
    static const std::vector<ControlDef> table{
        {Kind::PageControl, "Pages", "", Bounds{8, 8, 464, 300}},
        {Kind::TabSheet, "InfoPage", "Pages", Bounds{}, "Information"},
        {Kind::Label, "IntroLabel", "InfoPage", Bounds{12, 12, 430, 200},
         "This wizard collects the details the profiling service needs to make a custom profile for your "
         "printer, ink and media.\n\nFill in your details, then the printer, the ink and the media. The last "
         "page shows what will be sent; Business Name and Email are required."},
        {Kind::TabSheet, "DetailsPage", "Pages", Bounds{}, "Your Details"},
        label("LabelBusiness", "DetailsPage", 8, "Business Name"), edit("EditBusiness", "DetailsPage", 8),
        label("LabelContact", "DetailsPage", 36, "Contact "), edit("EditContact", "DetailsPage", 36),
        label("LabelStreet", "DetailsPage", 64, "Street Address"), edit("EditStreet", "DetailsPage", 64),
        label("LabelCity", "DetailsPage", 92, "City, State"), edit("EditCity", "DetailsPage", 92),
        label("LabelCountry", "DetailsPage", 120, "Country, Zip "), edit("EditCountry", "DetailsPage", 120),
        label("LabelPhone", "DetailsPage", 148, "Phone"), edit("EditPhone", "DetailsPage", 148),
        label("LabelFax", "DetailsPage", 176, "Fax"), edit("EditFax", "DetailsPage", 176),
        label("LabelEmail", "DetailsPage", 204, "Email"), edit("EditEmail", "DetailsPage", 204),
        {Kind::TabSheet, "PrinterPage", "Pages", Bounds{}, "Printer Model"},
        label("LabelPrinterModel", "PrinterPage", 8, "Printer Model:"),
        {Kind::ComboBox, "PrinterModelList", "PrinterPage", Bounds{150, 8, 290, 22}, "", kPrinterHint, "",
         "Talmer Quendra Pro 24\nTalmer Quendra Pro 44\nTalmer Quendra Pro 64\nVestor WideJet 5000\n"
         "Vestor WideJet 7000"},
        label("LabelPrinterType", "PrinterPage", 36, "Printer Type:"), edit("EditPrinterType", "PrinterPage", 36),
        label("LabelResolution", "PrinterPage", 64, "Resolution:"),
        {Kind::Edit, "EditResolution", "PrinterPage", Bounds{150, 64, 120, 22}, "", "", "readonly"},
        {Kind::RadioButton, "RadioDraft", "PrinterPage", Bounds{150, 94, 70, 20}, "Draft"},
        {Kind::RadioButton, "RadioNormal", "PrinterPage", Bounds{224, 94, 70, 20}, "Normal"},
        {Kind::RadioButton, "RadioHiRes", "PrinterPage", Bounds{298, 94, 70, 20}, "Hi-Res"},
        {Kind::RadioButton, "RadioCustom", "PrinterPage", Bounds{372, 94, 70, 20}, "Custom", "", "hidden"},
        {Kind::TabSheet, "InkPage", "Pages", Bounds{}, "Ink/Ribbon"},
        label("LabelInkType", "InkPage", 8, "Ink Type:"),
        {Kind::ComboBox, "InkTypeList", "InkPage", Bounds{150, 8, 290, 22}, "", "", "",
         "Custom\nPigment\nDye\nResin\nToner"},
        label("LabelInkSet", "InkPage", 36, "Ink Set:"), edit("EditInkSet", "InkPage", 36),
        label("LabelInkMaker", "InkPage", 64, "Ink Manufacturer:"),
        {Kind::ComboBox, "InkMakerList", "InkPage", Bounds{150, 64, 290, 22}, "", "", "",
         "Generic\nTalmer\nVestor"},
        label("LabelInkBrand", "InkPage", 92, "Brand Name:"), edit("EditInkBrand", "InkPage", 92),
        label("LabelInkCode", "InkPage", 120, "Code:"), edit("EditInkCode", "InkPage", 120),
        {Kind::TabSheet, "MediaPage", "Pages", Bounds{}, "Media"},
        label("LabelMediaType", "MediaPage", 8, "Media Type:"),
        {Kind::ComboBox, "MediaTypeList", "MediaPage", Bounds{150, 8, 290, 22}, "", "", "", "GLOSS\nSEMIGLOSS\nMATTE"},
        label("LabelMediaMaker", "MediaPage", 36, "Manufacturer:"),
        {Kind::ComboBox, "MediaMakerList", "MediaPage", Bounds{150, 36, 290, 22}, "", "", "",
         "Generic\nTalmer\nVestor"},
        label("LabelMediaDesc", "MediaPage", 64, "Media Desc:"),
        {Kind::ComboBox, "MediaDescList", "MediaPage", Bounds{150, 64, 290, 22}, "", "", "",
         "Acrylic\nBanner\nCanvas\nCloth\nCotton\nFoam\nPaper - Gloss\nPaper - Hi-Gloss\nPaper - Matte\n"
         "Paper - Semi-Gloss\nPolyester\nSilk\nTarpaulin\nVinyl - Clear\nVinyl - Gloss\nVinyl - Matte\n"
         "Wet Strength Bond"},
        label("LabelMediaBrand", "MediaPage", 92, "Brand Name:"), edit("EditMediaBrand", "MediaPage", 92),
        label("LabelMediaCode", "MediaPage", 120, "Code:"), edit("EditMediaCode", "MediaPage", 120),
        {Kind::TabSheet, "SubmitPage", "Pages", Bounds{}, "Submit"},
        {Kind::Memo, "SummaryMemo", "SubmitPage", Bounds{8, 8, 440, 220}, "", "", "readonly"},
        {Kind::Button, "OKButton", "SubmitPage", Bounds{364, 236, 80, 26}, "OK", "", "disabled bold"},
        {Kind::Button, "BackButton", "", Bounds{120, 320, 80, 28}, "< Back", "", "disabled"},
        {Kind::Button, "NextButton", "", Bounds{206, 320, 80, 28}, "Next >"},
        {Kind::Button, "CancelButton", "", Bounds{292, 320, 80, 28}, "Cancel", "", "modal=cancel"},
        {Kind::Button, "HelpButton", "", Bounds{384, 320, 80, 28}, "Help"},
    };
    return table;
}

// Chooses the entry equal to value, letter case included, and copies it into the text. A value
// that is not in the list falls back to the first entry: "SATIN" against GLOSS, SEMIGLOSS, MATTE
// selects index 0 and the text becomes GLOSS. An empty list gives index -1 and an empty text.
void selectText(Control& list, std::string_view value) {
    auto it = std::find(list.items.begin(), list.items.end(), value);
    list.itemIndex = it == list.items.end() ? (list.items.empty() ? -1 : 0) : static_cast<int>(it - list.items.begin());
    list.text = list.itemIndex >= 0 ? list.items[static_cast<std::size_t>(list.itemIndex)] : "";
}

}  // namespace

Tfprofilewizard::Tfprofilewizard(const charts::ProfileRequest& request, std::filesystem::path ini)
    : Form(kForm, layout()), request_(request), ini_(std::move(ini)) {
    description = "profile wizard";
    (*this)["BackButton"].onClick = [this] { BackClick(); };
    (*this)["NextButton"].onClick = [this] { NextClick(); };
    (*this)["OKButton"].onClick = [this] { OKClick(); };
    (*this)["Pages"].onChange = [this] { pageChanged(); };
    (*this)["RadioDraft"].onClick = [this] { ResolutionClick("DRAFT"); };
    (*this)["RadioNormal"].onClick = [this] { ResolutionClick("NORMAL"); };
    (*this)["RadioHiRes"].onClick = [this] { ResolutionClick("HIRES"); };
    (*this)["RadioCustom"].onClick = [this] { ResolutionClick("CUSTOM"); };
    // This comes first because it may replace the items of the lists, and selectText below must
    // search the final items.
    restoreEntries();
    selectText((*this)["MediaTypeList"], request_.MediaType.view());
    selectText((*this)["InkTypeList"], request_.InkType.view());
    (*this)["EditInkSet"].text = request_.InkSet.view();
    (*this)["EditPrinterType"].text = request_.PrinterType.view();
    (*this)["PrinterModelList"].text = request_.PrinterModel.view();
    (*this)["EditResolution"].text = request_.Resolution.view();
    const std::string_view res = request_.Resolution.view();
    (*this)["RadioDraft"].checked = res == "DRAFT";
    (*this)["RadioNormal"].checked = res == "NORMAL";
    (*this)["RadioHiRes"].checked = res == "HIRES";
}

// Puts back what saveEntries wrote. A list with a stored count replaces the built-in items as a
// whole; a list without one keeps them. The customer's texts come from here alone, as the
// constructor does not fill them from the request.
void Tfprofilewizard::restoreEntries() {
    std::error_code ec;
    // On a first run there is no file: the built-in lists stay and the customer's fields stay
    // empty. With the error code argument a failed check gives false instead of an exception.
    if (!std::filesystem::is_regular_file(ini_, ec)) return;
    const platform::IniFile ini = platform::IniFile::load(ini_);
    for (const char* name : kLists) {
        const std::string key(name);
        if (!ini.valueExists(kWizardSection, key + ".Count")) continue;
        // The count comes from a file that can be edited by hand, so it is bounded before it
        // drives the loop: -3 becomes 0 and 9000 becomes 500.
        const int count = std::clamp(ini.readInteger(kWizardSection, key + ".Count", 0), 0,
                                     static_cast<int>(kMaxRemembered));
        std::vector<std::string> items;
        for (int i = 0; i < count; ++i) {
            std::string v = ini.readString(kWizardSection, key + "." + std::to_string(i), "");
            // Gaps in the numbering read as empty strings and are dropped, as are repeated
            // entries; the first occurrence keeps its place.
            if (!v.empty() && std::find(items.begin(), items.end(), v) == items.end()) items.push_back(std::move(v));
        }
        // A list that comes out empty would leave the user nothing to pick, so the built-in items
        // are kept then.
        if (!items.empty()) (*this)[name].items = std::move(items);
    }
    for (const char* name : kTexts) (*this)[name].text = ini.readString(kWizardSection, name, "");
}

void Tfprofilewizard::saveEntries() const {
    platform::IniFile ini = platform::IniFile::load(ini_);
    // Without this a list that became shorter would leave its old higher-numbered keys behind.
    // Other sections of the file are kept.
    ini.eraseSection(kWizardSection);
    for (const char* name : kLists) {
        const auto& items = (*this)[name].items;
        ini.writeInteger(kWizardSection, std::string(name) + ".Count", static_cast<int>(items.size()));
        for (std::size_t i = 0; i < items.size(); ++i)
            ini.writeString(kWizardSection, std::string(name) + "." + std::to_string(i), items[i]);
    }
    for (const char* name : kTexts) ini.writeString(kWizardSection, name, (*this)[name].text);
    ini.saveAs(ini_);
}

// The first page is the lower limit. Moving the index is all that happens here; the buttons follow
// in pageChanged, which runs as the change handler of Pages.
void Tfprofilewizard::BackClick() {
    Control& pages = (*this)["Pages"];
    if (pages.itemIndex > 0) select(pages, pages.itemIndex - 1);
}

void Tfprofilewizard::NextClick() {
    Control& pages = (*this)["Pages"];
    if (pages.itemIndex + 1 < static_cast<int>(pages.items.size())) select(pages, pages.itemIndex + 1);
}

void Tfprofilewizard::pageChanged() {
    const Control& pages = (*this)["Pages"];
    const int last = static_cast<int>(pages.items.size()) - 1;
    (*this)["BackButton"].enabled = pages.itemIndex > 0;
    (*this)["NextButton"].enabled = pages.itemIndex < last;
    // Next is off only on the last page, so this is the moment the summary is made, anew each time
    // the user comes back to that page after changing something.
    if (!(*this)["NextButton"].enabled) collectDetails();
    changed();
}

// The resolution field is read-only, so these buttons are how the user changes it. collectDetails
// later reads the field, not the buttons.
void Tfprofilewizard::ResolutionClick(std::string_view resolution) {
    (*this)["EditResolution"].text = resolution;
    if (resolution == "CUSTOM") {
        (*this)["RadioCustom"].visible = true;
        for (const char* r : {"RadioDraft", "RadioNormal", "RadioHiRes"}) (*this)[r].visible = false;
    }
    changed();
}

// Runs in a fixed order: the controls go into request_ first, then the record is tested, and the
// summary is written from the record, so the memo shows what the record really holds. The result
// and the OK button follow the same test. Incomplete details still reach request_, but they add
// nothing to the remembered lists.
bool Tfprofilewizard::collectDetails() {
    auto text = [this](const char* name) { return (*this)[name].text; };
    charts::ProfileRequest& r = request_;
    r.BusinessName.assign(text("EditBusiness"));
    r.Contact.assign(text("EditContact"));
    r.StreetAddress.assign(text("EditStreet"));
    r.CityState.assign(text("EditCity"));
    r.CountryZip.assign(text("EditCountry"));
    r.Phone.assign(text("EditPhone"));
    r.Fax.assign(text("EditFax"));
    r.Email.assign(text("EditEmail"));
    r.PrinterModel.assign(text("PrinterModelList"));
    r.PrinterType.assign(text("EditPrinterType"));
    r.Resolution.assign(text("EditResolution"));
    r.InkType.assign(text("InkTypeList"));
    r.InkSet.assign(text("EditInkSet"));
    r.MediaType.assign(text("MediaTypeList"));
    r.InkMaker.assign(text("InkMakerList"));
    r.InkBrand.assign(text("EditInkBrand"));
    r.InkCode.assign(text("EditInkCode"));
    r.MediaMaker.assign(text("MediaMakerList"));
    r.MediaDescription.assign(text("MediaDescList"));
    r.MediaBrand.assign(text("EditMediaBrand"));
    r.MediaCode.assign(text("EditMediaCode"));

    Control& memo = (*this)["SummaryMemo"];
    const bool complete = charts::requestComplete(r);
    (*this)["OKButton"].enabled = complete;
    if (!complete) {
        memo.items = {std::string(charts::kIncompleteRequest)};
    } else {
        const std::pair<const char*, const charts::RequestField*> lines[] = {
            {"Name          ", &r.BusinessName}, {"Contact       ", &r.Contact},
            {"Address       ", &r.StreetAddress}, {"Address       ", &r.CityState},
            {"City,Zip      ", &r.CountryZip},    {"Phone         ", &r.Phone},
            {"Fax           ", &r.Fax},           {"Email         ", &r.Email},
            {"Printer       ", &r.PrinterModel},  {"PrnType       ", &r.PrinterType},
            {"Resolution    ", &r.Resolution},    {"InkType       ", &r.InkType},
            {"MediaType     ", &r.MediaType},     {"InkMaker      ", &r.InkMaker},
            {"InkBrand      ", &r.InkBrand},      {"InkCode       ", &r.InkCode},
            {"MediaMaker    ", &r.MediaMaker},    {"MediaDesc     ", &r.MediaDescription},
            {"MediaBrand    ", &r.MediaBrand},    {"MediaCode     ", &r.MediaCode},
        };
        memo.items.clear();
        for (const auto& [labelText, field] : lines) memo.items.push_back(labelText + std::string(field->view()));
        // New entries of the four open lists are remembered, in sorted order.
        for (const char* name : {"PrinterModelList", "InkMakerList", "MediaMakerList", "MediaDescList"}) {
            Control& list = (*this)[name];
            const std::string value = list.text;
            if (!value.empty() && std::find(list.items.begin(), list.items.end(), value) == list.items.end())
                list.items.push_back(value);
            // Sorting moves entries, so the index is looked up again afterwards: with Generic,
            // Talmer, Vestor and a typed Acme, the new entry is appended at 3 and ends up at 0.
            std::sort(list.items.begin(), list.items.end());
            // An empty text is skipped because selectText would turn it into the first entry,
            // filling in something the user did not choose.
            if (!value.empty()) selectText(list, value);
        }
    }
    memo.text.clear();
    for (const std::string& l : memo.items) memo.text += l + "\n";
    changed();
    return complete;
}

// Collects again because fields may have been changed since the summary was made; if the request
// is then incomplete the wizard stays open with the notice showing.
void Tfprofilewizard::OKClick() {
    if (!collectDetails()) return;
    try {
        saveEntries();
    } catch (const platform::FileError&) {
        // The request still goes back; only the remembered entries are not kept.
    }
    close(ModalResult::OK);
}

// The form owns its own copy, so a cancelled wizard leaves the caller's record as it was and
// returns false.
bool runProfileWizard(platform::Ui& ui, charts::ProfileRequest& request, const std::filesystem::path& ini) {
    Tfprofilewizard form(request, ini);
    if (ui.showModal(form) != ModalResult::OK) return false;
    request = form.request();
    return true;
}

}  // namespace quendra::profiles
