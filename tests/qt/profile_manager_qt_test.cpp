/*
 * Drives three dialogs as Qt widgets and checks what they leave behind: the current profile in the
 * plug-in's record, a stored folder path and a filled-in profile request. The profile manager is
 * opened through the shared library, whose call returns only when the dialog closes, so a timer
 * armed beforehand plays the user. The other two tests build the form and its window themselves
 * and click directly. Each test works in temporary folders of its own, so nothing carries over
 * between them.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <filesystem>

#include "platform/registry.h"
#include "platform/ui/script.h"
#include "plugin/path_settings.h"
#include "model/records.h"
#include "profiles/forms/paths_form.h"
#include "profiles/forms/profile_wizard_form.h"
#include "qt/qt_support.h"
#include "quendra/plugin.h"
#include "support/test_support.h"

using namespace quendra;
namespace fs = std::filesystem;

// Choose_Plugin_Data(24) through the plug-in's C interface: the manager shows the sample
// profiles as a tree; clicking a leaf and Select makes it the current profile.
TEST(ProfileManagerQt, ChoosingALeafMakesItTheCurrentProfile) {
    test::ensureQt();
    // Sets the environment variables before the library is loaded and initialised, and keeps them
    // until after it is closed.
    const test::PluginFolders folders;
    // RTLD_NOW makes an unresolved symbol fail here instead of in the middle of the test.
    // RTLD_LOCAL keeps the library's symbols out of the global scope, where they could mix with
    // the driver code linked into the test.
    void* lib = dlopen(QUENDRA_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    test::symbol<void (*)()>(lib, "Initialize_Plugin")();
    auto choose = test::symbol<uint8_t (*)(int32_t)>(lib, "Choose_Plugin_Data");
    auto getData = test::symbol<int32_t (*)(void*)>(lib, "Get_Plugin_Data");

    int leaves = 0, topLevel = 0;
    // Has to be armed before choose(24), which blocks in the dialog's event loop; the timer fires
    // inside that loop.
    QTimer::singleShot(50, [&] {
        // The C interface hands out no pointer to the dialog, so it is found as the active modal
        // widget.
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        auto* tree = dialog->findChild<QTreeWidget*>("ProfileTree");
        ASSERT_NE(tree, nullptr);
        topLevel = tree->topLevelItemCount();
        QTreeWidgetItem* chosen = nullptr;
        // The iterator walks the whole tree, groups included; an item without children is a
        // profile.
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if ((*it)->childCount() == 0) {
                ++leaves;
                if ((*it)->text(0).contains("HIRES")) chosen = *it;
            }
        ASSERT_NE(chosen, nullptr);
        tree->setCurrentItem(chosen);
        QTest::mouseClick(dialog->findChild<QPushButton*>("SelectButton"), Qt::LeftButton);
    });
    EXPECT_EQ(choose(24), 1);
    EXPECT_EQ(topLevel, 1);   // one printer
    EXPECT_EQ(leaves, 3);
    plugin::DriverSettings s{};
    getData(&s);
    // Only the file name is compared, as the record may hold the profile with its folder.
    EXPECT_EQ(fs::path(std::string(s.ProfileName.view())).filename(), "Quendra_CMYK_HiRes.icc");
    EXPECT_EQ(s.XResolution, 300);

    // The second round closes the dialog without choosing, which must give 0 where Select gave 1.
    QTimer::singleShot(50, [] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        dialog->close();
    });
    EXPECT_EQ(choose(24), 0);
    dlclose(lib);
}

TEST(PathsQt, TheFieldsShowTheSettingsAndForgetItChangesNothing) {
    test::ensureQt();
    test::TempDir dir;
    platform::Registry registry(dir / "registry");
    // Saved without a closing slash and before the form is built; both the field and getPath give
    // it back with the slash added.
    plugin::savePath(registry, "CutDir", (dir / "cut").string());
    platform::ui::ScriptUi ui;
    const auto folders = platform::Folders::fixed(dir.path(), dir.path(), dir.path(), dir.path());
    profiles::Tfpaths form(registry, folders, ui);
    platform::qt::FormWindow window(form, nullptr);
    window.show();
    auto* edit = test::widget<QLineEdit>(window, "EditCutDir");
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text().toStdString(), (dir / "cut").string() + "/");
    // With everything selected, the typed text replaces the old path instead of being added to it.
    edit->selectAll();
    QTest::keyClicks(edit, "/elsewhere");
    QTest::mouseClick(test::widget<QPushButton>(window, "CancelButton"), Qt::LeftButton);
    EXPECT_EQ(form.modalResult, platform::ModalResult::Cancel);
    // Read from the registry again, so the typed path is shown not to have been stored.
    EXPECT_EQ(plugin::getPath(registry, folders, "CutDir"), (dir / "cut").string() + "/");
}

TEST(ProfileWizardQt, ThePagesLeadToOKOnceTheRequiredFieldsAreGiven) {
    test::ensureQt();
    test::TempDir dir;
    charts::ProfileRequest request{};
    // No page edit in this test touches the resolution; finding it unchanged at the end shows that
    // the wizard carries over what it was given.
    request.Resolution.assign("NORMAL");
    profiles::Tfprofilewizard form(request, dir / "profilewiz.ini");
    platform::qt::FormWindow window(form, nullptr);
    window.show();
    auto* next = test::widget<QPushButton>(window, "NextButton");
    ASSERT_NE(next, nullptr);
    QTest::mouseClick(next, Qt::LeftButton);
    for (const auto& [name, text] : {std::pair{"EditBusiness", "Acme"}, std::pair{"EditEmail", "a@b.example"}}) {
        auto* edit = test::widget<QLineEdit>(window, name);
        ASSERT_NE(edit, nullptr);
        QTest::keyClicks(edit, text);
    }
    // Five clicks in all. A disabled button ignores clicks, so any left over once the last page is
    // reached do no harm.
    for (int i = 0; i < 4; ++i) QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_FALSE(next->isEnabled());
    auto* ok = test::widget<QPushButton>(window, "OKButton");
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(ok->isEnabled());
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(form.modalResult, platform::ModalResult::OK);
    EXPECT_EQ(form.request().BusinessName.view(), "Acme");
    EXPECT_EQ(form.request().Resolution.view(), "NORMAL");
}
