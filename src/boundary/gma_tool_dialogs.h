#pragma once
// The GMA tools' windows opened for a host or the command line: the window holder on a
// window-list file, the colour chart and the print wizard, and the driver's print
// callback of the GMA preview (kind 2: an L*a*b* picture printed as a job, then the
// current profile loaded again).

#include <filesystem>
#include <memory>

#include "profiles/gma_windows/gma_window_list.h"

namespace quendra::plugin {
class Driver;
}

namespace quendra::profiles {
class TColourGraph;
class TGmaWindowHolder;
namespace gma_preview {
class TFPREVIEWGMA;
enum class GmaWindowRequest;
}  // namespace gma_preview
}  // namespace quendra::profiles

namespace quendra::boundary {

profiles::PrintCallback previewPrintCallback(plugin::Driver& driver);

// True when the window closed with OK.
bool showGmaWindows(plugin::Driver& driver, const std::filesystem::path& windowList);
bool showColourChart(plugin::Driver& driver);
// The variants of the window-list file printed; on OK they are saved under its name again.
bool showPrintSamples(plugin::Driver& driver, const std::filesystem::path& windowList);

// The colour graph of the settings' GMA record, and the bitmap editor on a picture file
// (the file itself is left as it is).
bool showColourGraph(plugin::Driver& driver);
bool showBitmapEditor(plugin::Driver& driver, const std::filesystem::path& picture);

// The program-wide list of GMA windows.
profiles::GmaWindowList& programWindowList();

// The GMA preview's doors to the window holder, the colour graph and the print wizard,
// for one opening of the preview: the holder and the graph are made on first use, the
// list of windows is the program's.
class GmaToolWindows {
public:
    explicit GmaToolWindows(plugin::Driver& driver);
    ~GmaToolWindows();
    void connect(profiles::gma_preview::TFPREVIEWGMA& preview);

private:
    profiles::TGmaWindowHolder& holder();
    void request(profiles::gma_preview::TFPREVIEWGMA& preview, profiles::gma_preview::GmaWindowRequest r);
    void printVisibleSamples();
    plugin::Driver& driver_;
    std::unique_ptr<profiles::TGmaWindowHolder> holder_;
    std::unique_ptr<profiles::TColourGraph> graph_;
};

}  // namespace quendra::boundary
