#pragma once
// Screening: turning plane bytes (0 ... 255, 255 = no ink) into drop counts, by
// serpentine error diffusion or by a rotated threshold matrix, each with random
// noise, plus the splitting of cyan and magenta drop counts among dark, medium
// and light inks.
//
// The tables (levels, noise, clamp, matrices) are data, ScreeningTables, prepared once
// per job; a ScreeningState is the cursor that walks them (level table in use, current
// matrix, generator). The kernels only read the tables, allocate nothing and work in
// place (source and destination may be the same buffer).

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

namespace quendra::separation {

constexpr int kMatrixSide = 256;                           // row stride of every threshold matrix
constexpr std::size_t kMatrixCells = 256 * 256;            // 65536 bytes
constexpr int kPlaneSlots = 8;                             // one matrix slot per printer plane
constexpr std::int32_t kEmptySlotSize = 255;               // sizes of an empty slot (255 x 255)
constexpr int kClampLow = -256, kClampHigh = 513;          // range of the clamp table

using MatrixCells = std::array<std::uint8_t, kMatrixCells>;  // cell (r, c) at r * 256 + c

// One entry per plane value: the value it stands for and its drop count.
struct LevelEntry {
    std::uint8_t value;
    std::uint8_t level;
};
using LevelTable = std::array<LevelEntry, 256>;

// A threshold matrix held for one printer plane (multi-screen method).
struct MatrixSlot {
    std::unique_ptr<MatrixCells> cells;   // nullptr = empty
    std::int32_t size1 = kEmptySlotSize;  // rows used
    std::int32_t size2 = kEmptySlotSize;  // columns used
    bool empty() const { return !cells; }
};

// The screening's pseudo-random generator: seed := seed * 134775813 + 1 (32 bits),
// R(n) = the upper 32 bits of seed * n. Seed 0 when the driver loads, never reseeded.
struct PseudoRandom {
    std::uint32_t seed = 0;
    std::uint32_t next(std::uint32_t n) {
        seed = seed * 134775813u + 1u;
        return static_cast<std::uint32_t>((static_cast<std::uint64_t>(seed) * n) >> 32);
    }
};

struct DiffusionTables;  // error-diffusion steps derived from the level and noise tables

// Per-plane screen position: accumulators A, B and steps C = round(cos θ * 65536),
// S = round(sin θ * 65536), 16.16 fixed point, 32-bit wrapping.
struct ScreenPosition {
    std::uint32_t posA = 0;
    std::uint32_t posB = 0;
    std::int32_t cosStep = 65536;
    std::int32_t sinStep = 0;
};

// The screening tables of a job: prepared before its rows (loadScreens, setLevels,
// makeNoiseTable), then only read, by every lane that screens a plane.
struct ScreeningTables {
    ScreeningTables();
    ~ScreeningTables();
    ScreeningTables(const ScreeningTables&) = delete;
    ScreeningTables& operator=(const ScreeningTables&) = delete;

    std::array<std::int32_t, 256> noise{};    // uniform in [-N, N]
    std::array<std::uint8_t, kClampHigh - kClampLow + 1> clampTable{};  // clampTable[k + 256] = clamp(k)
    // noise[] bounded to [-256, 258] (every sum the kernels form with it then stays inside
    // the clamp table and compares with a threshold exactly as the unbounded value would),
    // twice over so that 256 consecutive entries can be read from any start.
    std::array<std::int16_t, 512> kernelNoise{};

    LevelTable mainLevels{};
    LevelTable splitLevels{};

    std::unique_ptr<MatrixCells> builtIn;     // the state's own matrix array (default matrix at load)
    std::array<MatrixSlot, kPlaneSlots> slots;

    // Derived by setLevels and makeNoiseTable for the error-diffusion kernel, which uses
    // them while they still match the tables (none for noise amounts above 32).
    std::unique_ptr<DiffusionTables> mainDiffusion;
    std::unique_ptr<DiffusionTables> splitDiffusion;

