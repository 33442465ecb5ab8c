/*
 * Edits the printer-mode and page-size fields of one settings record on two pages, in a window of
 * its own or through the controls of a host window. Show copies the record into the controls and
 * Collect copies them back; handlers either change controls alone or go through collectAndShow and
 * showSettings, which an embedding dialog replaces with its own. Two TmmNumEdit objects hold the
 * page size in millimetres whatever unit is on display. While Show fills the controls, refreshing_
 * is set so that change handlers which test it do not write back a half-filled form.
 */
#include "settings_ui/forms/custom_media_form.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

#include "platform/text.h"
#include "model/ink_tables.h"
#include "plugin/settings.h"
#include "settings_ui/custom_media.h"

namespace quendra::settings_ui {

using platform::ui::Bounds;
using platform::ui::Control;
using platform::ui::ControlDef;
using platform::ui::FormDef;
using platform::ui::Kind;

namespace {

constexpr FormDef kForm{"Tfcustommedia", "Custom Media", 460, 360, "centred"};
constexpr platform::Rgb kWindowColour{255, 255, 255}, kButtonFace{240, 240, 240};

// Joins the names with newlines, the separator the list rows use between items. The last newline
// is dropped again, which relies on paperList having at least one entry: pop_back on an empty
// string is undefined.
std::string paperNames() {
    std::string names;
    for (std::string_view e : paperList()) names += std::string(paperName(e)) + "\n";
    names.pop_back();
    return names;
}

// Controls are looked up by the name in the second column and hang under the parent named in the
// third, so a renamed row must be renamed in the handlers too. The ink set, dot style and printer
// width lists are stored by row position, so their rows must keep their order.
std::vector<ControlDef> layout() {
    // Built once and kept for the whole run, so the rows can refer to the text after this function
    // has returned.
    static const std::string papers = paperNames();
    return {
        {Kind::PageControl, "PageControl1", "", Bounds{8, 8, 444, 308}},
        {Kind::TabSheet, "TabProperties", "PageControl1", Bounds{}, "Properties"},
        {Kind::Label, "LabelTitle", "TabProperties", Bounds{8, 6, 200, 18}, "Custom Properties", "", "bold font=0,0,128"},
        {Kind::Label, "LabelSubtitle", "TabProperties", Bounds{8, 24, 200, 14}, "Quendra Pro"},
        {Kind::Button, "UpdateButton", "TabProperties", Bounds{350, 6, 75, 25}, "Update"},
        {Kind::CheckBox, "Unidirectional", "TabProperties", Bounds{8, 46, 120, 17}, "Unidirectional"},
        {Kind::Label, "LabelInkSet", "TabProperties", Bounds{8, 72, 60, 14}, "Ink Set"},
        {Kind::ComboBox, "InkSetList", "TabProperties", Bounds{70, 68, 220, 21}, "", "", "",
         "0.   4 Color CMYK\n1.   6 Color CMYK+Or+Gr\n2.   6 Color CMYK+Lc+Lm\n3.   8 Color CMYK+Or+Gr+Lc+Lm\n"
         "4.   8 Color CMYK+Lc+Lm+Mc+mM"},
        {Kind::PaintBox, "InkPicture", "TabProperties", Bounds{300, 40, 128, 52}},
        {Kind::GroupBox, "GroupPreset", "TabProperties", Bounds{8, 98, 420, 90}, "Preset"},
        {Kind::Button, "DraftButton", "GroupPreset", Bounds{8, 20, 60, 23}, "Draft"},
        {Kind::Button, "NormalButton", "GroupPreset", Bounds{72, 20, 60, 23}, "Normal"},
        {Kind::Button, "HiResButton", "GroupPreset", Bounds{136, 20, 60, 23}, "Hi-Res"},
        {Kind::Label, "PresetText", "GroupPreset", Bounds{204, 22, 210, 66},
         "Preset Settings:\r\nSelect one of the preset printing modes above, to automatlically set the recomended "
         "items, such as dot style, passes, dpi, etc."},
        {Kind::Label, "LabelPasses", "TabProperties", Bounds{8, 198, 80, 14}, "Passes:"},
        {Kind::SpinEdit, "PassesEdit", "TabProperties", Bounds{90, 194, 60, 21}},
        {Kind::Label, "LabelDotStyle", "TabProperties", Bounds{8, 226, 80, 14}, "Dot Style"},
        {Kind::ComboBox, "DotStyleList", "TabProperties", Bounds{90, 222, 100, 21}, "", "", "",
         "0.  N\n1.  K4\n2.  K5\n3.  V1\n4.  V2\n5.  V3"},
        {Kind::Label, "LabelXDpi", "TabProperties", Bounds{220, 198, 50, 14}, "X DPI:"},
        {Kind::SpinEdit, "XDpiEdit", "TabProperties", Bounds{280, 194, 60, 21}},
        {Kind::Label, "LabelYDpi", "TabProperties", Bounds{220, 226, 50, 14}, "Y DPI:"},
        {Kind::SpinEdit, "YDpiEdit", "TabProperties", Bounds{280, 222, 60, 21}},
        {Kind::Label, "LabelInksetNumber", "TabProperties", Bounds{8, 254, 80, 14}, "Inkset#"},
        {Kind::SpinEdit, "InksetEdit", "TabProperties", Bounds{90, 250, 60, 21}},

        {Kind::TabSheet, "TabSize", "PageControl1", Bounds{}, "Page Size"},
        {Kind::Label, "LabelSizes", "TabSize", Bounds{8, 6, 150, 14}, "Standard Sizes:"},
        {Kind::ListBox, "PaperList", "TabSize", Bounds{8, 22, 150, 250}, "", "", "", papers},
        {Kind::Label, "LabelPrinterWidth", "TabSize", Bounds{170, 6, 120, 14}, "Printer Width:"},
        {Kind::ComboBox, "PrinterWidthList", "TabSize", Bounds{170, 22, 120, 21}, "", "", "",
         "24 Inch\n36 Inch\n42 Inch\n50 Inch\n54 Inch\n60 Inch"},
        {Kind::Label, "LabelPageWidth", "TabSize", Bounds{170, 58, 76, 14}, "Page Width"},
        {Kind::NumEdit, "PageWidthEdit", "TabSize", Bounds{250, 54, 80, 21}},
        {Kind::Label, "LabelPageHeight", "TabSize", Bounds{170, 86, 76, 14}, "Page Height"},
        {Kind::NumEdit, "PageHeightEdit", "TabSize", Bounds{250, 82, 80, 21}},
        {Kind::SpeedButton, "MmButton", "TabSize", Bounds{340, 54, 40, 21}, "mm", "", "group=3 down"},
        {Kind::SpeedButton, "InchButton", "TabSize", Bounds{384, 54, 40, 21}, "inch", "", "group=3"},
        {Kind::GroupBox, "GroupMedia", "TabSize", Bounds{170, 116, 120, 70}, "Media"},
        {Kind::RadioButton, "RollRadio", "GroupMedia", Bounds{10, 20, 100, 17}, "Roll", "", "checked"},
        {Kind::RadioButton, "SheetRadio", "GroupMedia", Bounds{10, 42, 100, 17}, "Sheet"},
        {Kind::GroupBox, "GroupOrientation", "TabSize", Bounds{300, 116, 128, 70}, "Orientation"},
        {Kind::RadioButton, "PortraitRadio", "GroupOrientation", Bounds{10, 20, 108, 17}, "Portriat", "", "checked"},
        {Kind::RadioButton, "LandscapeRadio", "GroupOrientation", Bounds{10, 42, 108, 17}, "&Landscape"},

        {Kind::Button, "OKButton", "", Bounds{288, 326, 75, 25}, "OK", "", "modal=ok"},
        {Kind::Button, "CancelButton", "", Bounds{372, 326, 75, 25}, "Cancel", "", "modal=cancel"},
    };
}

// The rows of the two pages, the page control's and the buttons' left out.
std::vector<ControlDef> pageRows() {
    // A host window brings its own page control and closing buttons. Leaving PageControl1 out also
    // ends the walk up the parents in customMediaPages at the tab sheets.
    std::vector<ControlDef> rows;
    for (const ControlDef& d : layout())
        if (d.name != "PageControl1" && d.name != "OKButton" && d.name != "CancelButton") rows.push_back(d);
    return rows;
}

// Accepts the text only if all of it, apart from surrounding blanks, is one decimal integer that
// fits 32 bits. "12" and "-5" pass; an empty edit, "12x", "+5" and "99999999999" give none,
// because from_chars stops early or reports an error.
std::optional<std::int32_t> integerOf(const Control& c) {
    const std::string t = platform::trim(c.text);
    std::int32_t v = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (t.empty() || ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
    return v;
}

}  // namespace

// ---- TmmNumEdit ---------------------------------------------------------------------

void TmmNumEdit::setMillimetres(double mm) {
    // mm_ keeps the exact value and the text is only its display. With typed_ cleared, millimetres
    // answers from mm_, so 210 mm switched to inches and back is still exactly 210, however the
    // text was rounded.
    mm_ = mm;
    typed_ = false;
    edit_.text = pageSizeText(mm_, inches_);
}

std::optional<double> TmmNumEdit::millimetres() const {
    // The text counts only after textTyped; until then a stored value is returned without going
    // through its displayed form.
    if (!typed_) return mm_;
    return pageSizeFromText(edit_.text, inches_);
}

void TmmNumEdit::setInches(bool inches) {
    if (inches == inches_) return;
    // The value has to be read before inches_ changes, because typed text is in the old unit: "10"
    // typed in inches is 254 mm and is then shown as millimetres. Text that is not a number stays
    // in the edit, and just the unit it will be read in changes.
    if (auto mm = millimetres()) {
        inches_ = inches;
        setMillimetres(*mm);
    } else {
        inches_ = inches;
    }
}

// ---- The form -----------------------------------------------------------------------

Tfcustommedia::Tfcustommedia(plugin::DriverSettings& settings, platform::Ui& ui)
    : Tfcustommedia(settings, ui, nullptr) {}

// The host must already contain the rows from customMediaPages, because the constructor looks the
// controls up and fills them at once. It must also outlive this object, which keeps a reference to
// it.
Tfcustommedia::Tfcustommedia(plugin::DriverSettings& settings, platform::Ui& ui, platform::ui::Form& host)
    : Tfcustommedia(settings, ui, &host) {}

// A null host makes the form work on its own controls. host_ has to stay declared before
// pageWidth_ and pageHeight_, since members are initialised in declaration order and both edits
// bind to controls found through it. The base form builds its own set of controls in either case.
Tfcustommedia::Tfcustommedia(plugin::DriverSettings& settings, platform::Ui& ui, platform::ui::Form* host)
    : Form(kForm, layout()),
      host_(host ? *host : *this),
      settings_(settings),
      ui_(ui),
      pageWidth_(host_["PageWidthEdit"]),
      pageHeight_(host_["PageHeightEdit"]) {
    description = "custom media form";
    host_["InkSetList"].onChange = [this] { InkSetListChange(); };
    for (const char* spin : {"PassesEdit", "XDpiEdit", "YDpiEdit"}) host_[spin].onChange = [this] { SpinChange(); };
    host_["InksetEdit"].onChange = [this] { InksetNumberChange(); };
    host_["UpdateButton"].onClick = [this] { collectAndShow(); };
    host_["DraftButton"].onClick = [this] { PresetClick("DRAFT"); };
    host_["NormalButton"].onClick = [this] { PresetClick("NORMAL"); };
    host_["HiResButton"].onClick = [this] { PresetClick("HIRES"); };
    host_["PrinterWidthList"].onChange = [this] { PrinterWidthChange(); };
    host_["RollRadio"].onClick = [this] { MediaClick(); };
    host_["SheetRadio"].onClick = [this] { MediaClick(); };
    host_["PaperList"].onClick = [this] { PaperListClick(); };
    host_["PortraitRadio"].onClick = [this] { OrientationClick(); };
    host_["LandscapeRadio"].onClick = [this] { OrientationClick(); };
    host_["MmButton"].onClick = [this] { UnitClick(); };
    host_["InchButton"].onClick = [this] { UnitClick(); };
    // Marks the edit as typed, so that the next read parses its text and no longer returns the
    // stored millimetres.
    host_["PageWidthEdit"].onChange = [this] { pageWidth_.textTyped(); };
    host_["PageHeightEdit"].onChange = [this] { pageHeight_.textTyped(); };
    // This is set on the form itself and not on host_, so it serves the stand-alone window. An
    // embedding dialog calls Collect from its own Collect.
    onClose = [this] {
        if (modalResult == platform::ModalResult::OK) Collect();
    };
    Show();
}

void Tfcustommedia::Show() {
    refreshing_ = true;
    const plugin::DriverSettings& s = settings_;
    Control& widths = host_["PrinterWidthList"];
    // An index outside the known widths shows an empty list with nothing selected; the ink set
    // below is treated the same way. An unknown dot style falls back to row 0.
    widths.itemIndex = s.RollWidthIndex >= 0 && s.RollWidthIndex < plugin::kRollWidthCount ? s.RollWidthIndex : -1;
    widths.text = widths.itemIndex >= 0 ? widths.items[static_cast<std::size_t>(widths.itemIndex)] : "";
    host_["RollRadio"].checked = s.RollMedia != 0;
    host_["SheetRadio"].checked = s.RollMedia == 0;
    host_["Unidirectional"].checked = s.Unidirectional != 0;
    Control& inkSets = host_["InkSetList"];
    inkSets.itemIndex = s.InkSet >= 0 && s.InkSet < static_cast<int>(inkSets.items.size()) ? s.InkSet : -1;
    inkSets.text = inkSets.itemIndex >= 0 ? inkSets.items[static_cast<std::size_t>(inkSets.itemIndex)] : "";
    host_["InksetEdit"].text = std::to_string(s.InkSet);
    Control& dots = host_["DotStyleList"];
    dots.itemIndex = s.DotMode >= 0 && s.DotMode < static_cast<int>(dots.items.size()) ? s.DotMode : 0;
    dots.text = dots.items[static_cast<std::size_t>(dots.itemIndex)];
    host_["PassesEdit"].text = std::to_string(s.Passes);
    host_["XDpiEdit"].text = std::to_string(s.XResolution);
    host_["YDpiEdit"].text = std::to_string(s.YResolution);
    pageWidth_.setMillimetres(s.PageWidth);
    pageHeight_.setMillimetres(s.PageHeight);
    // Needs the radio buttons set above, as it picks the height edit's colour from SheetRadio. The
    // picture likewise reads its ink set from InksetEdit and so follows that edit.
    MediaClick();
    drawInkPicture();
    refreshing_ = false;
    host_.changed();
}

void Tfcustommedia::Collect() {
    plugin::DriverSettings& s = settings_;
    // All edits are read before the record is touched. One unreadable edit therefore leads to the
    // print defaults and never to a mix of new and old fields.
    const auto inkSet = integerOf(host_["InksetEdit"]);
    const auto passes = integerOf(host_["PassesEdit"]);
    const auto xdpi = integerOf(host_["XDpiEdit"]);
    const auto ydpi = integerOf(host_["YDpiEdit"]);
    const auto width = pageWidth_.millimetres(), height = pageHeight_.millimetres();
    if (!inkSet || !passes || !xdpi || !ydpi || !width || !height) {
        plugin::installPrintDefaults(s);
        return;
    }
    // Maps "nothing selected" to the last row: -1 gives 5 % 6 = 5, the 60 inch entry, while 0 to 5
    // stay as they are.
    s.RollWidthIndex = (host_["PrinterWidthList"].itemIndex + 6) % 6;
    s.RollMedia = host_["RollRadio"].checked ? 1 : 0;
    s.Unidirectional = host_["Unidirectional"].checked ? 1 : 0;
    const int dot = host_["DotStyleList"].itemIndex;
    s.DotMode = dot >= 0 ? dot : 0;
    // The number edit decides, not the list, so a set beyond the list can be stored: 7 is kept as
    // 7, and Show then leaves the list without a selection.
    s.InkSet = *inkSet;
    s.Passes = *passes;
    s.XResolution = *xdpi;
    s.YResolution = *ydpi;
    s.PageWidth = static_cast<float>(*width);
    s.PageHeight = static_cast<float>(*height);
}

void Tfcustommedia::drawInkPicture() {
    Control& picture = host_["InkPicture"];
    const auto inkSet = integerOf(host_["InksetEdit"]);
    // An unreadable number or a set without a picture yields an empty bitmap, which replaces the
    // picture of the previous set.
    auto bmp = inkSet ? inkSetPicture(*inkSet, picture.bounds.width, picture.bounds.height) : std::nullopt;
    picture.setPicture(bmp ? std::move(*bmp) : platform::Bitmap());
}

void Tfcustommedia::InkSetListChange() {
    const int index = host_["InkSetList"].itemIndex;
    // Collect reads the ink set from InksetEdit, so the choice must be copied there first or the
    // next Show would put the old set back.
    if (index >= 0) host_["InksetEdit"].text = std::to_string(index);
    collectAndShow();
}

void Tfcustommedia::SpinChange() {
    // Show changes these edits one after another; collecting in between would store values it has
    // not yet replaced.
    if (!refreshing_) collectAndShow();
}

// Only the picture follows the number at once. The record receives it with the next Collect.
void Tfcustommedia::InksetNumberChange() { drawInkPicture(); }

void Tfcustommedia::PresetClick(std::string_view printMode) {
    // The preset goes straight into the record without a Collect before it, so the controls are
    // then refilled from the record.
    plugin::applyPrintMode(settings_, printMode);
    showSettings();
    ui_.beep();
}

void Tfcustommedia::PrinterWidthChange() {
    if (refreshing_) return;
    const int index = host_["PrinterWidthList"].itemIndex;
    // A printer width implies roll media. The page takes the roll's width and a height of 0, and
    // these values stay in the controls until the next Collect.
    host_["RollRadio"].checked = true;
    host_["SheetRadio"].checked = false;
    MediaClick();
    pageWidth_.setMillimetres(plugin::rollWidth(index));
    pageHeight_.setMillimetres(0);
}

void Tfcustommedia::MediaClick() {
    // A white height edit goes with sheets and a grey one with rolls. Only the colour changes:
    // Collect reads the height for both kinds of media.
    host_["PageHeightEdit"].colour = host_["SheetRadio"].checked ? kWindowColour : kButtonFace;
}

void Tfcustommedia::PaperListClick() {
    const int index = host_["PaperList"].itemIndex;
    if (index < 0 || index >= static_cast<int>(paperList().size())) return;
    // The list rows come from the same paperList, so the row number is also the entry's index. An
    // entry without a size, such as "Custom", leaves both edits as they are.
    const auto size = paperSize(paperList()[static_cast<std::size_t>(index)], landscape_);
    if (!size) return;
    pageWidth_.setMillimetres(size->width);
    pageHeight_.setMillimetres(size->height);
}

void Tfcustommedia::OrientationClick() {
    const bool landscape = host_["LandscapeRadio"].checked;
    // Clicking the orientation already in force must not swap the sides again.
    if (landscape == landscape_) return;
    landscape_ = landscape;
    // Swaps the sides in millimetres, so 210 x 297 becomes 297 x 210 in either unit. If one edit
    // is unreadable neither changes, but landscape_ is already set and applies to the next paper
    // chosen.
    const auto w = pageWidth_.millimetres(), h = pageHeight_.millimetres();
    if (!w || !h) return;
    pageWidth_.setMillimetres(*h);
    pageHeight_.setMillimetres(*w);
}

void Tfcustommedia::UnitClick() {
    const bool inches = host_["InchButton"].down;
    pageWidth_.setInches(inches);
    pageHeight_.setInches(inches);
}

// The returned rows are in the order a host should append them, with pageControl replacing the
// parent of both tab sheets. Other rows keep their parents, because their group boxes move along
// with them.
std::vector<ControlDef> customMediaPages(std::string_view pageControl) {
    // Last page first: "Page Size", then "Properties", each followed by its controls.
    std::vector<ControlDef> rows = pageRows(), moved;
    for (std::string_view page : {std::string_view("TabSize"), std::string_view("TabProperties")}) {
        for (ControlDef d : rows) {
            bool inPage = d.name == page;
            // Climbs from parent to parent until it meets the page or runs out of rows. RollRadio
            // goes to GroupMedia and then TabSize, so it belongs to that page; for the other page
            // the climb ends at PageControl1, which has no row here.
            for (std::string_view p = d.parent; !inPage && !p.empty();) {
                if (p == page) inPage = true;
                std::string_view up;
                for (const ControlDef& o : rows)
                    if (o.name == p) up = o.parent;
                p = up;
            }
            if (!inPage) continue;
            if (d.name == page) d.parent = pageControl;
            moved.push_back(d);
        }
    }
    return moved;
}

bool editCustomMedia(platform::Ui& ui, plugin::DriverSettings& settings) {
    // The form writes to the record while it is open, for instance on Update or a changed DPI, so
    // Cancel needs this copy to bring the old values back.
    const plugin::DriverSettings kept = settings;
    Tfcustommedia form(settings, ui);
    if (ui.showModal(form) == platform::ModalResult::OK) {
        if (form.closed()) form.Collect();
        return true;
    }
    settings = kept;
    return false;
}

}  // namespace quendra::settings_ui
