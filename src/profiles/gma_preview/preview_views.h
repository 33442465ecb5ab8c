#pragma once
// The pictures and figures of the soft-proof window, drawn in the core on the colour
// engine's own functions: the proof with its shadow, the probe and its reproduction,
// the patch grids along the monitor boundary, the anchor bars, the hue-shift strip,
// the slider marker and the lightness-chroma slice at the probe's hue.
//
// Every function works on the engine's active record; the strip changes the selected
// anchor's H0 while it draws and puts it back.

#include <optional>
#include <string>

#include "colour/colour_engine.h"
#include "platform/bitmap.h"
#include "platform/rgb.h"

namespace quendra::profiles::gma_preview {

// A colour in the form of the window's swatches.
platform::Rgb toRgb(colour::Rgb8 c);
colour::Rgb8 toRgb8(platform::Rgb c);
// An anchor's display colour 0x00BBGGRR.
colour::Rgb8 anchorColour(const colour::HueAnchor& a);

// RGB to Jab of the default monitor with its black neutralised: where every probe starts.
colour::Jab neutralJab(colour::ColourEngine& engine, colour::Rgb8 rgb);

// The colour the printer gives a neutralised Jab, shown on the default monitor: the tone
// and chroma step and the Default method, whatever the record's method.
colour::Rgb8 reproductionColour(colour::ColourEngine& engine, const colour::Jab& jab);

// The anchor whose stored hue lies nearest (no wrap-around: 359 degrees is nearer the
// last anchor than the first); the first of equal distances. hue in [0, 2 pi).
int nearestAnchor(const colour::GmaRecord& rec, double hue);

struct Probe {
    colour::Rgb8 colour{255, 255, 255};
    colour::Jab jab;              // neutralised
    double hue = 0.0;             // radians, [0, 2 pi)
    int hueDegrees = 0;           // whole degrees, 0 ... 359
    int anchor = 0;               // nearest hue anchor
    colour::Rgb8 reproduction;
    colour::Lab predicted;        // the predicted print colour
    std::string status;           // the status bar's probe readout
};
Probe probeColour(colour::ColourEngine& engine, colour::Rgb8 rgb);

// The n x n patch grids: the monitor boundary at the probe's hue from its black end to
// its white end, as calibrated monitor colours (originals) and as reproductions.
void paintPatchGrids(colour::ColourEngine& engine, int hueDegrees, int n, platform::Bitmap& originals,
                     platform::Bitmap& reproductions);

// The twelve anchors (the selected one framed twice) and their reproductions.
void paintAnchorBar(const colour::GmaRecord& rec, int selected, platform::Bitmap& bar);
void paintReproducedAnchorBar(colour::ColourEngine& engine, platform::Bitmap& bar);
// The hint over the anchor bar at pointer x: "Hue: Red (27 Deg)".
std::string anchorBarHint(const colour::GmaRecord& rec, int x, int width);

// The selected anchor's reproduction for hue shifts -50 ... +50 degrees, centre marked.
void paintHueShiftStrip(colour::ColourEngine& engine, int anchor, platform::Bitmap& strip);
// The hue bar's marker at a position -100 ... 100 of a strip stripWidth wide.
void paintSliderMarker(int position, int stripWidth, platform::Rgb background, platform::Bitmap& marker);

// Monitor and printer gamuts in the lightness-chroma plane at the probe's hue (right) and
// the opposite hue (left), the probe and its mapped point; coloured in when asked.
// Returns the hue label: "Hue Angle: 27.1 Deg.".
std::string paintGamutSlice(colour::ColourEngine& engine, const Probe& probe, bool coloured, platform::Bitmap& slice);

// Where the proof sits in the paint box.
struct ProofPlacement {
    int left = 0, top = 0, width = 0, height = 0;
};
ProofPlacement proofPlacement(const colour::ColourEngine& engine, int boxWidth, int boxHeight);
// The proof at the source size, centred in a box of that size on the box colour, with a
// (226, 226, 226) shadow. Empty box colour and no picture without a preview image.
platform::Bitmap renderProofBox(const colour::ColourEngine& engine, int boxWidth, int boxHeight,
                                platform::Rgb boxColour);
// The source colour of the palette entry under a point of the box; none outside the
// image or while the palette has fewer than two entries.
std::optional<colour::Rgb8> proofProbeColour(const colour::ColourEngine& engine, int boxWidth, int boxHeight, int x,
                                             int y);

// The 64-patch test picture of a window opened without a preview image: 80 x 320.
platform::Bitmap testPicture();

}  // namespace quendra::profiles::gma_preview