    std::uint8_t clamp(int k) const { return clampTable[static_cast<std::size_t>(k - kClampLow)]; }
};

// Where screening stands, over a set of tables: the level table in use, the current
// matrix and its sizes, the kernel's accumulators and the generator that hands every
// kernel call one number.
//
// The job's state (made once: default matrix current, noise table of amplitude 2 from
// seed 0; replaced piecewise by loadScreens, setLevels and makeNoiseTable) holds its
// tables; a lane's state reads the job's tables and carries only its own cursor, so the
// lanes of a row share one set of tables.
struct ScreeningState {
    ScreeningState();
    // A lane: no tables of its own, it reads `shared` (which must outlive it).
    explicit ScreeningState(const ScreeningTables& shared);
    ~ScreeningState();
    ScreeningState(const ScreeningState&) = delete;
    ScreeningState& operator=(const ScreeningState&) = delete;

    const ScreeningTables& tables() const { return *tables_; }
    // The tables to prepare; throws std::logic_error for a lane.
    ScreeningTables& ownTables();
    // The cursor of `job`, over the job's tables.
    void follow(const ScreeningState& job);

    bool splitLevelsInUse = false;            // which of the two level tables the kernels read
    int currentSlot = -1;                     // -1: the built-in matrix is current, else that slot's array
    std::int32_t size1 = 16;                  // rows used of the current matrix
    std::int32_t size2 = 16;                  // columns used of the current matrix
    std::uint32_t accumulatorA = 0;           // the kernel's global accumulators, reset by loadScreens
    std::uint32_t accumulatorB = 0;
    PseudoRandom random;

    const LevelTable& levels() const { return splitLevelsInUse ? tables_->splitLevels : tables_->mainLevels; }
    void useMainLevels() { splitLevelsInUse = false; }
    void useSplitLevels() { splitLevelsInUse = true; }

    const std::uint8_t* matrix() const {
        return currentSlot >= 0 ? tables_->slots[static_cast<std::size_t>(currentSlot)].cells->data()
                                : tables_->builtIn->data();
    }
    // Makes slot `plane`'s matrix current with its sizes when the slot holds one; false otherwise.
    bool selectSlotMatrix(int plane);

