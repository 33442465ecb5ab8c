#pragma once
// What the windows of the terminal UI (print status, spool) share: Ctrl+C caught while
// one is up, and the progress bar of its line.

#include <csignal>
#include <string>

namespace quendra::platform {

// The first Ctrl+C while a window is up is only counted (the window takes it as its Abort
// request); a second one before the count is forgotten ends the program as usual. Each
// window has a catcher of its own, reached by a plain signal handler of the window:
//   InterruptCatcher catcher;  void onInterrupt(int sig) { catcher.onInterrupt(sig); }
class InterruptCatcher {
public:
    // beforeExit (signal-safe) runs before a second press ends the program.
    explicit InterruptCatcher(void (*beforeExit)() = nullptr) : beforeExit_(beforeExit) {}

    // The body of the window's signal handler.
    void onInterrupt(int sig);
    // Makes handler the one of Ctrl+C, no press counted. A program started with Ctrl+C
    // ignored (in the background of a script) keeps it so.
    void install(void (*handler)(int));
    // Gives Ctrl+C its handler from before install back.
    void remove();
    // Whether a press came that was not taken yet; it is taken then.
    bool takePress();
    // Forgets the presses: the next one is a first one again.
    void forgetPresses();

private:
    void (*beforeExit_)();
    volatile std::sig_atomic_t interrupts_ = 0;
    std::sig_atomic_t interruptsTaken_ = 0;
    struct sigaction previousAction_ {};
    bool installed_ = false;
};

// "[#####---------------]" for a percentage, 20 marks wide.
std::string progressBar(int percent);

}  // namespace quendra::platform
