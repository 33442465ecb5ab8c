#pragma once
// The plug-in instance: the platform services it uses and every piece of
// process-wide state (one settings record, one job, one engine, one colour-engine
// state). The exports reach it through Driver::instance(); tests make their own.

#include <cstdint>
#include <memory>
#include <stdexcept>

#include "colour/colour_engine.h"
#include "platform/environment.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "platform/spooler.h"
#include "platform/tick_clock.h"
#include "platform/ui.h"
#include "model/records.h"
#include "output/print_engine_multi.h"
#include "plugin/job.h"
#include "plugin/monitor_settings.h"
#include "separation/screening.h"
#include "separation/separation_tables.h"

namespace quendra::plugin {

struct Services {
    std::shared_ptr<platform::Registry> registry;
    std::shared_ptr<platform::TickClock> clock;
    std::shared_ptr<platform::Ui> ui;
    std::shared_ptr<platform::Spooler> spooler;
    platform::Folders folders;   // host program, Windows, temporary and cache folders
    // Threads that screen the planes of a row: 0 for the processors this process may use.
    int screenThreads = 0;

    // The registry at Registry::defaultRoot(), the system clock, the terminal, the CUPS
    // spooler, the system's folders ($QUENDRA_HOME, $QUENDRA_WINDIR, $TMPDIR, ...) and
    // $QUENDRA_SCREEN_THREADS: the one place where the driver reads its environment.
    // Installs readEnvironment() for the platform layer first (platform/environment.h).
    static Services system();
    // The platform layer's settings from the environment (window backend, Abort answer,
    // picture memory limit, spool timeout, print server); a host that uses the core
    // without a driver installs them with platform::setEnvironment when it starts.
    static platform::Environment readEnvironment();
    // The folders part of system(), for the tools that use the core without a driver.
    static platform::Folders systemFolders();
};

class Driver {
public:
    explicit Driver(Services services);
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    // The process-wide instance, made with Services::system() on first use.
    static Driver& instance();
    // Replaces the process-wide instance (tests, and hosts that bring their own UI).
    static void setInstance(std::unique_ptr<Driver> driver);
    // For a process that ends with the instance in use: lets it go without destroying it,
    // since its worker threads are gone, perhaps mid-task, and waiting for them would hang.
    static void leaveInstance();

    platform::Registry& registry() { return *services_.registry; }
    platform::TickClock& clock() { return *services_.clock; }
    platform::Ui& ui() { return *services_.ui; }
    // Throws std::runtime_error when the instance has no spooler.
    platform::Spooler& spooler() {
        if (!services_.spooler) throw std::runtime_error("No printer spooler is available");
        return *services_.spooler;
    }
    const platform::Folders& folders() const { return services_.folders; }
    Services& services() { return services_; }

    DriverSettings settings{};        // all zeros until Initialize_Plugin or Set_Plugin_Data
    RenderSettings job{};             // the job record
    std::int64_t hostWindow = 0;      // data kind 23: the window the dialogs are parented to
    colour::ColourEngine colour;      // the colour engine's state
    separation::ScreeningState screening;  // the screening tables (matrices, levels, noise, clamp) and their cursor
    separation::SeparationState separation;  // the job's separation tables, the run-time switches, the activity flag
    const output::PrintEngineClass* engineClass = &output::TPrintEngine_Multi::Class;  // what jobs create their engine from
    JobState printJob;                // the job's engine, channel rows, thumbnail, status window, debug print mode
    MonitorSettings monitor;          // "Monitors.ini" of the host program folder and the record in use

private:
    Services services_;
};

}  // namespace quendra::plugin
