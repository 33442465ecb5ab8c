#include "separation/separation_tables.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "colour/black_generation.h"
#include "colour/colour_engine.h"
#include "colour/gma_multipoly_calc.h"
#include "colour/ink_curves.h"
#include "colour/ulut.h"
#include "platform/ini_file.h"
#include "platform/ui.h"
#include "platform/worker_pool.h"
#include "model/records.h"
#include "separation/separation.h"

namespace quendra::separation {

namespace {

constexpr std::string_view kNoProfileWarning = "No Profile selected!\rYou will not obtain correct results.";
constexpr std::string_view kProgressCaption = "Progress";
constexpr std::string_view kBuildingText = "Building Lookup Tables...";
constexpr std::int32_t kMethodNoMapping = 2;   // GMA method that builds the plain tables, silently
constexpr int kMaxBuildThreads = 8;

std::string cacheSlotWarning(const std::filesystem::path& file) {
    return "The table cache " + file.string() + " or its check " + cacheCheckFileName(file).filename().string() +
           " is not a regular file (a link, a folder or a device is in its place). It is left alone; this job's "
           "tables are built in memory.";
}

bool isFile(const std::filesystem::path& p) {
    std::error_code ec;
    return !p.empty() && std::filesystem::is_regular_file(p, ec);
}

// Grid node n stands for the component 4n, and node 64 for 255.
int gridComponent(int n) { return std::min(4 * n, 255); }

// How every cell of a build is separated.
struct CellRecipe {
    const colour::ColourEngine* engine;
    bool lab;         // colour mode 2: the nodes stand for L*, a*, b*
    bool noProfile;   // the plain separation
    const colour::ReplacedBlack* black;   // of the engine's working UCR block
};

PlaneValues separateNode(const CellRecipe& r, int i, int j, int k) {
    if (r.lab) return separateColour(*r.engine, *r.black, 100 * i / 64, 4 * j - 128, 4 * k - 128, true);
    const int red = gridComponent(i), green = gridComponent(j), blue = gridComponent(k);
    if (r.noProfile) return separateColourPlain(*r.engine, red, green, blue);
    return separateColour(*r.engine, *r.black, red, green, blue, false);
}

// A slice is a fifth of an i plane: 13 rows of j.
constexpr int kSliceRows = 13;
constexpr int kSlicesPerPlane = kGridPoints / kSliceRows;
constexpr int kSlices = kGridPoints * kSlicesPerPlane;
static_assert(kSlicesPerPlane * kSliceRows == kGridPoints);

void separateSlice(const CellRecipe& r, SeparationTables& tables, int slice) {
    const int i = slice / kSlicesPerPlane;
    const int j0 = slice % kSlicesPerPlane * kSliceRows;
    for (int j = j0; j < j0 + kSliceRows; ++j)
        for (int k = 0; k < kGridPoints; ++k) storeCell(tables, cellIndex(i, j, k), separateNode(r, i, j, k));
}

int buildThreadCount(int wanted) {
    if (wanted > 0) return std::min(wanted, kMaxBuildThreads);
    return std::clamp(platform::processorsAvailable(), 1, kMaxBuildThreads);
}

// The state's pool with threads - 1 workers (made or remade for that count), or none when
// the calling thread is to work alone or no thread can be started.
platform::WorkerPool* buildWorkers(SeparationState& state, int threads) {
    if (threads <= 1) return nullptr;
    if (!state.buildWorkers || state.buildWorkers->threads() != threads - 1) {
        state.buildWorkers.reset();
        try {
            state.buildWorkers = std::make_unique<platform::WorkerPool>(threads - 1);
        } catch (const std::system_error&) {
            // Fewer threads only make the build slower.
        }
    }
    return state.buildWorkers.get();
}

// Every cell of the grid. Slices are taken in order by the calling thread and the
// workers alike; only the calling thread touches the Ui, between its slices. Each
// cell depends on its grid node alone, so the tables do not depend on the thread count.
void separateGrid(const CellRecipe& recipe, SeparationTables& tables, platform::Ui& ui, platform::WorkerPool* pool) {
    std::atomic<int> next{0}, done{0};
    std::atomic<bool> failed{false};
    std::exception_ptr error;
    std::mutex errorLock;

    auto work = [&](auto&& between) {
        for (;;) {
            if (failed.load(std::memory_order_relaxed)) return;
            const int slice = next.fetch_add(1);
            if (slice >= kSlices) return;
            try {
                separateSlice(recipe, tables, slice);
            } catch (...) {
                std::lock_guard lock(errorLock);
                if (!error) error = std::current_exception();
                failed = true;
                return;
            }
            done.fetch_add(1);
            between();
        }
    };

    platform::ProgressInfo progress{std::string(kProgressCaption), std::string(kBuildingText), 0, 100};
    int shownPlane = -1;
    auto pumpProgress = [&] {
        // The bar stands at i * 100 div 64 while plane i is separated.
        const int plane = std::min(done.load() / kSlicesPerPlane, kGridPoints - 1);
        if (plane == shownPlane) return;
        shownPlane = plane;
        progress.position = plane * 100 / 64;
        ui.showProgress(progress);
        ui.processMessages();
    };

    auto workerLoop = [&] { work([] {}); };
    using WorkerLoop = decltype(workerLoop);
    // The workers are waited for however the calling thread leaves.
    struct Join {
        platform::WorkerPool* pool;
        std::atomic<bool>& failed;
        ~Join() {
            if (!pool) return;
            if (std::uncaught_exceptions() > 0) failed = true;
            try {
                pool->wait();
            } catch (...) {
            }
        }
    } join{pool, failed};
    if (pool) pool->start(pool->threads(), [](void* loop, int) { (*static_cast<WorkerLoop*>(loop))(); }, &workerLoop);
    pumpProgress();
    work(pumpProgress);
    if (pool) {
        join.pool = nullptr;
        pool->wait();
    }
    if (error) std::rethrow_exception(error);
}

// The cells nearest white print as paper.
void setPaperWhite(const colour::ColourEngine& engine, SeparationTables& tables, bool lab) {
    if (lab) {
        setCellDirect(engine, tables, 64, 32, 32, 0, 0, 0, 0);
        return;
    }
    for (int i : {64, 63})
        for (int j : {64, 63})
            for (int k : {64, 63}) setCellDirect(engine, tables, i, j, k, 0, 0, 0, 0);
}

}  // namespace

void SeparationTables::allocate(int channels) {
    if (channels < 0 || channels > kTableSlots)
        throw std::invalid_argument("Separation tables for " + std::to_string(channels) + " channels");
    free();
    storage_.assign(std::size_t(channels) * kTableSize, 0);
    channels_ = channels;
}

void SeparationTables::free() {
    storage_ = {};
    channels_ = 0;
}

InterleavedTables::InterleavedTables(const SeparationTables& tables) {
    const auto n = static_cast<std::size_t>(tables.channels());
    const std::uint8_t* t = tables.bytes().data();
    if (n == 0) return;
    if (n <= 4) {
        cells4_.resize(kTableSize);
        for (std::size_t c = 0; c < kTableSize; ++c) {
            std::uint32_t v = 0;
            for (std::size_t k = 0; k < n; ++k) v |= std::uint32_t{t[k * kTableSize + c]} << (8 * k);
            cells4_[c] = v;
        }
    } else {
        cells8_.resize(kTableSize);
        for (std::size_t c = 0; c < kTableSize; ++c) {
            std::uint64_t v = 0;
            for (std::size_t k = 0; k < n; ++k) v |= std::uint64_t{t[k * kTableSize + c]} << (8 * k);
            cells8_[c] = v;
        }
    }
}

void activateProfile(colour::ColourEngine& engine, SeparationState& state, const std::filesystem::path& profile,
                     bool withLookupTable, double gamma) {
    colour::releaseLookupTable(engine.lookupTable);
    colour::loadProfileColourData(engine, profile);
    colour::loadCurves(engine.inkCurves, platform::IniFile::load(profile), gamma);
    if (withLookupTable && !profile.empty())
        colour::loadLookupTable(engine.lookupTable, colour::profileLookupTablePath(profile));
    state.profileActive = true;
}

void releaseProfile(colour::ColourEngine& engine, SeparationState& state) {
    colour::releaseLookupTable(engine.lookupTable);
    colour::releaseCurves(engine.inkCurves);
    state.profileActive = false;
}

BuildOutcome buildSeparationTables(const TableBuildRequest& request) {
    plugin::DriverSettings& settings = request.settings;
    SeparationState& state = request.state;
    colour::ColourEngine& engine = request.engine;
    platform::Ui& ui = request.ui;
    const int colourMode = request.colourMode, channels = request.channels;
    const std::filesystem::path& profile = request.profile;
    BuildOutcome outcome;

    const bool noProfile =
        state.switches.useDefaultProfile || !isFile(profile) || settings.Gma.method == kMethodNoMapping;
    state.tables.free();
    engine.workingUcr = settings.Ucr;
    // Colour mode 5 separates every pixel directly and has no tables.
    if (colourMode > 2) return outcome;
    if (noProfile && settings.Gma.method != kMethodNoMapping)
        ui.messageDlg(kNoProfileWarning, platform::MsgType::Warning, platform::mbOK);

    try {
        activateProfile(engine, state, profile, true, 0.0);
        if (state.switches.disableGma) settings.Gma.disabled = 1;
        colour::setActiveGmaRecord(engine, settings.Gma);
        // The mapping measures the source extent in the monitor boundary after the record's
        // tone step, with the monitor's own black, as the soft proof does. The start-up table
        // (every point at J = 50, black 0) compressed neutrals towards the printer's black but
        // clipped colours a step off the axis, so ramps to black turned lighter before black.
        colour::buildAdjustedMonitorBoundary(engine);
        engine.workingUcr = settings.Ucr;
        state.tables.allocate(channels);
        outcome.tablesAllocated = true;

        const bool lab = colourMode == 2;
        const CacheIdentity identity = cacheIdentity(settings, colourMode, channels);
        if (!state.switches.disableCachedLut) outcome.cacheFile = cacheFileName(request.cacheFolder(), identity.key);

        // Tables older than the profile or its compiled lookup table are stale.
        std::vector<std::filesystem::path> sources;
        if (isFile(profile)) {
            sources.push_back(profile);
            if (auto lut = colour::profileLookupTablePath(profile); !lut.empty()) sources.push_back(std::move(lut));
        }
        CacheRead cached;
        if (!outcome.cacheFile.empty()) {
            cached = readCacheFile(outcome.cacheFile, identity, state.tables, sources);
            outcome.loadedFromCache = cached.loaded;
            outcome.cacheSlotBlocked = cached.slotBlocked;
            if (cached.slotBlocked)
                ui.messageDlg(cacheSlotWarning(outcome.cacheFile), platform::MsgType::Warning, platform::mbOK);
        }

        if (!outcome.loadedFromCache) {
            ui.showProgress({std::string(kProgressCaption), std::string(kBuildingText), 0, 100});
            ui.processMessages();
            try {
                // The boundaries stay as they are while the grid is separated.
                const colour::RayQueryScope printerRays(engine.gamut.printer);
                const colour::RayQueryScope monitorRays(engine.gamut.adjustedMonitor);
                const colour::CuspTableScope cusps(engine);
                const colour::ReplacedBlack black(engine.workingUcr);
                separateGrid({&engine, lab, noProfile, &black}, state.tables, ui,
                             buildWorkers(state, buildThreadCount(state.buildThreads)));
            } catch (...) {
                ui.hideProgress();
                throw;
            }
            ui.hideProgress();
        }
        setPaperWhite(engine, state.tables, lab);

        // Tables that go out as they came in are not written again (1.1 MB and an fsync a job).
        if (cached.loaded && cacheTablesHash(identity, state.tables.bytes()) == cached.tablesHash)
            outcome.cacheUnchanged = true;
        else if (!outcome.cacheFile.empty() && !outcome.cacheSlotBlocked)
            outcome.saved = saveCacheFile(outcome.cacheFile, identity, state.tables, request.spaceFolder());
    } catch (...) {
        try {
            releaseProfile(engine, state);
            activateProfile(engine, state, profile, false, 0.0);
        } catch (...) {
        }
        throw;
    }
    releaseProfile(engine, state);
    activateProfile(engine, state, profile, false, 0.0);
    ui.processMessages();
    return outcome;
}

}  // namespace quendra::separation
