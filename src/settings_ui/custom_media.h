#pragma once
// What the custom media form computes: the standard paper list, a paper entry as a
// page size, the millimetre / inch display of the page-size edits and the ink set
// pictures.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/bitmap.h"

namespace quendra::settings_ui {

// "ANSI A\t8.5\t11\ti" ... "COREL\t30\t30\ti", then "Custom": name, width, height and unit
// ("i" inches, "m" millimetres) separated by tabs.
std::span<const std::string_view> paperList();
std::string_view paperName(std::string_view entry);   // the text before the first tab

struct PageSize {
    double width = 0, height = 0;   // millimetres
};
// The size an entry gives in portrait or landscape; none for "Custom" (fewer than three
// parts after the name). Throws std::invalid_argument ("'x' is not a valid floating point
// value") for sizes that are not decimal numbers.
std::optional<PageSize> paperSize(std::string_view entry, bool landscape);

// The page-size edits hold millimetres and show them in millimetres or inches.
std::string pageSizeText(double mm, bool inches);
// The millimetres a shown text stands for; none when it is not a number.
std::optional<double> pageSizeFromText(std::string_view text, bool inches);

// The ink set's picture: a swatch per ink, in printing order; none for sets beyond the
// picture list (0 ... 4).
std::optional<platform::Bitmap> inkSetPicture(int inkSet, int width, int height);
inline constexpr int kInkSetPictureCount = 5;

}  // namespace quendra::settings_ui
