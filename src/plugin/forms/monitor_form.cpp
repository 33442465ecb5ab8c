/*
 * Runs the monitor calibration window and keeps its controls and the colour engine in step with
 * the driver's monitor record. fillFields carries the record into the controls; Preview goes the
 * other way, reading the number fields into a copy, checking it, and then setting the record and
 * the engine. Moving a bar or choosing a palette changes the text of a number field, and the
 * record follows at the next Preview. Adding to the list and applying write the monitors file
 * after a successful Preview. backup_ keeps the record to return to when the window closes without
 * Apply.
 */
#include "plugin/forms/monitor_form.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <exception>

#include "colour/image_preview.h"
#include "platform/text.h"

namespace quendra::plugin {

using platform::ui::Bounds;
using platform::ui::Control;
using platform::ui::ControlDef;
using platform::ui::FormDef;
using platform::ui::Kind;

namespace {

constexpr FormDef kForm{"Tfmonitor", "Monitor Calibration Tool", 640, kMonitorFormHeight, "centred"};
constexpr int kStatusHeight = 21;
// Side of the square gamma pictures. The layout and the render calls share it, so a picture fills
// its control exactly.
constexpr int kPatch = 80;

// The number fields by row and column: X, Y, Z, gamma.
constexpr std::array<std::string_view, 21> kFieldKeys{
    "RX", "RY", "RZ", "RG", "GX", "GY", "GZ", "GG", "BX", "BY", "BZ", "BG",
    "WX", "WY", "WZ", "FX", "FY", "FZ", "FB", "FR", "PALETTELEVEL",
};
constexpr std::array<std::string_view, 3> kChannelLetters{"R", "G", "B"};
// In the order of the PaletteList items, since PaletteChange uses the item index here: item 0,
// "Default (1200)", gives 1200. A new item needs an entry at the same place.
constexpr std::array<int, 5> kPaletteEntries{1200, 500, 1000, 1500, 2000};

// Turns a field key into its control name, "RX" into "EditRX". A key in kFieldKeys therefore needs
// a control of that name in the layout.
std::string editName(std::string_view key) { return "Edit" + std::string(key); }

// Built on the first call and shared by later windows. The names are the keys by which the
// handlers find their controls, so a renamed control must be renamed there too. The ranges of the
// bars matter as well: fillFields and nudgeBar work from them.
const std::vector<ControlDef>& layout() {
    static const std::vector<ControlDef> table{
        {Kind::Label, "LabelX", "", Bounds{110, 8, 80, 14}, "X"},
        {Kind::Label, "LabelY", "", Bounds{200, 8, 80, 14}, "Y"},
        {Kind::Label, "LabelZ", "", Bounds{290, 8, 80, 14}, "Z"},
        {Kind::Label, "LabelGamma", "", Bounds{380, 8, 80, 14}, "Gamma"},
        {Kind::Label, "LabelRed", "", Bounds{8, 30, 90, 14}, "Red"},
        {Kind::NumEdit, "EditRX", "", Bounds{104, 26, 84, 21}, "", "", "decimals=5"},
        {Kind::NumEdit, "EditRY", "", Bounds{194, 26, 84, 21}, "", "", "decimals=5"},
        {Kind::NumEdit, "EditRZ", "", Bounds{284, 26, 84, 21}, "", "", "decimals=5"},
        {Kind::NumEdit, "EditRG", "", Bounds{374, 26, 84, 21}, "", "", "decimals=5"},
        {Kind::Label, "LabelGreen", "", Bounds{8, 56, 90, 14}, "Green"},
        {Kind::NumEdit, "EditGX", "", Bounds{104, 52, 84, 21}, "", "", "decimals=5"},
        {Kind::NumEdit, "EditGY", "", Bounds{194, 52, 84, 21}, "", "", "decimals=5"},
        {Kind::NumEdit, "EditGZ", "", Bounds{284, 52, 84, 21}, "", "", "decimals=5"},
        {Kind::NumEdit, "EditGG", "", Bounds{374, 52, 84, 21}, "", "", "decimals=5"},
        {Kind::Label, "LabelBlue", "", Bounds{8, 82, 90, 14}, "Blue"},
        {Kind::NumEdit, "EditBX", "", Bounds{104, 78, 84, 21}, "", "", "decimals=5"},
        {Kind::NumEdit, "EditBY", "", Bounds{194, 78, 84, 21}, "", "", "decimals=5"},
        {Kind::NumEdit, "EditBZ", "", Bounds{284, 78, 84, 21}, "", "", "decimals=5"},
        {Kind::NumEdit, "EditBG", "", Bounds{374, 78, 84, 21}, "", "", "decimals=5"},
        {Kind::Label, "LabelWhite", "", Bounds{8, 112, 90, 14}, "Ref. White"},
        {Kind::NumEdit, "EditWX", "", Bounds{104, 108, 84, 21}, "", "", "decimals=5"},
        {Kind::NumEdit, "EditWY", "", Bounds{194, 108, 84, 21}, "", "", "decimals=5"},
        {Kind::NumEdit, "EditWZ", "", Bounds{284, 108, 84, 21}, "", "", "decimals=5"},
        {Kind::Label, "LabelSums", "", Bounds{8, 136, 90, 14}, "Sum of RGB"},
        {Kind::Label, "SumX", "", Bounds{108, 136, 80, 14}},
        {Kind::Label, "SumY", "", Bounds{198, 136, 80, 14}},
        {Kind::Label, "SumZ", "", Bounds{288, 136, 80, 14}},
        {Kind::Label, "LabelFlare", "", Bounds{8, 162, 90, 14}, "Flare Color"},
        {Kind::NumEdit, "EditFX", "", Bounds{104, 158, 84, 21}, "", "", "decimals=5"},
        {Kind::NumEdit, "EditFY", "", Bounds{194, 158, 84, 21}, "", "", "decimals=5"},
        {Kind::NumEdit, "EditFZ", "", Bounds{284, 158, 84, 21}, "", "", "decimals=5"},

        {Kind::Label, "LabelFB", "", Bounds{8, 198, 120, 14}, "Field Brightness"},
        {Kind::NumEdit, "EditFB", "", Bounds{134, 194, 84, 21}, "", "", "decimals=5"},
        {Kind::ScrollBar, "ScrollFB", "", Bounds{226, 196, 170, 17}, "", "", "min=0 max=80"},
        {Kind::Button, "ContrastDown", "", Bounds{404, 194, 26, 21}, "-", "Less contrast"},
        {Kind::Button, "ContrastUp", "", Bounds{432, 194, 26, 21}, "+", "More contrast"},
        {Kind::Label, "LabelFR", "", Bounds{8, 226, 120, 14}, "Flare Ratio"},
        {Kind::NumEdit, "EditFR", "", Bounds{134, 222, 84, 21}, "", "", "decimals=5"},
        {Kind::ScrollBar, "ScrollFR", "", Bounds{226, 224, 170, 17}, "", "", "min=0 max=50"},
        {Kind::Button, "SaturationDown", "", Bounds{404, 222, 26, 21}, "-", "Less saturation"},
        {Kind::Button, "SaturationUp", "", Bounds{432, 222, 26, 21}, "+", "More saturation"},
        {Kind::Label, "LabelPalette", "", Bounds{8, 258, 180, 14}, "Display Palette (# of Colors)"},
        {Kind::ComboBox, "PaletteList", "", Bounds{194, 254, 174, 21}, "", "", "",
         "Default (1200)\nQuick (500)\nNormal (1000)\nGood (1500)\nHi-Quality (2000)"},
        {Kind::NumEdit, "EditPALETTELEVEL", "", Bounds{374, 254, 84, 21}, "", "", "decimals=5"},

        {Kind::Label, "LabelMonitors", "", Bounds{472, 8, 160, 14}, "Standard Monitors"},
        {Kind::ListBox, "MonitorList", "", Bounds{472, 26, 160, 190}},
        {Kind::Button, "AddButton", "", Bounds{472, 222, 160, 25}, "Add Current to List"},
        {Kind::Button, "EditListButton", "", Bounds{472, 252, 160, 25}, "Edit Current List"},

        {Kind::SpeedButton, "GammaButton", "", Bounds{8, 320, 90, 25}, "Gamma", "Visual gamma match",
         "group=1 allowallup"},
        {Kind::Button, "ResetButton", "", Bounds{380, 320, 80, 25}, "Reset"},
        {Kind::Button, "CancelButton", "", Bounds{466, 320, 80, 25}, "Cancel"},
        {Kind::Button, "ApplyButton", "", Bounds{552, 320, 80, 25}, "Apply"},

        {Kind::Panel, "GammaPanel", "", Bounds{0, 356, 640, 220}, "", "", "hidden"},
        {Kind::Label, "GammaHint", "GammaPanel", Bounds{8, 4, 620, 14},
         "Move each bar until the solid box matches the striped one (look from a distance)"},
        {Kind::Image, "StripesR", "GammaPanel", Bounds{12, 26, kPatch, kPatch}},
        {Kind::Image, "SolidR", "GammaPanel", Bounds{100, 26, kPatch, kPatch}},
        {Kind::ScrollBar, "ScrollGammaR", "GammaPanel", Bounds{12, 114, 168, 17}, "", "", "min=1 max=254"},
        {Kind::Label, "LevelR", "GammaPanel", Bounds{186, 116, 30, 14}},
        {Kind::Image, "StripesG", "GammaPanel", Bounds{222, 26, kPatch, kPatch}},
        {Kind::Image, "SolidG", "GammaPanel", Bounds{310, 26, kPatch, kPatch}},
        {Kind::ScrollBar, "ScrollGammaG", "GammaPanel", Bounds{222, 114, 168, 17}, "", "", "min=1 max=254"},
        {Kind::Label, "LevelG", "GammaPanel", Bounds{396, 116, 30, 14}},
        {Kind::Image, "StripesB", "GammaPanel", Bounds{432, 26, kPatch, kPatch}},
        {Kind::Image, "SolidB", "GammaPanel", Bounds{520, 26, kPatch, kPatch}},
        {Kind::ScrollBar, "ScrollGammaB", "GammaPanel", Bounds{432, 114, 168, 17}, "", "", "min=1 max=254"},
        {Kind::Label, "LevelB", "GammaPanel", Bounds{606, 116, 30, 14}},

        {Kind::StatusBar, "StatusBar1", "", Bounds{0, kMonitorFormHeight - kStatusHeight, 640, kStatusHeight}},
    };
    return table;
}

// Preview reads the record back from these texts, so a value that has been shown and read again
// keeps five decimals: 2.123456 comes back as 2.12346.
std::string fiveDecimals(double v) { return platform::formatFixed(v, 5); }

// The unsigned char parameter matters: tolower is undefined for negative values, which the bytes
// of a non-ASCII path can be where char is signed.
std::string lowerCase(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

}  // namespace

// Connects the handlers, then fills the window. The handlers capture this, so the form must stay
// at its address while they can be called.
Tfmonitor::Tfmonitor(Driver& driver, std::function<void()> onPreview)
    : Form(kForm, layout()), driver_(driver), onPreview_(std::move(onPreview)), backup_(driver.monitor.record) {
    description = "Monitor Calibration Tool";
    // The striped pictures are drawn once here because they do not depend on the bar's level; the
    // solid ones beside them are drawn again whenever it changes.
    for (int c = 0; c < 3; ++c) {
        Control& bar = (*this)["ScrollGamma" + std::string(kChannelLetters[static_cast<std::size_t>(c)])];
        // c is captured by value, so each bar keeps its own channel number after the loop has
        // moved on.
        bar.onChange = [this, c] { GammaScrollChange(c); };
        bar.onEndScroll = [this, c] { GammaScrollEnd(c); };
        (*this)["Stripes" + std::string(kChannelLetters[static_cast<std::size_t>(c)])].setPicture(
            renderGammaStripes(c, kPatch, kPatch));
    }
    (*this)["ScrollFB"].onChange = [this] { FieldBrightnessChange(); };
    (*this)["ScrollFB"].onEndScroll = [this] { Preview(); };
    (*this)["ScrollFR"].onChange = [this] { FlareRatioChange(); };
    (*this)["ScrollFR"].onEndScroll = [this] { Preview(); };
    (*this)["PaletteList"].onChange = [this] { PaletteChange(); };
    (*this)["ContrastDown"].onClick = [this] { ContrastClick(-2); };
    (*this)["ContrastUp"].onClick = [this] { ContrastClick(2); };
    (*this)["SaturationDown"].onClick = [this] { SaturationClick(-2); };
    (*this)["SaturationUp"].onClick = [this] { SaturationClick(2); };
    (*this)["MonitorList"].onClick = [this] { MonitorListClick(); };
    (*this)["AddButton"].onClick = [this] { AddClick(); };
    (*this)["EditListButton"].onClick = [this] { EditListClick(); };
    (*this)["GammaButton"].onClick = [this] { GammaClick(); };
    (*this)["ApplyButton"].onClick = [this] { ApplyClick(); };
    (*this)["ResetButton"].onClick = [this] { ResetClick(); };
    (*this)["CancelButton"].onClick = [this] { CancelClick(); };
    onShow = [this] { FormShow(); };
    // Called directly as well as through onShow, so the fields and the list are filled as soon as
    // the form exists.
    FormShow();
}

void Tfmonitor::FormShow() {
    // Taken before the user can edit anything: this is the state that Reset, Cancel and
    // showMonitorTool go back to.
    backup_ = driver_.monitor.record;
    fillFields();
    (*this)["StatusBar1"].text = lowerCase(driver_.monitor.file.string());
    fillList(0);
    changed();
}

// Shows the record in the number fields, sums, bars and gamma patches. Whoever changes the record
// calls this before Preview, which would otherwise read the old texts over the new values.
void Tfmonitor::fillFields() {
    const MonitorRecord& r = driver_.monitor.record;
    // The result of monitorValue is dereferenced unchecked, so each key in kFieldKeys must be one
    // that it knows.
    for (std::string_view key : kFieldKeys) (*this)[editName(key)].text = fiveDecimals(*monitorValue(r, key));
    showSums();
    Control& fb = (*this)["ScrollFB"];
    // The inverse of FieldBrightnessChange: the bar stands at ten times the natural logarithm, so
    // a brightness of 100 gives 46.05 and position 46.
    const double fbPosition = std::nearbyint(10.0 * std::log(r.fieldBrightness));
    // A brightness of 0 has an infinite logarithm and a negative one has none; the bar then goes
    // to 1. Values beyond the scale stop one below its maximum: 5000 gives 85 and is held at 79,
    // while the number field still shows 5000.
    fb.position = std::isfinite(fbPosition) ? std::clamp(fbPosition, fb.min, fb.max - 1) : 1;
    (*this)["ScrollFR"].position = std::clamp(std::nearbyint(1000.0 * r.flareRatio), 0.0, 50.0);
    // In the order of kChannelLetters, because the loop below uses one index for both.
    const std::array<double, 3> gammas{r.redGamma, r.greenGamma, r.blueGamma};
    for (int c = 0; c < 3; ++c) {
        const std::string letter(kChannelLetters[static_cast<std::size_t>(c)]);
        // The bar, its caption and later the solid patch are all set from here, so they agree
        // whether or not setting a position raises onChange.
        const int level = gammaMatchLevel(gammas[static_cast<std::size_t>(c)]);
        (*this)["ScrollGamma" + letter].position = level;
        (*this)["Level" + letter].caption = std::to_string(level);
    }
    // Must follow the loop above, since the patches take their levels from the bar positions.
    drawGammaPatches();
    changed();
}

// Adds up the record and not the texts, so a number just typed counts once Preview has put it into
// the record.
void Tfmonitor::showSums() {
    const MonitorRecord& r = driver_.monitor.record;
    (*this)["SumX"].caption = fiveDecimals(r.red.X + r.green.X + r.blue.X);
    (*this)["SumY"].caption = fiveDecimals(r.red.Y + r.green.Y + r.blue.Y);
    (*this)["SumZ"].caption = fiveDecimals(r.red.Z + r.green.Z + r.blue.Z);
}

// Draws the three solid patches from the current bar positions, so the positions must be set
// first.
void Tfmonitor::drawGammaPatches() {
    for (int c = 0; c < 3; ++c) {
        const std::string letter(kChannelLetters[static_cast<std::size_t>(c)]);
        const int level = static_cast<int>((*this)["ScrollGamma" + letter].position);
        (*this)["Solid" + letter].setPicture(renderGammaSolid(c, level, kPatch, kPatch));
    }
}

// Reads the setups from the file again and rebuilds the list from them. Items and setups_ keep the
// same order, which lets the handlers use the list's itemIndex as an index into setups_.
void Tfmonitor::fillList(int select) {
    setups_ = monitorSetups(platform::IniFile::load(driver_.monitor.file));
    Control& list = (*this)["MonitorList"];
    list.items.clear();
    for (const MonitorSetup& s : setups_) list.items.push_back(s.description);
    // No setups means no selection, -1; otherwise the index is brought into range, so with four
    // setups a request for 9 selects 3.
    list.itemIndex = setups_.empty() ? -1 : std::clamp(select, 0, static_cast<int>(setups_.size()) - 1);
}

// Opens or closes the gamma panel with the state of its button. The window's height changes with
// it, and the status bar is moved to stay on the bottom edge.
void Tfmonitor::GammaClick() {
    const bool down = (*this)["GammaButton"].down;
    clientHeight = down ? kMonitorFormGammaHeight : kMonitorFormHeight;
    (*this)["GammaPanel"].visible = down;
    (*this)["StatusBar1"].bounds.y = clientHeight - kStatusHeight;
    changed();
}

// While the bar moves, the caption and the solid patch follow, so the user can compare it with the
// stripes. The gamma field waits for GammaScrollEnd.
void Tfmonitor::GammaScrollChange(int channel) {
    const std::string letter(kChannelLetters[static_cast<std::size_t>(channel)]);
    const int level = static_cast<int>((*this)["ScrollGamma" + letter].position);
    (*this)["Level" + letter].caption = std::to_string(level);
    (*this)["Solid" + letter].setPicture(renderGammaSolid(channel, level, kPatch, kPatch));
    changed();
}

// Turns the level where the bar came to rest into a gamma and writes it to that channel's field,
// EditRG for red. The record and the engine take it at the next Preview.
void Tfmonitor::GammaScrollEnd(int channel) {
    const std::string letter(kChannelLetters[static_cast<std::size_t>(channel)]);
    const int level = static_cast<int>((*this)["ScrollGamma" + letter].position);
    (*this)["Edit" + letter + "G"].text = fiveDecimals(gammaOfMatchLevel(level));
    changed();
}

void Tfmonitor::FieldBrightnessChange() {
    (*this)["EditFB"].text = platform::formatFixed(std::exp((*this)["ScrollFB"].position / 10.0), 0);
    changed();
}

// One step of the bar is a thousandth, so position 20 gives 0.02000 and the bar's range of 0 to 50
// covers ratios up to 0.05.
void Tfmonitor::FlareRatioChange() {
    (*this)["EditFR"].text = fiveDecimals((*this)["ScrollFR"].position / 1000.0);
    changed();
}

// Copies the chosen size into the number field, which is what readFields reads; the list itself is
// not read back. An index of -1, nothing selected, changes nothing.
void Tfmonitor::PaletteChange() {
    const int i = (*this)["PaletteList"].itemIndex;
    if (i < 0 || i >= static_cast<int>(kPaletteEntries.size())) return;
    (*this)["EditPALETTELEVEL"].text = fiveDecimals(kPaletteEntries[static_cast<std::size_t>(i)]);
    changed();
}

// Contrast is changed through the field brightness bar, and saturation below through the flare
// ratio bar, so the buttons and the bars give the same texts.
void Tfmonitor::ContrastClick(int step) { nudgeBar("ScrollFB", step, &Tfmonitor::FieldBrightnessChange); }

void Tfmonitor::SaturationClick(int step) { nudgeBar("ScrollFR", step, &Tfmonitor::FlareRatioChange); }

// Down only while the bar is at 2 or more, up only while position + 3 is below its
// maximum; then its field, a beep and Preview.
void Tfmonitor::nudgeBar(const std::string& name, int step, void (Tfmonitor::*showField)()) {
    Control& bar = (*this)[name];
    // With a maximum of 80, a step up from 76 is allowed (79 is below 80) and ends at 78, while
    // one from 77 is refused. Down, 2 goes to 0 and 1 is refused.
    if (step < 0 ? bar.position < 2 : bar.position + 3 >= bar.max) return;
    // The field is rewritten from the new position before Preview runs, because Preview reads the
    // fields and not the bars.
    bar.position += step;
    (this->*showField)();
    driver_.ui().beep();
    Preview();
}

// Reads the number fields into r and checks the result, telling the user what is wrong. On failure
// r already holds the rejected values, so callers pass a copy and drop it when this returns false.
bool Tfmonitor::readFields(MonitorRecord& r) {
    // A text that is not a number counts as 0, and the check below decides whether 0 is acceptable
    // for that field.
    for (std::string_view key : kFieldKeys) setMonitorValue(r, key, (*this)[editName(key)].number().value_or(0.0));
    if (const auto problem = monitorRecordProblem(r)) {
        driver_.ui().messageDlg(*problem + ".\rThe monitor settings were not changed.", platform::MsgType::Error,
                                platform::mbOK);
        return false;
    }
    return true;
}

// Makes the fields the monitor in use. False means that the check failed, with the record and the
// colour engine left as they were, and callers stop there before they store anything.
bool Tfmonitor::Preview() {
    // Starting from the record keeps the parts that have no number field, such as the description.
    MonitorRecord r = driver_.monitor.record;
    if (!readFields(r)) return false;
    driver_.monitor.record = r;
    applyMonitorRecord(driver_.colour, r);
    // The preview image's display colours through the new monitor.
    if (driver_.colour.preview.exists()) colour::mapPalette(driver_.colour);
    // Shows the accepted values in their fixed format and brings the sums, bars and patches up to
    // date with them.
    fillFields();
    // Called last, so that the caller's preview is drawn with the engine already on the new
    // monitor. The callback may be empty.
    if (onPreview_) onPreview_();
    return true;
}

// Loads the chosen setup and makes it the monitor in use. The record is read into a copy and
// checked first, so a bad entry in the file leaves the current monitor alone.
void Tfmonitor::MonitorListClick() {
    const int i = (*this)["MonitorList"].itemIndex;
    if (i < 0 || i >= static_cast<int>(setups_.size())) return;
    MonitorRecord r = driver_.monitor.record;
    // The file is loaded again on each click, so values edited in it since the list was filled are
    // used; the section number still comes from setups_.
    readMonitorRecord(platform::IniFile::load(driver_.monitor.file), monitorSection(setups_[static_cast<std::size_t>(i)].section), r);
    if (const auto problem = monitorRecordProblem(r)) {
        driver_.ui().messageDlg("The monitor \"" + setups_[static_cast<std::size_t>(i)].description +
                                    "\" cannot be used: " + *problem + ".",
                                platform::MsgType::Error, platform::mbOK);
        return;
    }
    // The record and then the fields must change before Preview, which would otherwise put the
    // previous monitor's texts back over the chosen setup.
    driver_.monitor.record = r;
    fillFields();
    Preview();
}

// Stores the current fields as a list entry under a name the user gives. The section is chosen
// first, then the fields are checked and applied, then the file is written, so a full list or a
// bad field leaves the file untouched.
void Tfmonitor::AddClick() {
    const Control& list = (*this)["MonitorList"];
    const int n = static_cast<int>(setups_.size());
    const int selected = list.itemIndex;
    // Offers the selected entry's name, which replaces that entry if kept. The first entry is left
    // out of this: with it or nothing selected and four setups, the offer is "Untitled5".
    std::string answer = selected > 0 && selected < n ? setups_[static_cast<std::size_t>(selected)].description
                                                      : "Untitled" + std::to_string(n + 1);
    if (!driver_.ui().inputQuery("Add Settings to List", "Please enter a Description for this Monitor", answer)) return;
    if (answer.empty()) return;
    // Cut before the comparison below, so the name compared is the one that will be stored.
    answer = answer.substr(0, kMonitorDescriptionLength);
    // The selected setup when the answer is its name, else the first section without one.
    int section = -1, entry = -1;
    // Replacing needs the selected entry's own name. Typing the name of some other entry does not
    // replace that one; it takes a free section like any new name.
    if (selected > 0 && selected < n && answer == setups_[static_cast<std::size_t>(selected)].description) {
        section = setups_[static_cast<std::size_t>(selected)].section;
        entry = selected;
    } else {
        const platform::IniFile ini = platform::IniFile::load(driver_.monitor.file);
        // Starts at 1 because section 0 is where Apply records the current settings. The loop ends
        // at the first section with an empty DESC, or with section still -1 when all are taken.
        for (int k = 1; k < kMonitorSections && section < 0; ++k)
            if (ini.readString(monitorSection(k), "DESC", "").empty()) section = k;
        if (section < 0) {
            driver_.ui().messageDlg("The list holds " + std::to_string(kMonitorSections - 1) +
                                        " monitors already: choose one to replace, or remove one with Edit Current List.",
                                    platform::MsgType::Error, platform::mbOK);
            return;
        }
    }
    if (!Preview()) return;
    // Read after Preview, so it holds the values just checked. The name goes on this copy, and the
    // driver's record takes it once the file has been written.
    MonitorRecord r = driver_.monitor.record;
    r.description = answer;
    try {
        storeMonitorRecord(driver_.monitor.file, monitorSection(section), r);
    } catch (const std::exception& e) {
        driver_.ui().messageDlg(std::string("The monitor could not be added to the list: ") + e.what(),
                                platform::MsgType::Error, platform::mbOK);
        return;
    }
    driver_.monitor.record.description = answer;
    fillList(0);
    // A new entry is found by its section, because its place in the list is not known beforehand:
    // it may fill a gap between two used sections. A replaced entry keeps its index.
    if (entry < 0)
        for (std::size_t i = 0; i < setups_.size(); ++i)
            if (setups_[i].section == section) entry = static_cast<int>(i);
    (*this)["MonitorList"].itemIndex = entry;
    changed();
}

// Opens the monitors file in the desktop's own program. The list here is not read again at this
// point; the next fillList, on showing the window or adding an entry, does that.
void Tfmonitor::EditListClick() {
    if (!driver_.ui().startProgram({"xdg-open", driver_.monitor.file.string()}))
        driver_.ui().messageDlg("No program could be started to edit " + driver_.monitor.file.string(),
                                platform::MsgType::Error, platform::mbOK);
}

// Records the fields in section 0 after the user agrees. A failed check or write leaves the window
// open, so the user can correct it or cancel.
void Tfmonitor::ApplyClick() {
    if (driver_.ui().messageDlg("Record changes to Settings?", platform::MsgType::Confirmation, platform::mbYesNo) !=
        platform::ModalResult::Yes)
        return;
    if (!Preview()) return;
    // Set before storing, so that section 0 carries this description instead of the name of a
    // setup picked from the list.
    driver_.monitor.record.description = "Current";
    try {
        storeMonitorRecord(driver_.monitor.file, monitorSection(0), driver_.monitor.record);
    } catch (const std::exception& e) {
        driver_.ui().messageDlg(std::string("The monitor settings could not be recorded: ") + e.what(),
                                platform::MsgType::Error, platform::mbOK);
        return;
    }
    // OK is the result by which showMonitorTool knows to keep the record; any other makes it
    // restore the backup.
    close(platform::ModalResult::OK);
}

// Puts the opening record back. The fields are refilled before Preview because Preview takes its
// values from them.
void Tfmonitor::ResetClick() {
    driver_.monitor.record = backup_;
    fillFields();
    Preview();
}

// Resets before closing, so the engine and the caller's preview are back on the opening record
// when the window goes.
void Tfmonitor::CancelClick() {
    ResetClick();
    close(platform::ModalResult::Cancel);
}

// Shows the window until it closes and returns whether the settings were applied. The form lives
// in this call, so onPreview is not called through it after the return.
bool showMonitorTool(Driver& driver, std::function<void()> onPreview) {
    Tfmonitor form(driver, std::move(onPreview));
    const bool applied = driver.ui().showModal(form) == platform::ModalResult::OK;
    // Closed any other way than Apply (Cancel, the close button, no display): the record
    // the window opened with.
    if (!applied) {
        // Copied straight from the backup and not through the fields, so the record regains its
        // full precision even where Reset had rounded it to five decimals.
        driver.monitor.record = form.backup();
        applyMonitorRecord(driver.colour, driver.monitor.record);
    }
    return applied;
}

}  // namespace quendra::plugin
