#include "platform/ui/form.h"
#include "platform/ui/backend.h"
#include "platform/ui/gauge.h"
#include "platform/ui/script.h"

#include <gtest/gtest.h>

#include <memory>

using namespace quendra::platform;
using namespace quendra::platform::ui;

namespace {

// A small window with one control of every kind the actions reach.
class TestForm : public Form {
public:
    TestForm()
        : Form(FormDef{"TestForm", "Test Window", 300, 200, "centred"},
               {
                   {Kind::CheckBox, "Check", "", Bounds{0, 0, 80, 17}, "Check"},
                   {Kind::RadioButton, "RadioA", "", Bounds{0, 20, 80, 17}, "A", "", "checked"},
                   {Kind::RadioButton, "RadioB", "", Bounds{0, 40, 80, 17}, "B"},
                   {Kind::GroupBox, "Other", "", Bounds{100, 0, 100, 60}, "Other"},
                   {Kind::RadioButton, "RadioC", "Other", Bounds{4, 16, 80, 17}, "C", "", "checked"},
                   {Kind::SpeedButton, "Pause", "", Bounds{0, 60, 60, 22}, "Pause", "", "group=1 allowallup"},
                   {Kind::SpeedButton, "Mm", "", Bounds{0, 90, 30, 22}, "mm", "", "group=2 down"},
                   {Kind::SpeedButton, "Inch", "", Bounds{30, 90, 30, 22}, "in", "", "group=2"},
                   {Kind::NumEdit, "Value", "", Bounds{0, 120, 60, 21}, "0.50", "", "min=0 max=1 decimals=2"},
                   {Kind::Edit, "Name", "", Bounds{70, 120, 60, 21}, "x"},
                   {Kind::ComboBox, "List", "", Bounds{0, 150, 100, 21}, "", "", "", "one\ntwo\nthree"},
                   {Kind::ScrollBar, "Bar", "", Bounds{110, 150, 100, 17}, "", "", "min=0 max=10"},
                   {Kind::PaintBox, "Box", "", Bounds{200, 80, 50, 50}},
                   {Kind::Button, "Ok", "", Bounds{220, 170, 70, 25}, "OK", "", "modal=ok"},
                   {Kind::Button, "Off", "", Bounds{140, 170, 70, 25}, "Off", "", "disabled"},
                   {Kind::MenuItem, "File1", "", Bounds{}, "&File"},
                   {Kind::MenuItem, "Open1", "File1", Bounds{}, "&Open..."},
               }) {
        for (Control& c : controls()) {
            c.onClick = [this, &c] { events.push_back("click " + c.name); };
            c.onChange = [this, &c] { events.push_back("change " + c.name); };
            c.onEndScroll = [this, &c] { events.push_back("endscroll " + c.name); };
            c.onMouseDown = [this](int x, int y) { events.push_back("down " + std::to_string(x) + "," + std::to_string(y)); };
            c.onKey = [this](std::string_view k) { events.push_back("key " + std::string(k)); };
        }
    }
    std::vector<std::string> events;
};

struct ScriptUiHolder {
    static inline ScriptUi* ui = nullptr;
};

ModalResult runScript(Form& f, std::string_view text, ScriptUi** out = nullptr) {
    static std::unique_ptr<ScriptUi> keep;
    keep = std::make_unique<ScriptUi>(parseActions(text));
    if (out) *out = keep.get();
    return keep->showModal(f);
}

}  // namespace

