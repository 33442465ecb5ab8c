#include "platform/temporary_files.h"

#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>
#include <mutex>
#include <unistd.h>

namespace quendra::platform {

namespace {

// Fixed storage, so that the handler reads nothing that may be moving: a slot is
// published (Ready) only once its path is complete, and retracted before it is reused.
enum SlotState : int { Free = 0, Writing = 1, Ready = 2 };

struct Slot {
    std::atomic<int> state{Free};
    char path[PATH_MAX];
};

constexpr int kSlots = 64;
// Constant-initialised: a start touches none of its 64 pages.
constinit Slot slots[kSlots];
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs lock-free slots");

constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGINT};
constexpr int kEndingCount = 3;

// What each signal did before: a handler found there (the host's, or the same mechanism
// in another module of this process, such as the plug-in inside quendra) runs after
// ours, so that every module's temporaries go.
struct sigaction previous[kEndingCount];
std::atomic<bool> installed[kEndingCount];

void onEndingSignal(int sig, siginfo_t* info, void* context) {
    removeRegisteredTemporaries();
    for (int i = 0; i < kEndingCount; ++i) {
        if (kEndingSignals[i] != sig) continue;
        const struct sigaction& before = previous[i];
        if (before.sa_flags & SA_SIGINFO) {
            if (before.sa_sigaction) before.sa_sigaction(sig, info, context);
            return;
        }
        if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
            before.sa_handler(sig);
            return;
        }
    }
    // Ends the program as the signal would have: the default action, raised again once
    // this handler returns (the signal is blocked until then).
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    ::raise(sig);
}

bool ours(const struct sigaction& a) { return (a.sa_flags & SA_SIGINFO) && a.sa_sigaction == onEndingSignal; }

// The first time, a handler found in place is wrapped (another module's, or the host's);
// later, only a signal that is back at its default action is taken again, so that a
// window's own Ctrl+C handler installed since is never wrapped (its first press must
// not remove anything).
void install(bool wrapOthers) {
    for (int i = 0; i < kEndingCount; ++i) {
        const int sig = kEndingSignals[i];
        struct sigaction current {};
        if (::sigaction(sig, nullptr, &current) != 0 || ours(current)) continue;
        const bool isDefault = !(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_DFL;
        // A signal the program was started with ignored stays ignored.
        const bool ignored = !(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN;
        if (ignored || (!isDefault && !wrapOthers)) continue;
        previous[i] = current;
        struct sigaction action {};
        action.sa_sigaction = onEndingSignal;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        for (int other : kEndingSignals) sigaddset(&action.sa_mask, other);
        if (::sigaction(sig, &action, nullptr) == 0) installed[i] = true;
    }
    struct sigaction current {};
    if (::sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_DFL &&
        !(current.sa_flags & SA_SIGINFO))
        ::signal(SIGXFSZ, SIG_IGN);
}

// A module that is unloaded (a host may dlclose the plug-in) gives the signals back, so
// no handler points into code that is gone.
struct Uninstall {
    ~Uninstall() {
        for (int i = 0; i < kEndingCount; ++i) {
            if (!installed[i]) continue;
            struct sigaction current {};
            if (::sigaction(kEndingSignals[i], nullptr, &current) == 0 && ours(current))
                ::sigaction(kEndingSignals[i], &previous[i], nullptr);
        }
    }
} uninstall;

}  // namespace

void installTemporaryFileCleanup() {
    static std::once_flag once;
    bool first = false;
    std::call_once(once, [&] {
        install(true);
        first = true;
    });
    if (!first) install(false);
}

void removeRegisteredTemporaries() noexcept {
    for (Slot& s : slots)
        if (s.state.load(std::memory_order_acquire) == Ready) ::unlink(s.path);
}

RegisteredTemporary::RegisteredTemporary(const std::filesystem::path& path) {
    installTemporaryFileCleanup();
    const std::string& text = path.native();
    if (text.empty() || text.size() >= PATH_MAX) return;
    for (int i = 0; i < kSlots; ++i) {
        int expected = Free;
        if (!slots[i].state.compare_exchange_strong(expected, Writing, std::memory_order_acq_rel)) continue;
        std::memcpy(slots[i].path, text.c_str(), text.size() + 1);
        slots[i].state.store(Ready, std::memory_order_release);
        slot_ = i;
        return;
    }
    // More than kSlots temporaries at once: this one is written as before, only not
    // removed on a signal.
}

RegisteredTemporary& RegisteredTemporary::operator=(RegisteredTemporary&& other) noexcept {
    if (this != &other) {
        release();
        slot_ = other.slot_;
        other.slot_ = -1;
    }
    return *this;
}

void RegisteredTemporary::release() noexcept {
    if (slot_ < 0) return;
    slots[slot_].state.store(Writing, std::memory_order_release);
    slots[slot_].path[0] = '\0';
    slots[slot_].state.store(Free, std::memory_order_release);
    slot_ = -1;
}

int registeredTemporaryCount() noexcept {
    int n = 0;
    for (const Slot& s : slots) n += s.state.load(std::memory_order_acquire) == Ready;
    return n;
}

}  // namespace quendra::platform
