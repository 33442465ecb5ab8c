/*
 * Wraps the plug-in's exports and settings store for the commands, and turns record text and
 * numbers into printable or JSON form. Exceptions from loading a picture or using the store are
 * rethrown as CommandError, with status 2 for the picture and 1 for the store. Both text writers
 * share one UTF-8 check and differ in how they escape what it rejects.
 */
#include "plugin_session.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/image_io.h"
#include "platform/text.h"
#include "plugin/driver.h"
#include "plugin/settings.h"
#include "quendra/plugin.h"

namespace quendra::cli {

plugin::DriverSettings pluginRecord() {
    plugin::DriverSettings s{};
    Get_Plugin_Data(&s);
    return s;
}

plugin::DriverSettings startPlugin() {
    Initialize_Plugin();
    return pluginRecord();
}

void setPreviewPicture(const std::filesystem::path& picture) {
    platform::Bitmap bitmap;
    try {
        bitmap = platform::loadBitmap(picture, 24);
    } catch (const std::exception& e) {
        throw CommandError(std::string("cannot read the preview picture: ") + e.what(), 2);
    }
    // Comes after the picture is decoded, so an unreadable file fails before the plug-in's profile
    // is touched.
    Plugin_Load_Profile();
    Quendra_BitmapHandle handle = Quendra_Bitmap_Create(bitmap.width(), bitmap.height(), 24);
    if (!handle) throw CommandError("the preview picture is too large", 2);
    const auto rowBytes = static_cast<std::size_t>(bitmap.width()) * 3;
    // Copies row by row through each bitmap's own scan line pointer, so the two need not share a
    // row stride; only the three bytes per pixel are copied, no padding.
    for (int y = 0; y < bitmap.height(); ++y) std::memcpy(Quendra_Bitmap_ScanLine(handle, y), bitmap.scanLine(y), rowBytes);
    Set_Plugin_Preview(handle);
    Quendra_Bitmap_Free(handle);
}

platform::Registry userRegistry() { return platform::Registry(platform::Registry::defaultRoot()); }

const platform::Folders& userFolders() {
    // Built on the first call; later calls return a reference to the same object.
    static const platform::Folders folders = plugin::Services::systemFolders();
    return folders;
}

void saveRecord(const plugin::DriverSettings& s) {
    try {
        auto registry = userRegistry();
        plugin::saveSettings(registry, s);
    } catch (const std::exception& e) {
        throw CommandError(std::string("cannot save the settings: ") + e.what(), 1);
    }
}

platform::Registry::KeyLock lockSettings() {
    try {
        auto registry = userRegistry();
        return plugin::lockSettingsStore(registry);
    } catch (const std::exception& e) {
        throw CommandError(std::string("cannot save the settings: ") + e.what(), 1);
    }
}

namespace {

// The length of the well-formed UTF-8 sequence of two bytes or more at text[i] that is no
// control character (U+0080 ... U+009F); 0 for anything else.
std::size_t utf8Sequence(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = byte(i);
    // The lead byte gives the length. C0 and C1 could only begin overlong forms, and F5 upward
    // would pass U+10FFFF, so they get 0. For E2 82 AC, n is 3 and both following bytes pass the
    // continuation test.
    std::size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    // A sequence cut off by the end of the text is rejected before its missing bytes are read.
    if (n == 0 || i + n > text.size()) return 0;
    for (std::size_t k = 1; k < n; ++k)
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
    const unsigned char d = byte(i + 1);
    if ((c == 0xE0 && d < 0xA0) || (c == 0xED && d > 0x9F) || (c == 0xF0 && d < 0x90) || (c == 0xF4 && d > 0x8F))
        return 0;   // overlong, surrogate or past U+10FFFF
    // C2 80 to C2 9F encode the control characters. Returning 0 makes the callers escape both
    // bytes separately: quoted writes C2 85 as \xC2\x85.
    if (c == 0xC2 && d < 0xA0) return 0;
    return n;
}

}  // namespace

std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (const std::size_t n = c >= 0x80 ? utf8Sequence(text, i) : 0) {
            out.append(text.substr(i, n));
            // The loop's own ++i steps over the last byte of the sequence.
            i += n - 1;
            continue;
        }
        char buf[8];
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c >= 0x7f) {
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string jsonString(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (const std::size_t n = c >= 0x80 ? utf8Sequence(text, i) : 0) {
            out.append(text.substr(i, n));
            i += n - 1;
            continue;
        }
        char buf[8];
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7f) {
            std::snprintf(buf, sizeof buf, "\\u%04X", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// JSON has no way to write infinity or NaN.
std::string jsonNumber(double v) { return std::isfinite(v) ? platform::floatToStr(v) : "null"; }

}  // namespace quendra::cli