TEST(Form, ActionsDriveEveryKindOfControl) {
    struct Case {
        const char* actions;
        std::vector<std::string> events;
        std::function<void(TestForm&)> check;
    };
    const Case cases[] = {
        {"click Check", {"click Check"}, [](TestForm& f) { EXPECT_TRUE(f["Check"].checked); }},
        {"check Check on\ncheck Check on\ncheck Check off", {"click Check", "click Check"},
         [](TestForm& f) { EXPECT_FALSE(f["Check"].checked); }},
        // A radio button releases its siblings, not the ones of another parent.
        {"click RadioB", {"click RadioB"}, [](TestForm& f) {
             EXPECT_FALSE(f["RadioA"].checked);
             EXPECT_TRUE(f["RadioB"].checked);
             EXPECT_TRUE(f["RadioC"].checked);
         }},
        // A toggle that may be released again, and a group with one button always down.
        {"click Pause\nclick Inch", {"click Pause", "click Inch"}, [](TestForm& f) {
             EXPECT_TRUE(f["Pause"].down);
             EXPECT_TRUE(f["Inch"].down);
             EXPECT_FALSE(f["Mm"].down);
         }},
        {"click Pause\nclick Pause\nclick Inch\nclick Inch", {"click Pause", "click Pause", "click Inch", "click Inch"},
         [](TestForm& f) {
             EXPECT_FALSE(f["Pause"].down);
             EXPECT_TRUE(f["Inch"].down);
         }},
        {"set Value text 0.75\nset Name text hello world", {"change Value", "change Name"}, [](TestForm& f) {
             EXPECT_EQ(f["Value"].number(), 0.75);
             EXPECT_EQ(f["Name"].text, "hello world");
         }},
        {"select List 2\nselect List one", {"change List", "click List", "change List", "click List"},
         [](TestForm& f) {
             EXPECT_EQ(f["List"].itemIndex, 0);
             EXPECT_EQ(f["List"].text, "one");
         }},
        {"scroll Bar 7", {"change Bar", "endscroll Bar"}, [](TestForm& f) { EXPECT_EQ(f["Bar"].position, 7); }},
        {"mouse Box down 3 4\nkey Name F1", {"down 3,4", "key F1"}, nullptr},
        {"menu Open...", {"click Open1"}, nullptr},
    };
    for (const Case& c : cases) {
        TestForm f;
        EXPECT_EQ(runScript(f, c.actions), ModalResult::Cancel) << c.actions;   // closed as the window manager does
        EXPECT_EQ(f.events, c.events) << c.actions;
        if (c.check) c.check(f);
    }
}

TEST(Form, AButtonWithAModalResultEndsTheWindowAndLaterActionsAreLeft) {
    TestForm f;
    ScriptUi* ui = nullptr;
    EXPECT_EQ(runScript(f, "click Ok\nclick Check", &ui), ModalResult::OK);
    EXPECT_EQ(ui->next(), 1u);
    EXPECT_FALSE(f["Check"].checked);
}

