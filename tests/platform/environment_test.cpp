// The platform acts on the installed environment settings, never on the process's
// variables: a test installs what it wants.
#include "platform/environment.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "platform/image_io.h"
#include "platform/spooler.h"
#include "platform/ui.h"
#include "platform/ui/backend.h"
#include "support/test_support.h"

namespace quendra::platform {
namespace {

// Installs settings for one scope and puts the earlier ones back at its end, also when a failed
// ASSERT leaves the test early.
struct Installed {
    // Member initialisers run before the constructor body, so this still sees the settings from
    // before the change.
    Environment before = environment();
    explicit Installed(Environment e) { setEnvironment(std::move(e)); }
    ~Installed() { setEnvironment(before); }
};

TEST(Environment, LimitsComeFromTheInstalledSettingsOnly) {
    // Both variables are decoys: if the platform read them, the limits would be 5 bytes and 7
    // seconds instead of the defaults.
    const test::ScopedEnv variable("QUENDRA_MAX_IMAGE_BYTES", "5");
    const test::ScopedEnv timeout("QUENDRA_SPOOL_TIMEOUT", "7");
    {
        const Installed none{Environment{}};
        EXPECT_EQ(maxImageBytes(), std::uint64_t{1} << 30);
        EXPECT_EQ(ImageLimits{}.maxBytes, std::uint64_t{1} << 30);
        EXPECT_EQ(spoolTimeout(), kDefaultSpoolTimeout);
    }
    // Bad text is handled in two ways: an image limit such as "lots", "-3" or "0" raises
    // ImageError, while a timeout of "x", "0" or "90000" falls back to the default.
    const struct {
        const char *bytes, *seconds;
        std::uint64_t wantBytes;   // 0: refused
        double wantSeconds;
    } cases[] = {
        {"100000", "1", 100000, 1.0},
        {"lots", "x", 0, kDefaultSpoolTimeout},
        {"-3", "0", 0, kDefaultSpoolTimeout},
        {"0", "90000", 0, kDefaultSpoolTimeout},
    };
    for (const auto& c : cases) {
        Environment e;
        e.maxImageBytes = c.bytes;
        e.spoolTimeout = c.seconds;
        const Installed installed{e};
        if (c.wantBytes) {
            EXPECT_EQ(maxImageBytes(), c.wantBytes) << c.bytes;
        } else {
            EXPECT_THROW(maxImageBytes(), ImageError) << c.bytes;
        }
        EXPECT_EQ(spoolTimeout(), c.wantSeconds) << c.seconds;
    }
}

TEST(Environment, TheTerminalTakesTheAbortAnswerAndTheSystemUiItsBackendFromIt) {
    // The variable says yes in both rounds, so the round with false shows that only the installed
    // setting counts.
    const test::ScopedEnv yes("QUENDRA_ASSUME_YES", "1");
    for (const bool assumeYes : {false, true}) {
        Environment e;
        // The explicit choice has to win over the display, which alone selects Qt, as the end of
        // this test shows.
        e.quendraUi = "terminal";
        e.display = ":0";
        e.assumeYes = assumeYes;
        const Installed installed{e};
        EXPECT_EQ(ui::systemBackend(), ui::Backend::Terminal);
        const auto made = ui::makeSystemUi();
        const auto* terminal = dynamic_cast<const TerminalUi*>(made.get());
        ASSERT_NE(terminal, nullptr);
        EXPECT_EQ(terminal->assumeAbortYes, assumeYes);
        // A terminal constructed directly takes the same answer, without passing through
        // makeSystemUi.
        EXPECT_EQ(TerminalUi{}.assumeAbortYes, assumeYes);
    }
    Environment e;
    e.display = ":0";
    const Installed installed{e};
    EXPECT_EQ(ui::systemBackend(), ui::Backend::Qt);
}

// The Qt factory stands for the window module: it is called with the first use of the
// interface, once, and where it makes nothing the terminal answers.
int factoryCalls = 0;
bool factoryMakes = true;

// Differs from the terminal only in hasDisplay(), so that one answer tells which of the two stands
// behind the interface.
class ShownUi : public TerminalUi {
public:
    bool hasDisplay() const override { return true; }
};

std::shared_ptr<Ui> countingFactory() {
    ++factoryCalls;
    return factoryMakes ? std::make_shared<ShownUi>() : nullptr;
}

TEST(Environment, TheQtWindowsAreMadeWhenTheInterfaceIsFirstUsed) {
    // The factory outlives the test, so the one in force is kept here and set again at the end.
    const ui::UiFactory kept = ui::qtUiFactory();
    ui::setQtUiFactory(&countingFactory);
    Environment e;
    // No display is set; this setting alone has to lead to the Qt choice.
    e.qpaPlatform = "offscreen";
    const Installed installed{e};
    for (const bool makes : {true, false}) {
        factoryCalls = 0;
        factoryMakes = makes;
        const auto made = ui::makeSystemUi();
        // Making the interface must not call the factory yet; hasDisplay() is the first use. The
        // count of 1 after workArea() shows that a factory returning null is not asked again
        // either.
        EXPECT_EQ(factoryCalls, 0);
        EXPECT_EQ(made->hasDisplay(), makes);
        EXPECT_EQ(made->workArea(), (std::pair<int, int>{1280, 1024}));
        EXPECT_EQ(factoryCalls, 1);
    }
    ui::setQtUiFactory(kept);
}

}  // namespace
}  // namespace quendra::platform
