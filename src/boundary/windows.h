#pragma once
// What Choose_Plugin_Data opens for each selector: one table, filled here at the top of
// the plug-in, so that the job layer and everything below it never include a window.
// A selector the table does not hold chooses nothing.

#include <cstdint>
#include <span>

namespace quendra::plugin {

class Driver;

struct SelectorWindow {
    std::int32_t selector;
    // Shows the window (or does the selector's work) on the driver's settings record;
    // true when something was chosen.
    bool (*choose)(Driver& driver);
};

std::span<const SelectorWindow> selectorWindows();

// The entry of a selector, or nullptr.
const SelectorWindow* findSelectorWindow(std::int32_t selector);

}  // namespace quendra::plugin
