#pragma once
// The black generation editor ("Black Generation Options"): edits the colour engine's
// live UCR block with its curves drawn as they change; every close but Accept puts
// back the block it opened with.

#include "colour/colour_engine.h"
#include "platform/ui.h"
#include "platform/ui/form.h"
#include "model/records.h"

namespace quendra::gamut_tools {

class Tfblackgeneration : public platform::ui::Form {
public:
    explicit Tfblackgeneration(colour::ColourEngine& engine);

    const plugin::UcrSettings& saved() const { return saved_; }

    // Event handlers.
    void FormShow();
    void ValueChange();
    void PresetChange();
    void ResetClick();
    void GraphMouseMove(int x, int y);
    void FormClose();

private:
    void loadControls();
    void redraw();
    colour::ColourEngine& engine_;
    plugin::UcrSettings saved_;
    bool loading_ = false;
};

// Opens the editor modally on the engine's live block; true when the user pressed Accept.
bool editBlackGeneration(platform::Ui& ui, colour::ColourEngine& engine);

}  // namespace quendra::gamut_tools
