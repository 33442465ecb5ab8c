#pragma once
// The colour graph window ("Color Specific Parameters"): a stay-on-top tool window that
// plots two hue parameters of the active GMA record; the GMA preview calls update()
// whenever its current colour or parameters change.

#include "colour/colour_engine.h"
#include "platform/ui/form.h"

namespace quendra::profiles {

class TColourGraph : public platform::ui::Form {
public:
    explicit TColourGraph(colour::ColourEngine& engine);

    int selectedAnchor = 0;
    // Repaints from the engine's active record with the anchor selected.
    void update(int selected);
    void update() { update(selectedAnchor); }

private:
    colour::ColourEngine& engine_;
};

}  // namespace quendra::profiles
