#include "profiles/profile_compiler.h"

#include <lcms2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cctype>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <span>
#include <thread>

#include <unistd.h>

#include "model/gma_record.h"
#include "colour/ulut.h"
#include "platform/atomic_file.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/ui.h"
#include "model/ink_tables.h"
#include "profiles/gma_intents.h"
#include "profiles/profile_library.h"
#include "separation/separation_tables.h"

namespace quendra::profiles {

using colour::ByteTable;
using colour::ColourState;
using colour::Jab;
using colour::Lab;

namespace {

constexpr unsigned kMaxThreads = 8;
constexpr int kGrid = colour::kLutGridPoints;

// ---------------------------------------------------------------------------------
// Work spread over threads. Every index is computed once and on its own, so the
// result is the same whatever the number of workers; progress is reported on the
// calling thread.

void parallelFor(int count, unsigned threads, const std::function<void(int)>& work, const Progress& progress) {
    if (threads <= 1 || count <= 1) {
        for (int i = 0; i < count; ++i) {
            work(i);
            if (progress) progress(i + 1, count);
        }
        return;
    }
    std::atomic<int> next{0};
    std::mutex lock;
    std::condition_variable changed;
    int done = 0;
    unsigned running = 0;
    std::exception_ptr error;

    const auto worker = [&] {
        for (;;) {
            const int i = next.fetch_add(1);
            if (i >= count) break;
            try {
                work(i);
            } catch (...) {
                std::lock_guard<std::mutex> guard(lock);
                if (!error) error = std::current_exception();
                next.store(count);
                break;
            }
            std::lock_guard<std::mutex> guard(lock);
            ++done;
            changed.notify_one();
        }
        std::lock_guard<std::mutex> guard(lock);
        --running;
        changed.notify_one();
    };

    std::vector<std::thread> pool;
    pool.reserve(threads);
    {
        std::lock_guard<std::mutex> guard(lock);
        running = threads;
    }
    for (unsigned t = 0; t < threads; ++t) {
        try {
            pool.emplace_back(worker);
        } catch (...) {
            // Fewer workers than asked for: the others take the rest.
            std::lock_guard<std::mutex> guard(lock);
            running -= threads - t;
            break;
        }
    }
    if (pool.empty()) {
        for (int i = 0; i < count; ++i) work(i);
    } else {
        std::unique_lock<std::mutex> guard(lock);
        int reported = -1;
        while (running > 0) {
            if (progress && done != reported) {
                reported = done;
                const int now = done;
                guard.unlock();
                progress(now, count);
                guard.lock();
            }
            changed.wait_for(guard, std::chrono::milliseconds(50));
        }
    }
    for (std::thread& t : pool) t.join();
    if (error) std::rethrow_exception(error);
    if (progress) progress(count, count);
}

unsigned workerCount(unsigned asked) {
    if (asked > 0) return std::min(asked, 64u);
    return std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads);
}

// ---------------------------------------------------------------------------------
// Colours of the table.

// Print Lab that the models can take: lightness in 0 ... 100, and chroma pulled in along
// its hue so that a and b stay within the range of the Lab encoding.
Lab encodable(Lab lab) {
    if (!std::isfinite(lab.L) || !std::isfinite(lab.a) || !std::isfinite(lab.b)) return {0.0, 0.0, 0.0};
    lab.L = std::clamp(lab.L, 0.0, 100.0);
    const double largest = std::max(std::fabs(lab.a), std::fabs(lab.b));
    constexpr double kLimit = 127.0;
    if (largest > kLimit) {
        lab.a *= kLimit / largest;
        lab.b *= kLimit / largest;
    }
    return lab;
}

// The print Lab of cell (u, v, w): normalised coordinates -> CAM Jab -> Lab.
Lab cellLab(const ColourState& state, int u, int v, int w) {
    const colour::LookupCoords c{(u - 32) / 32.0, (v - 32) / 32.0, (w - 32) / 32.0};
    Jab jab = colour::denormalise(c);
    jab.J = std::max(jab.J, 0.01);   // the inverse appearance model is never given less
    return encodable(colour::jabToLab(state, jab));
}

// J of the monitor's black under the conditions of the compile, as the engine's monitor
// boundary has it.
double monitorBlackLightness(const ColourState& state) {
    ColourState s = state;
    refresh(s);
    return colour::neutraliseMonitorBlack(s, colour::rgbToJab(s, colour::Rgb8{0, 0, 0})).J;
}

// The model's inverse leaves a small error of its own (greys print a few tenths of a*, b*
// off neutral): ask it once more for the wanted colour moved by that error, and keep the
// inks that print nearer the wanted colour.
void refineInverse(const PrinterModel& model, std::span<const Lab> wanted, std::span<Cmyk> inks) {
    std::vector<Lab> got(wanted.size()), aim(wanted.size());
    model.toLab(inks, got);
    for (std::size_t i = 0; i < wanted.size(); ++i)
        aim[i] = {2.0 * wanted[i].L - got[i].L, 2.0 * wanted[i].a - got[i].a, 2.0 * wanted[i].b - got[i].b};
    std::vector<Cmyk> second(wanted.size());
    model.toDevice(aim, second);
    std::vector<Lab> secondGot(wanted.size());
    model.toLab(second, secondGot);
    const auto distance = [](const Lab& x, const Lab& y) {
        return (x.L - y.L) * (x.L - y.L) + (x.a - y.a) * (x.a - y.a) + (x.b - y.b) * (x.b - y.b);
    };
    for (std::size_t i = 0; i < wanted.size(); ++i)
        if (distance(secondGot[i], wanted[i]) < distance(got[i], wanted[i])) inks[i] = second[i];
}

std::uint8_t inkByte(double amount) { return platform::clampByte(255.0 * amount); }

// ---------------------------------------------------------------------------------
// Lightness tables.

// Reflectance relative to the paper in one channel of relative XYZ (D50): the ROMM RGB
// primaries for red, green and blue, Y for luminance.
enum class Channel { Red, Green, Blue, Luminance };

double reflectance(const Lab& lab, Channel channel) {
    const cmsCIELab in{lab.L, lab.a, lab.b};
    cmsCIEXYZ xyz;
    cmsLab2XYZ(cmsD50_XYZ(), &xyz, &in);
    const auto romm = [](double X, double Y, double Z, Channel ch) {
        switch (ch) {
            case Channel::Red: return 1.3459433 * X - 0.2556075 * Y - 0.0511118 * Z;
            case Channel::Green: return -0.5445989 * X + 1.5081673 * Y + 0.0205351 * Z;
            case Channel::Blue: return 1.2118128 * Z;
            case Channel::Luminance: return Y;
        }
        return Y;
    };
    const cmsCIEXYZ* white = cmsD50_XYZ();
    return romm(xyz.X, xyz.Y, xyz.Z, channel) / romm(white->X, white->Y, white->Z, channel);
}

// "Ink to lightness" and "lightness to ink" of one ink from its ramp.
void rampTables(const PrinterModel& model, int ink, Channel channel, ByteTable& toLightness, ByteTable& fromLightness) {
    constexpr int kSteps = 1020;   // four steps per ink value
    std::vector<Cmyk> ramp(kSteps + 1);
    for (int q = 0; q <= kSteps; ++q) {
        const double a = q / double(kSteps);
        Cmyk x;
        (ink == 0 ? x.k : ink == 1 ? x.c : ink == 2 ? x.m : x.y) = a;
        ramp[static_cast<std::size_t>(q)] = x;
    }
    std::vector<Lab> labs(ramp.size());
    model.toLab(ramp, labs);
    // Lightness on 0 ... 255, the paper at 255, never rising with more ink.
    std::vector<double> light(ramp.size());
    light[0] = 255.0;
    for (std::size_t q = 1; q < light.size(); ++q)
        light[q] = std::clamp(255.0 * reflectance(labs[q], channel), 0.0, light[q - 1]);

    for (int i = 0; i < 256; ++i) {
        const int amount = 255 - i;
        toLightness[static_cast<std::size_t>(i)] = platform::clampByte(light[static_cast<std::size_t>(4 * amount)]);
    }
    for (int l = 0; l < 256; ++l) {
        double amount = 1.0;
        if (l >= 255) {
            amount = 0.0;
        } else {
            for (std::size_t q = 1; q < light.size(); ++q) {
                if (light[q] > l) continue;
                const double span = light[q - 1] - light[q];
                const double t = span > 0.0 ? (light[q - 1] - l) / span : 1.0;
                amount = (double(q - 1) + t) / kSteps;
                break;
            }
        }
        fromLightness[static_cast<std::size_t>(l)] = platform::clampByte(255.0 * (1.0 - amount));
    }
}

// ---------------------------------------------------------------------------------
// Profile text.

std::string tableText(const ByteTable& t) {
    std::string s;
    s.reserve(1024);
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (i) s += ',';
        s += std::to_string(t[i]);
    }
    return s;
}