TEST(Form, RefusedActionsNameTheirLine) {
    const struct {
        const char* actions;
        const char* message;
    } cases[] = {
        {"click Check\n\nclick Missing", "line 3: the window \"Test Window\" has no control Missing"},
        {"set Value text 1.5", "line 1: The value 1.5 is outside 0 ... 1 of Value"},
        {"scroll Bar 11", "line 1: The position"},
        {"click Off", "line 1: The control Off of \"Test Window\" is disabled"},
        {"select List 3", "line 1: The control List has no entry 3"},
        {"select List four", "line 1: List has no entry \"four\""},
        {"menu Save", "line 1: the window \"Test Window\" has no menu item Save"},
        {"check Check maybe", "line 1: expected \"check NAME on|off\""},
        {"# fine\njump Check", "line 2: unknown action jump"},
        {"mouse Box sideways 1 2", "line 1: expected \"mouse NAME down|move|up X Y\""},
        {"wait soon", "line 1: expected \"wait MS\""},
        {"set Value 0.3", "line 1: expected \"set NAME text VALUE\""},
    };
    for (const auto& c : cases) {
        TestForm f;
        try {
            runScript(f, c.actions);
            ADD_FAILURE() << c.actions;
        } catch (const ScriptError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(Form, QuestionsTakeTheQueuedAnswersAndAnUnansweredOneIsAnError) {
    TestForm f;
    std::vector<ModalResult> answers;
    f["Check"].onClick = [&] {
        answers.push_back(ScriptUiHolder::ui->messageDlg("Sure?", MsgType::Confirmation, mbYesNo));
    };
    ScriptUi ui(parseActions("answer yes\nclick Check\nclick Check"));
    ScriptUiHolder::ui = &ui;
    try {
        ui.showModal(f);
        ADD_FAILURE();
    } catch (const ScriptError& e) {
        EXPECT_EQ(e.line, 3);
        EXPECT_NE(std::string(e.what()).find("nobody answered the question \"Sure?\""), std::string::npos);
    }
    EXPECT_EQ(answers, std::vector<ModalResult>{ModalResult::Yes});
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Sure?");

    ScriptUi wrong(parseActions("answer Retry\nclick Check"));
    ScriptUiHolder::ui = &wrong;
    TestForm g;
    g["Check"].onClick = f["Check"].onClick;
    EXPECT_THROW(wrong.showModal(g), ScriptError);
}

TEST(Form, CloseQueryCanRefuseTheWindowManager) {
    TestForm f;
    int asked = 0;
    f.onCloseQuery = [&](bool& canClose) { canClose = ++asked > 1; };
    ScriptUi ui(parseActions("close\nclick Check\nclose"));
    EXPECT_EQ(ui.showModal(f), ModalResult::Cancel);
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(f["Check"].checked);
}

TEST(Form, TimersFireByTheScriptedClock) {
    TestForm f;
    int ticks = 0;
    Timer& t = f.addTimer("Timer1", 100, [&] { ++ticks; });
    t.enabled = true;
    ScriptUi ui(parseActions("wait 250\nwait 50"));
    ui.showModal(f);
    EXPECT_EQ(ticks, 3);
}

TEST(Form, TheTerminalSaysAModalWindowNeedsADisplay) {
    TestForm f;
    f.description = "settings dialog";
    TerminalUi terminal;
    testing::internal::CaptureStderr();
    EXPECT_EQ(terminal.showModal(f), ModalResult::Cancel);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "The settings dialog needs a display (DISPLAY or WAYLAND_DISPLAY)\n");
}

TEST(Form, BackendChoice) {
    const struct {
        const char *forced, *display, *wayland, *qpa;
        Backend want;
    } cases[] = {
        {nullptr, nullptr, nullptr, nullptr, Backend::Terminal}, {nullptr, ":0", nullptr, nullptr, Backend::Qt},
        {nullptr, "", "wayland-0", nullptr, Backend::Qt},        {nullptr, nullptr, nullptr, "offscreen", Backend::Qt},
        {"terminal", ":0", nullptr, nullptr, Backend::Terminal}, {"qt", nullptr, nullptr, nullptr, Backend::Qt},
        {"other", nullptr, nullptr, nullptr, Backend::Terminal},
    };
    for (const auto& c : cases) EXPECT_EQ(chooseBackend(c.forced, c.display, c.wayland, c.qpa), c.want);
}

TEST(Form, TablesRefuseMistakes) {
    EXPECT_THROW(Form(FormDef{"F", "F", 10, 10}, {{Kind::Label, "A", "Missing", Bounds{}}}), std::logic_error);
    EXPECT_THROW(Form(FormDef{"F", "F", 10, 10}, {{Kind::Label, "A", "", Bounds{}}, {Kind::Label, "a", "", Bounds{}}}),
                 std::logic_error);
    EXPECT_THROW(Form(FormDef{"F", "F", 10, 10}, {{Kind::Label, "A", "", Bounds{}, "", "", "blinking"}}),
                 std::logic_error);
}

TEST(Form, FolderAndColourDialogsTakeTheQueuedActions) {
    TestForm f;
    std::optional<std::string> folder;
    std::optional<Rgb> colour;
    ScriptUi ui(parseActions("file /data/profiles\nanswer 10,20,30\nclick Check"));
    f["Check"].onClick = [&] {
        folder = ui.folderDialog("Profile Folder", "/");
        colour = ui.colourDialog("Colour", {});
    };
    ui.showModal(f);
    EXPECT_EQ(folder, "/data/profiles");
    EXPECT_EQ(colour, (Rgb{10, 20, 30}));
    ScriptUi bad(parseActions("answer red\nclick Check"));
    f["Check"].onClick = [&] { bad.colourDialog("Colour", {}); };
    EXPECT_THROW(bad.showModal(f), ScriptError);
}

TEST(Form, GaugePictures) {
    const Bitmap bar = renderGauge("bar", 50, 102, 18);
    const auto at = [](const Bitmap& b, int x, int y) {
        const std::uint8_t* p = b.scanLine(y) + 3 * x;
        return Rgb{p[2], p[1], p[0]};
    };
    EXPECT_EQ(at(bar, 10, 3), (Rgb{110, 165, 235}));    // filled up to half
    EXPECT_EQ(at(bar, 90, 3), (Rgb{255, 255, 255}));
    EXPECT_EQ(at(renderGauge("bar", 150, 102, 18), 99, 3), (Rgb{110, 165, 235}));   // clamped to 100
    const Bitmap needle = renderGauge("needle", 0, 120, 40);
    EXPECT_EQ(needle.width(), 120);
}
