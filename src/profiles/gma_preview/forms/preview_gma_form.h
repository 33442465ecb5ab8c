#pragma once
// The soft-proof window "Soft Proof Virtual Printout Window V1.0": the preview image
// mapped with the colour engine's active gamut-mapping record, a probe colour with its
// reproduction, the patch grids, anchor bars and the lightness-chroma slice at the
// probe's hue, and the controls that tune the active record in place.
//
// The windows of other tools are reached through the door hooks; a hook left empty
// says that the tool is not available yet and changes nothing.

#include <functional>
#include <string>

#include "colour/colour_engine.h"
#include "platform/ui.h"
#include "platform/ui/form.h"
#include "profiles/gma_preview/preview_views.h"

namespace quendra::profiles::gma_preview {

// What the GMA window buttons ask of the window holder.
enum class GmaWindowRequest { Add, Original, List, AddAll, ShowGraph };

class TFPREVIEWGMA : public platform::ui::Form {
public:
    TFPREVIEWGMA(colour::ColourEngine& engine, platform::Ui& ui);

    // Doors. Each hook is set by whoever opens the window.
    std::function<void(TFPREVIEWGMA&, GmaWindowRequest)> gmaWindows;   // Add, Original, List, Add All, Show Graph
    std::function<void(TFPREVIEWGMA&)> openSamples;                     // "Samples": the print wizard
    std::function<void(TFPREVIEWGMA&)> openMonitorTool;                 // "Calibration"
    std::function<void(TFPREVIEWGMA&)> openGmaEditor;                   // "Advanced", after its warning
    std::function<void(TFPREVIEWGMA&)> openBlackGeneration;             // "UCR / GCR"; the editor when empty
    // The driver's print callback (kind, picture, resolution x, y); empty: not registered.
    std::function<void(int kind, const platform::Bitmap& picture, int x, int y)> printCallback;
    // The page the host set, in thousandths of its unit (PageWidth x 1000, rounded).
    int pageWidth = 0, pageHeight = 0;

    // Copies the record into the active and the saved record and shows it.
    void loadRecord(const colour::GmaRecord& record, bool disableAdd);
    void repaintPreview();
    void fillList();

    const colour::GmaRecord& savedRecord() const { return saved_; }
    const Probe& probe() const { return probe_; }
    int selectedAnchor() const { return probe_.anchor; }

    // Event handlers.
    void FormShow();
    void pMouseDown(int x, int y);
    void pageButtonClick(int page);
    void HideClick();
    void ScrollBar1Change();
    void ScrollBar2Change();
    void ScrollBar3Change();
    void hueBarsEndScroll();
    void hueStepClick(int step);
    void SpeedButton8Click();
    void swatchMouseDown(const std::string& box, int x, int y);
    void P3MouseMove(int x, int y);
    void globalChange(int global);
    void scgammaChange();
    void imageEndScroll();
    void resetClick(int global);
    void nudgeClick(const std::string& bar, int sign);
    void ScrollBar4Change();
    void COMBOGMAChange();
    void quickClick(int intent);
    void OpenGmaClick();
    void SaveGmaClick();
    void MakeDefaultClick();
    void ThumbnailClick();
    void AdvancedClick();

private:
    void setBar(const std::string& name, int position);
    void showValues();
    void apply();
    void probeWith(colour::Rgb8 rgb);
    void paintPatches();
    void paintProbeViews();
    void loadSection(const std::string& section);
    void notAvailable(const std::string& what);
    void setStatus(int panel, std::string text);   // the three panels, shown on two lines
    void setWidth(int width);

    colour::ColourEngine& engine_;
    platform::Ui& ui_;
    colour::GmaRecord saved_{};
    Probe probe_;
};

// Show GMA preview: the window on the record (its test picture first when there is no
// preview image); on Accept the active record is copied into `record` and true returned.
// configure sets the doors and the print callback of the window before it is shown.
bool showGmaPreview(colour::ColourEngine& engine, platform::Ui& ui, colour::GmaRecord& record,
                    const std::function<void(TFPREVIEWGMA&)>& configure = {});

}  // namespace quendra::profiles::gma_preview