std::string number(double v) { return platform::formatFixed(v, 6); }

// Free text from outside (an ICC description, a file name) on one line of the profile.
std::string oneLineText(std::string_view text) {
    std::string s(text);
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    return platform::trim(s);
}

std::string resolutionName(const std::string& category) {
    if (category == "DRAFT") return "Draft";
    if (category == "NORMAL") return "Normal";
    if (category == "HIRES") return "Hi-Res";
    return "Custom";
}

bool hasControlCharacters(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// Replaces the table, then the profile, each atomically. When the profile cannot be
// written after the table was replaced, the folder gets back the table it had (or none),
// so an old profile never ends up beside a table it was not made with.
void writeProfileFiles(const std::filesystem::path& tablePath, std::span<const std::uint8_t> table,
                       const platform::IniFile& ini, const std::filesystem::path& profile) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const bool hadTable = fs::exists(fs::symlink_status(tablePath, ec));
    fs::path backup;
    if (hadTable && fs::is_regular_file(fs::symlink_status(tablePath, ec))) {
        // A second name for the old table: a hard link where the file system has them.
        std::string name(1, '.');
        name.append(tablePath.filename().string()).append(".old-").append(std::to_string(::getpid()));
        backup = tablePath.parent_path() / name;
        fs::remove(backup, ec);
        fs::create_hard_link(tablePath, backup, ec);
        if (ec) fs::copy_file(tablePath, backup, ec);
        if (ec) backup.clear();
    }
    platform::writeFileAtomically(tablePath, table);   // on failure the old table stays
    try {
        ini.saveAs(profile);
    } catch (...) {
        std::error_code ignored;
        if (!backup.empty())
            fs::rename(backup, tablePath, ignored);
        else if (!hadTable)
            fs::remove(tablePath, ignored);
        throw;
    }
    if (!backup.empty()) fs::remove(backup, ec);
}

