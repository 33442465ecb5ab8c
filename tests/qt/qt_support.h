#pragma once
// What the Qt tests share: the application (offscreen), widgets of a form found by the
// control's name, and the plug-in loaded as a host loads it.

#include <QApplication>
#include <QImage>
#include <QWidget>

#include <dlfcn.h>
#include <filesystem>
#include <string>

#include "platform/bitmap.h"
#include "platform/qt/qt_form.h"
#include "platform/qt/qt_ui.h"
#include "support/test_support.h"

namespace quendra::test {

inline void ensureQt() { ASSERT_TRUE(platform::qt::ensureApplication()); }

// The folders of a plug-in loaded as a host loads it, all of the test's own: the host
// program's (with the sample profiles in its Profiles folder), Windows, registry and
// temporary folders.
struct PluginFolders {
    TempDir dir;
    ScopedEnv home{"QUENDRA_HOME", (dir / "home").string()};
    ScopedEnv windir{"QUENDRA_WINDIR", (dir / "windows").string()};
    ScopedEnv registry{"QUENDRA_REGISTRY", (dir / "registry").string()};
    ScopedEnv tmp{"TMPDIR", (dir / "tmp").string()};
    PluginFolders() {
        namespace fs = std::filesystem;
        for (const char* sub : {"home/Profiles", "windows", "tmp"}) fs::create_directories(dir / sub);
        for (const auto& e : fs::directory_iterator(fs::path(QUENDRA_CLI_PATH).parent_path() / "Profiles"))
            fs::copy_file(e.path(), dir / "home/Profiles" / e.path().filename());
    }
};

template <typename W>
W* widget(platform::qt::FormWindow& window, std::string_view name) {
    return dynamic_cast<W*>(window.widgetOf(name));
}

// The first pixel where the widget's picture and the bitmap differ, or "".
inline std::string pictureDifference(QWidget* w, const platform::Bitmap& b) {
    const QImage shot = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (shot.width() < b.width() || shot.height() < b.height()) return "the widget is smaller than the picture";
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) {
            const QRgb q = shot.pixel(x, y);
            const std::uint8_t* p = b.scanLine(y) + x * b.bytesPerPixel();
            if (qRed(q) != p[2] || qGreen(q) != p[1] || qBlue(q) != p[0])
                return "pixel " + std::to_string(x) + "," + std::to_string(y);
        }
    return "";
}

// Processes events until the condition holds or a second passed.
template <typename F>
bool waitFor(F&& condition) {
    for (int i = 0; i < 100 && !condition(); ++i) QApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

template <typename F>
F symbol(void* lib, const char* name) {
    return reinterpret_cast<F>(dlsym(lib, name));
}

}  // namespace quendra::test
