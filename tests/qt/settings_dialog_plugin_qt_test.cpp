// The settings dialog opened as a host opens it, Choose_Plugin_Data(1) through the
// plug-in's C interface, and driven as widgets: a screening method, "Select Profile" into
// the profile manager and back, then OK stores the record; Cancel leaves the store.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <filesystem>

#include "model/records.h"
#include "platform/registry.h"
#include "plugin/settings.h"
#include "qt/qt_support.h"
#include "quendra/plugin.h"
#include "support/test_support.h"

using namespace quendra;
namespace fs = std::filesystem;

namespace {

template <typename W>
W* child(QWidget* dialog, const char* name) {
    return dialog ? dialog->findChild<W*>(name) : nullptr;
}

}  // namespace

TEST(SettingsDialogPluginQt, SelectProfileLeadsToTheManagerAndOkStoresTheChoice) {
    test::ensureQt();
    const test::PluginFolders folders;
    const test::TempDir& dir = folders.dir;
    void* lib = dlopen(QUENDRA_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    test::symbol<void (*)()>(lib, "Initialize_Plugin")();
    auto choose = test::symbol<uint8_t (*)(int32_t)>(lib, "Choose_Plugin_Data");
    auto getData = test::symbol<int32_t (*)(void*)>(lib, "Get_Plugin_Data");
    plugin::DriverSettings before{};
    getData(&before);

    bool managerShown = false, settingsShown = false;
    std::string profileShown;
    QTimer::singleShot(50, [&] {
        QWidget* settings = QApplication::activeModalWidget();
        ASSERT_NE(settings, nullptr);
        settingsShown = settings->windowTitle() == "Printer Settings";
        auto* fm = child<QRadioButton>(settings, "Dither2");
        ASSERT_NE(fm, nullptr);
        fm->click();
        // The manager opens modally on top; choose the Hi-Res profile there.
        QTimer::singleShot(50, [&] {
            QWidget* manager = QApplication::activeModalWidget();
            auto* tree = child<QTreeWidget>(manager, "ProfileTree");
            ASSERT_NE(tree, nullptr);
            managerShown = true;
            for (QTreeWidgetItemIterator it(tree); *it; ++it)
                if ((*it)->childCount() == 0 && (*it)->text(0).contains("HIRES")) tree->setCurrentItem(*it);
            child<QPushButton>(manager, "SelectButton")->click();
        });
        child<QPushButton>(settings, "SelectProfileButton")->click();
        // Back in the settings dialog: it shows the chosen profile.
        auto* edit = settings->findChild<QWidget*>("ProfileEdit");
        if (edit) profileShown = edit->property("text").toString().toStdString();
        child<QPushButton>(settings, "OKButton")->click();
    });
    EXPECT_EQ(choose(1), 1);
    EXPECT_TRUE(settingsShown);
    EXPECT_TRUE(managerShown);
    EXPECT_NE(profileShown.find("Quendra_CMYK_HiRes.icc"), std::string::npos) << profileShown;
    plugin::DriverSettings after{};
    getData(&after);
    EXPECT_EQ(fs::path(std::string(after.ProfileName.view())).filename(), "Quendra_CMYK_HiRes.icc");
    EXPECT_EQ(after.DitherType, 2);
    EXPECT_NE(before.DitherType, 2);

    // Cancel: the store keeps the record OK stored (the dialog edits the live record in place).
    QTimer::singleShot(50, [&] {
        QWidget* settings = QApplication::activeModalWidget();
        ASSERT_NE(settings, nullptr);
        child<QRadioButton>(settings, "Dither0")->click();
        child<QPushButton>(settings, "CancelButton")->click();
    });
    EXPECT_EQ(choose(1), 0);
    plugin::DriverSettings stored{};
    std::string warning;
    platform::Registry store(dir / "registry");
    ASSERT_TRUE(plugin::loadSettings(store, platform::Folders::fixed(dir / "home", dir / "windows", dir / "tmp", dir / "tmp"),
                                     stored, warning))
        << warning;
    EXPECT_EQ(stored.DitherType, 2);
    EXPECT_EQ(fs::path(std::string(stored.ProfileName.view())).filename(), "Quendra_CMYK_HiRes.icc");
    dlclose(lib);
}