// The ink amounts the printer boundary is sampled from. The surface of a CMYK gamut is
// printed by the faces of the ink cube where two inks are none or solid: all 24 of them,
// 33 amounts a side (an 11-step grid through the whole cube leaves pale tints and the
// steep parts of the surface without a sample, and their segments are then filled far
// inside the gamut). What the ink limit and the black rule cut off the cube, the round
// trip through the model's inverse brings onto the surface the table prints.
std::vector<Cmyk> boundarySamples() {
    constexpr int kFace = 33;   // amounts per free ink on a face
    std::vector<Cmyk> samples;
    samples.reserve(24 * kFace * kFace + 6 * 17 * 17);
    for (int free1 = 0; free1 < 4; ++free1)
        for (int free2 = free1 + 1; free2 < 4; ++free2)
            for (int fixed = 0; fixed < 4; ++fixed)   // the two other inks: none or solid each
                for (int u = 0; u < kFace; ++u)
                    for (int v = 0; v < kFace; ++v) {
                        std::array<double, 4> x{};   // c, m, y, k
                        int bit = 0;
                        for (int ink = 0; ink < 4; ++ink) {
                            if (ink == free1) {
                                x[static_cast<std::size_t>(ink)] = u / double(kFace - 1);
                            } else if (ink == free2) {
                                x[static_cast<std::size_t>(ink)] = v / double(kFace - 1);
                            } else {
                                x[static_cast<std::size_t>(ink)] = (fixed >> bit) & 1 ? 1.0 : 0.0;
                                ++bit;
                            }
                        }
                        samples.push_back({x[0], x[1], x[2], x[3]});
                    }
    // Near the paper the hues of the tints are those of the ratios of two small amounts:
    // the paper's corner of the faces of two inks again, 1/128 apart, so that every hue
    // gets its pale tints.
    constexpr int kPale = 17;   // 0 ... 1/8
    for (int free1 = 0; free1 < 4; ++free1)
        for (int free2 = free1 + 1; free2 < 4; ++free2)
            for (int u = 0; u < kPale; ++u)
                for (int v = 0; v < kPale; ++v) {
                    std::array<double, 4> x{};
                    x[static_cast<std::size_t>(free1)] = u / 128.0;
                    x[static_cast<std::size_t>(free2)] = v / 128.0;
                    samples.push_back({x[0], x[1], x[2], x[3]});
                }
    return samples;
}

}  // namespace