    std::uint8_t clamp(int k) const { return tables_->clamp(k); }

private:
    std::unique_ptr<ScreeningTables> own_;
    const ScreeningTables* tables_;
};

// Where loadScreens looks for user matrix files: the data folder of the path settings
// (with or without a trailing separator) and the job's resolutions.
struct ScreenFiles {
    std::filesystem::path dataFolder;
    std::int32_t xResolution = 0;
    std::int32_t yResolution = 0;
};

// The 16 x 16 dispersed-dot default matrix (transposed recursive Bayer), into cells with
// row stride 256; the rest of `cells` is left as it is.
void makeDefaultMatrix(MatrixCells& cells);

// Resets the slots, makes the default matrix current, then loads the matrices of dither
// type `ditherType` (0, 1: default; 2: "FINEDITHER"; 3: "FINEDITHER2"; 4: the custom
// file, else "FINEDITHER1"; 5: one file per slot, else "FINEDITHER1"). Other types keep
// the default matrix.
void loadScreens(ScreeningState& state, int ditherType, const ScreenFiles& files = {});

// Fills the noise table with R(2N + 1) - N from the state's generator, then the clamp table.
void makeNoiseTable(ScreeningState& state, std::int32_t amount);

// Builds the main table for `mainLevels` and the split table for `splitLevels` levels: the
// matrix rule when `method` != 0, the error-diffusion rule when `method` == 0.
void setLevels(ScreeningState& state, int method, int mainLevels, int splitLevels);
void makeErrorDiffusionLevels(LevelTable& table, int levels);
void makeMatrixLevels(LevelTable& table, int levels);

// Resets a plane's screen position for a screen angle in degrees (below 0 or NaN: 0;
// above 90: 90).
void setScreenAngle(ScreenPosition& position, double degrees);
// Advances a plane's position by one row: A += S, B += C (wrapping).
inline void advanceScreenPosition(ScreenPosition& position) {
    position.posA += static_cast<std::uint32_t>(position.sinStep);
    position.posB += static_cast<std::uint32_t>(position.cosStep);
}

// A screening kernel: screens `width` plane bytes of `source` into drop counts in
// `destination` (may be the same buffer) with the state's levels in use. `errorRow`
// (width + 8 entries, kept from row to row) is used by error diffusion only; `direction`
// (+1 / -1) by error diffusion only; the steps and the start position (posA, posB) by the
// matrix kernel only. Both draw one number from the state's generator per call.
using ScreenPlaneRow = void (*)(const std::uint8_t* source, std::uint8_t* destination, std::int32_t* errorRow,
                                std::int32_t direction, std::int32_t cosStep, std::int32_t sinStep,
                                std::int32_t width, std::uint32_t posA, std::uint32_t posB,
                                ScreeningState& state);

// Serpentine error diffusion with noise; does nothing when a buffer is missing.
void errorDiffusionKernel(const std::uint8_t* source, std::uint8_t* destination, std::int32_t* errorRow,
                          std::int32_t direction, std::int32_t cosStep, std::int32_t sinStep, std::int32_t width,
                          std::uint32_t posA, std::uint32_t posB, ScreeningState& state);
// One plane of a multi-plane error-diffusion call.
struct DiffusionPlane {
    const std::uint8_t* source;
    std::uint8_t* destination;  // may be the source
    std::int32_t* errorRow;     // width + 8 entries
};
// Screens `count` planes of one row as errorDiffusionKernel would, each in turn (the same
// draws, in the same order, the same drop counts and error rows): up to four planes side
// by side where the level table has its steps and the row is 256 pixels or wider, else
// one call per plane.
void errorDiffusionPlanes(const DiffusionPlane* planes, int count, std::int32_t direction, std::int32_t width,
                          ScreeningState& state);
// One plane of a row as errorDiffusionKernel screens it (the same draw, drop counts and
// error row), faster where a thread screens that plane alone: its row is cut into pieces
// whose carried errors run side by side. `scratch` holds the steps of a row (at least
// errorDiffusionPiecesScratch(width)); narrower rows, or rows without the step tables, take
// errorDiffusionKernel.
std::size_t errorDiffusionPiecesScratch(std::int32_t width);
void errorDiffusionPieces(const DiffusionPlane& plane, std::int32_t direction, std::int32_t width,
                          ScreeningState& state, std::span<std::uint32_t> scratch);
// Rotated threshold matrix with noise, always left to right; does nothing when a buffer
// is missing.
void matrixKernel(const std::uint8_t* source, std::uint8_t* destination, std::int32_t* errorRow,
                  std::int32_t direction, std::int32_t cosStep, std::int32_t sinStep, std::int32_t width,
                  std::uint32_t posA, std::uint32_t posB, ScreeningState& state);

// The kernel for a dither type: error diffusion for 0, the matrix kernel otherwise.
inline ScreenPlaneRow screenRoutineFor(int ditherType) {
    return ditherType == 0 ? errorDiffusionKernel : matrixKernel;
}

// Divides split-table drop counts of pixels 0 ... lastPixel between a dark plane and its
// light plane (two-way) or its medium and light planes (three-way). `bitsPerPixel` 2
// takes the 2-bit rule, anything else the 1-bit rule.
void splitTwoWay(std::uint8_t* dark, std::uint8_t* light, int lastPixel, int bitsPerPixel);
void splitThreeWay(std::uint8_t* dark, std::uint8_t* medium, std::uint8_t* light, int lastPixel,
                   int bitsPerPixel);

}  // namespace quendra::separation