// ---------------------------------------------------------------------------------

ProfileRequest checkedRequest(ProfileRequest r) {
    if (r.output.empty()) throw RequestError("the profile needs a file name (-o DIR/NAME.icc)");
    if (!platform::equalsIgnoreCase(r.output.extension().string(), ".icc"))
        throw RequestError("the profile's file name must end in .icc: " + r.output.string());
    if (r.output.stem().empty()) throw RequestError("the profile's file name has no name before .icc");
    const std::filesystem::path dir = r.output.has_parent_path() ? r.output.parent_path() : ".";
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) throw RequestError("no such folder: " + dir.string());

    const int index = plugin::inkSetByName(r.inkSet);
    if (r.inkSet.empty() || r.inkSet == "?" || plugin::inkSetName(index) != r.inkSet)
        throw RequestError("unknown ink set " + r.inkSet + " (one of CMYK, CMYK_OrGr, CMYK_LCLM, CMYK_OrGr_LCLM, "
                           "CMYK_LCLM_MCMM, CMYK_OrGrRB, MONO)");

    std::string category = r.outputCategory;
    for (char& c : category) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (category != "DRAFT" && category != "NORMAL" && category != "HIRES" && category != "CUSTOM")
        throw RequestError("the output category is DRAFT, NORMAL, HIRES or CUSTOM, not " + r.outputCategory);
    r.outputCategory = category;

    if (r.dpi == 0) r.dpi = category == "DRAFT" ? 150 : 300;
    if (r.dpi < 1 || r.dpi > 9600) throw RequestError("the resolution must lie between 1 and 9600 dpi");

    for (const std::string* text : {&r.media, &r.ink}) {
        if (hasControlCharacters(*text)) throw RequestError("media and ink texts must be one line of text");
        if (text->size() > 255) throw RequestError("media and ink texts must not be longer than 255 characters");
    }
    r.threads = workerCount(r.threads);
    return r;
}

std::vector<std::uint8_t> buildLookupTable(const PrinterModel& model, const ColourState& state, unsigned threads,
                                           const Progress& progress) {
    std::vector<std::uint8_t> file(colour::kLutFileSize, 0);
    const auto format = static_cast<std::uint32_t>(colour::kLutFormat);
    for (int i = 0; i < 4; ++i) file[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(format >> (8 * i));

    // One worker item per slab of constant u: 65 x 65 cells through the model at once.
    parallelFor(
        kGrid, workerCount(threads),
        [&](int u) {
            std::vector<Lab> labs(std::size_t{kGrid} * kGrid);
            std::vector<Cmyk> inks(labs.size());
            for (int v = 0; v < kGrid; ++v)
                for (int w = 0; w < kGrid; ++w) labs[static_cast<std::size_t>(v * kGrid + w)] = cellLab(state, u, v, w);
            model.toDevice(labs, inks);
            refineInverse(model, labs, inks);
            for (int v = 0; v < kGrid; ++v)
                for (int w = 0; w < kGrid; ++w) {
                    const Cmyk& x = inks[static_cast<std::size_t>(v * kGrid + w)];
                    std::uint8_t* cell =
                        file.data() + colour::kLutHeaderSize + colour::LookupTable::cellIndex(u, v, w) * colour::kLutCellSize;
                    cell[0] = inkByte(x.k);
                    cell[1] = inkByte(x.c);
                    cell[2] = inkByte(x.m);
                    cell[3] = inkByte(x.y);
                }
        },
        progress);
    return file;
}

PrinterBoundary samplePrinterBoundary(const PrinterModel& model, const ColourState& state, unsigned threads) {
    // The ink combinations that carry the gamut's surface, each colour as the model's
    // inverse prints it: the boundary is that of the colours the table can reach (ink
    // limit and the black rule included), not of every ink combination.
    std::vector<Cmyk> inks = boundarySamples();
    std::vector<Lab> labs(inks.size());
    // In slices, each through the model on its own.
    constexpr std::size_t kSlice = 2048;
    const int slices = static_cast<int>((inks.size() + kSlice - 1) / kSlice);
    parallelFor(
        slices, workerCount(threads),
        [&](int s) {
            const std::size_t first = static_cast<std::size_t>(s) * kSlice;
            const std::size_t n = std::min(kSlice, inks.size() - first);
            const std::span<Cmyk> part(inks.data() + first, n);
            const std::span<Lab> colours(labs.data() + first, n);
            model.toLab(part, colours);
            model.toDevice(colours, part);
            model.toLab(part, colours);
        },
        {});

    PrinterBoundary result;
    colour::resetTable(result.table, 5.0f);
    double darkest = 100.0;
    std::vector<colour::JabPoint> jabs;
    jabs.reserve(labs.size());
    for (const Lab& lab : labs) {
        const Jab jab = colour::labToJab(state, lab);
        colour::addSample(result.table, jab.J, jab.a, jab.b);
        jabs.push_back({jab.J, jab.a, jab.b});
        if (std::isfinite(jab.J)) darkest = std::min(darkest, jab.J);
    }
    result.black = model.toLab(model.toDevice(Lab{0.0, 0.0, 0.0}));
    const double blackJ = std::min(colour::labToJab(state, result.black).J, darkest);
    result.blackJ = static_cast<float>(std::clamp(blackJ, 0.0, 100.0));

    for (int sector = 0; sector < colour::kHueSectors; ++sector)
        colour::fillElevationGaps(result.table, sector, 100.0, result.blackJ);
    for (int band = 0; band < colour::kElevationBands; ++band) colour::fillHueGaps(result.table, band);
    // The chords between the segments' farthest samples cut off the cusps: the saturated
    // colours a mapping puts on the boundary would print short of the printer's chroma.
    colour::encloseSamples(result.table, jabs, result.blackJ);
    return result;
}

std::array<ByteTable, 8> lightnessTables(const PrinterModel& model) {
    using namespace colour;
    std::array<ByteTable, 8> t{};
    rampTables(model, 0, Channel::Luminance, t[KR_TO_L], t[L_TO_KR]);
    rampTables(model, 1, Channel::Red, t[CR_TO_L], t[L_TO_CR]);
    rampTables(model, 2, Channel::Green, t[MR_TO_L], t[L_TO_MR]);
    rampTables(model, 3, Channel::Blue, t[YR_TO_L], t[L_TO_YR]);
    return t;
}

CompiledProfile compileProfile(const PrinterModel& model, const ProfileRequest& asked, const ColourState& state,
                               platform::Ui& ui) {
    const ProfileRequest request = checkedRequest(asked);
    CompiledProfile out;
    out.profile = request.output;
    out.lookupTable = request.output;
    out.lookupTable.replace_extension(".LUT");

    // The progress bar runs over the whole compile; the table is most of it.
    platform::ProgressInfo info;
    info.caption = "Compiling " + request.output.filename().string();
    info.max = 100;
    struct HideProgress {
        platform::Ui& ui;
        ~HideProgress() { ui.hideProgress(); }
    } hide{ui};
    const auto show = [&](std::string_view text, int position) {
        info.text = text;
        info.position = position;
        ui.showProgress(info);
    };

    show("Building Lookup Table...", 0);
    const std::vector<std::uint8_t> table = buildLookupTable(
        model, state, request.threads, [&](int done, int total) { show("Building Lookup Table...", done * 85 / total); });

    int maxInk = 255;
    for (std::size_t cell = 0; cell < colour::kLutCellCount; ++cell) {
        const std::uint8_t* c = table.data() + colour::kLutHeaderSize + cell * colour::kLutCellSize;
        maxInk = std::max(maxInk, c[0] + c[1] + c[2] + c[3]);
    }
    out.maxInk = maxInk;

    show("Sampling the printer gamut...", 85);
    const PrinterBoundary boundary = samplePrinterBoundary(model, state, request.threads);
    out.blackJ = boundary.blackJ;
    out.white = model.paperWhite();
    out.black = model.mediaXyz(boundary.black);

    show("Black generation and gamut mapping...", 93);
    const std::array<ByteTable, 8> lightness = lightnessTables(model);

    // The records are built on the boundary as a profile reader gets it back.
    const auto image = colour::boundaryImage(boundary.table, boundary.blackJ);
    colour::SegmentTable stored;
    const float storedBlackJ = colour::readBoundaryImage(image, stored);

    const std::string description = oneLineText(model.description());
    const std::string category = request.outputCategory;
    const std::string dpi = std::to_string(request.dpi);
    platform::IniFile ini("; Quendra Pro profile made by quendra profile build from " + description + "\r\n");

    const std::string_view search = "Search Info";
    ini.writeString(search, "Profile_Catagory", "CLR");
    ini.writeBool(search, "Generic_Profile", true);
    ini.writeString(search, "PRN_Catagory", "Quendra_Pro");
    ini.writeString(search, "INK_Set", request.inkSet);
    ini.writeString(search, "INK_Catagory", request.ink);
    ini.writeString(search, "MEDIA_Catagory", request.media);
    ini.writeString(search, "Output_Catagory", category);

    const std::string_view profileInfo = "Profile Info";
    ini.writeString(profileInfo, "Profile_Desc", description + ", " + request.inkSet + ", " + category + " " + dpi + " dpi");
    ini.writeString(profileInfo, "Ink_Set", request.inkSet);
    ini.writeString(profileInfo, "Ink_Type", request.ink);
    ini.writeString(profileInfo, "Ink_Code", "KCMY");
    ini.writeString(profileInfo, "Ink_Name", request.ink);
    ini.writeString(profileInfo, "Media_Type", request.media);
    ini.writeString(profileInfo, "Media_Desc", description);
    ini.writeString(profileInfo, "Media_Name", request.media);
    ini.writeString(profileInfo, "Res", resolutionName(category));
    ini.writeString(profileInfo, "DPI", dpi + " x " + dpi);
    ini.writeString(profileInfo, kPrinterModelKey, oneLineText(model.source()));

    // The table carries its own black generation: the printed settings replace no black
    // ("No BG ( K only)") and limit the ink to what the table prints at most.
    const std::string_view printed = "PrintedSettings";
    ini.writeInteger(printed, "XResolution", request.dpi);
    ini.writeString(printed, "UCR_X1", "1");
    ini.writeString(printed, "UCR_Y1", "0.5");
    ini.writeString(printed, "UCR_X2", "1");
    ini.writeString(printed, "UCR_Y2", "0");
    ini.writeInteger(printed, "UCR_MaxInk", maxInk);
    ini.writeInteger(printed, "UCR_MODE", 1);
    ini.writeInteger(printed, "Inkset", plugin::inkSetByName(request.inkSet));

    ini.writeString("Lookup Tables", "CIECAM97LUT", out.lookupTable.filename().string());

    ini.writeString("WhitePoint", "Xn", number(out.white.X));
    ini.writeString("WhitePoint", "Yn", number(out.white.Y));
    ini.writeString("WhitePoint", "Zn", number(out.white.Z));
    ini.writeString("BlackPoint", "Xn", number(out.black.X));
    ini.writeString("BlackPoint", "Yn", number(out.black.Y));
    ini.writeString("BlackPoint", "Zn", number(out.black.Z));

    const std::string identity = tableText(colour::identityTable());
    for (std::string_view key : colour::kInkCurveKeys) ini.writeString(colour::kCurvesSection, key, identity);
    for (std::size_t i = 0; i < lightness.size(); ++i)
        ini.writeString(colour::kBlackGenerationSection, colour::kLightnessKeys[i], tableText(lightness[i]));

    const double monitorBlackJ = monitorBlackLightness(state);
    for (int intent = 0; intent < 4; ++intent) {
        const colour::GmaRecord rec = intentRecord(intent, intentRecipes()[static_cast<std::size_t>(intent)], stored,
                                                   storedBlackJ, monitorBlackJ);
        if (intent == 0) colour::writeGmaRecord(ini, "GAM_0", rec);
        colour::writeGmaRecord(ini, "GMA_" + std::to_string(intent), rec);
    }

    colour::writeBoundary(ini, boundary.table, boundary.blackJ);

    show("Writing the profile...", 98);
    writeProfileFiles(out.lookupTable, table, ini, out.profile);
    show("Done", 100);
    return out;
}

std::filesystem::path recompileProfile(const std::filesystem::path& profile, const ColourState& state,
                                       unsigned threads, const Progress& progress) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_regular_file(profile, ec)) throw platform::FileError("cannot read " + profile.string());
    platform::IniFile ini = platform::IniFile::load(profile);
    const std::unique_ptr<PrinterModel> model = openProfileModel(profile);
    fs::path table = profile;
    table.replace_extension(".LUT");
    const fs::path named(ini.readString("Lookup Tables", "CIECAM97LUT", ""));
    if (!named.empty() && !named.has_parent_path()) table = profile.parent_path() / named;
    const std::vector<std::uint8_t> bytes = buildLookupTable(*model, state, threads, progress);
    ini.writeString("Lookup Tables", "CIECAM97LUT", table.filename().string());
    writeProfileFiles(table, bytes, ini, profile);
    return table;
}

int compileProfileProgram(const std::vector<std::string>& profiles, std::FILE* out, std::FILE* err) {
    if (profiles.empty()) {
        std::fprintf(err, "usage: quendra-compile-profile PROFILE.icc ...\n");
        return 2;
    }
    const ColourState state;   // the engine's start-up print conditions, as quendra profile build
    int failed = 0;
    for (const std::string& p : profiles) {
        try {
            const std::filesystem::path table = recompileProfile(p, state);
            std::fprintf(out, "%s\n%s\n", p.c_str(), table.string().c_str());
        } catch (const std::exception& e) {
            std::fprintf(err, "%s: %s\n", p.c_str(), e.what());
            ++failed;
        }
    }
    // The cached separation tables were made from the tables replaced.
    if (failed < static_cast<int>(profiles.size())) flushCachedData({}, separation::cacheFolder(platform::tempDir()));
    return failed ? 1 : 0;
}

}  // namespace quendra::profiles
