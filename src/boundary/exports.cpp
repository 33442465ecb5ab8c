// The plug-in's exported entry points: thin C wrappers over the process-wide
// instance that never let an exception reach the host. What each one does is in
// boundary.cpp and, for print jobs, job.cpp; exports of parts that are not built
// yet report failure.
#include <algorithm>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "boundary/bitmap_handle.h"
#include "boundary/boundary.h"
#include "boundary/chart_run.h"
#include "boundary/dialogs.h"
#include "charts/charts.h"
#include "output/forms/windowed_ui.h"
#include "platform/ui/backend.h"
#include "platform/ui/window_module.h"
#include "platform/short_string.h"
#include "plugin/activation.h"
#include "plugin/driver.h"
#include "plugin/job.h"
#include "plugin/path_settings.h"
#include "plugin/settings.h"
#include "profiles/profile_info.h"
#include "quendra/plugin.h"


namespace {

using quendra::plugin::Driver;

// The windows show on Qt when a display is available (Services::system() chooses); the
// status, progress and spool windows are forms there. Qt is loaded with the window
// module when the first interface is made.
std::shared_ptr<quendra::platform::Ui> makeWindows() {
    // An empty result tells the caller that no window module could be made, which is a different
    // case from a module that is present but has no display.
    auto qt = quendra::platform::ui::makeModuleUi();
    if (!qt) return nullptr;
    // Without the module: the terminal, whose windows say why they cannot open.
    if (!qt->hasDisplay()) return qt;
    // The display test has to come first, because the move hands qt over to the WindowedUi and
    // leaves the local pointer empty.
    return std::make_shared<quendra::output::WindowedUi>(std::move(qt));
}
// The initializer exists for its side effect: makeWindows is registered while this module's
// statics are set up, and the comma expression then gives the constant its value. Only the
// function's address is handed over here; makeWindows itself is not called.
[[maybe_unused]] const bool qtInstalled = (quendra::platform::ui::setQtUiFactory(&makeWindows), true);

// Runs f on the instance; any exception becomes `failed`.
template <typename R, typename F>
R guarded(R failed, F&& f) noexcept {
    // Driver::instance() is called inside the try block, so a failure to make the instance also
    // ends in `failed`. R is deduced from the first argument, which is why callers spell out types
    // such as int32_t{1} or uint8_t{0}.
    try {
        return f(Driver::instance());
    } catch (...) {
        return failed;
    }
}

// Chosen when guarded is called with the function alone. With no result to return, an exception is
// dropped and the host is not told of it.
template <typename F>
void guarded(F&& f) noexcept {
    try {
        f(Driver::instance());
    } catch (...) {
    }
}

}  // namespace

extern "C" {

// Has its own try block because making a bitmap does not need the driver instance. A null handle
// is the only sign of failure; any other handle is the caller's to give back through
// Quendra_Bitmap_Free.
QUENDRA_API Quendra_BitmapHandle Quendra_Bitmap_Create(int32_t width, int32_t height, int32_t bitsPerPixel) {
    try {
        return quendra::plugin::createBitmapHandle(width, height, bitsPerPixel);
    } catch (...) {
        return nullptr;
    }
}

// A null handle counts as a bitmap of width 0, so a host can ask without testing the handle first.
QUENDRA_API int32_t Quendra_Bitmap_Width(Quendra_BitmapHandle bitmap) {
    return bitmap ? quendra::plugin::fromHandle(bitmap)->width() : 0;
}

QUENDRA_API int32_t Quendra_Bitmap_Height(Quendra_BitmapHandle bitmap) {
    return bitmap ? quendra::plugin::fromHandle(bitmap)->height() : 0;
}

QUENDRA_API int32_t Quendra_Bitmap_BitsPerPixel(Quendra_BitmapHandle bitmap) {
    return bitmap ? quendra::plugin::fromHandle(bitmap)->bitsPerPixel() : 0;
}

// Rows run from 0 to height - 1. For a bitmap 10 rows high, row 9 reaches scanLine, while rows -1
// and 10 give null.
QUENDRA_API uint8_t* Quendra_Bitmap_ScanLine(Quendra_BitmapHandle bitmap, int32_t row) {
    if (!bitmap) return nullptr;
    auto* b = quendra::plugin::fromHandle(bitmap);
    return row >= 0 && row < b->height() ? b->scanLine(row) : nullptr;
}

// Ends the bitmap's life, so neither the handle nor a row pointer taken from it may be used
// afterwards.
QUENDRA_API void Quendra_Bitmap_Free(Quendra_BitmapHandle bitmap) { delete quendra::plugin::fromHandle(bitmap); }

namespace {
// Copies as much text as fits and always ends it with a zero when there is room for one. The
// result is the size the whole text needs, not the amount copied: 10 characters into a buffer of 4
// store 3 characters and a zero, and return 11. A host can therefore pass a null buffer first to
// learn the size.
int32_t copyOut(const std::string& text, char* dest, int32_t size) {
    if (dest && size > 0) {
        const std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(size) - 1);
        text.copy(dest, n);
        dest[n] = 0;
    }
    return static_cast<int32_t>(text.size() + 1);
}
}  // namespace

// Returns the status of runDialog, or 3 when an exception ended the call, a value DialogOutcome
// does not use itself. The outcome text is cut to outcomeSize, and the size it would have needed
// is not reported.
QUENDRA_API int32_t Quendra_Dialog_Run(const char* name, const char* argument, const char* actions,
                                       const char* screenshotPng, uint8_t json, char* outcome,
                                       int32_t outcomeSize) {
    try {
        quendra::boundary::DialogRequest request;
        request.name = name ? name : "";
        request.argument = argument ? argument : "";
        // Null and empty actions differ: null leaves the window to the user, while an empty string
        // still means a scripted run, with no actions in it.
        request.scripted = actions != nullptr;
        request.actions = actions ? actions : "";
        request.screenshot = screenshotPng ? screenshotPng : "";
        request.json = json != 0;
        const auto result = quendra::boundary::runDialog(Driver::instance(), request, &quendra::platform::ui::saveModuleScreenshot);
        copyOut(result.text, outcome, outcomeSize);
        return result.status;
    } catch (const std::exception& e) {
        copyOut(e.what(), outcome, outcomeSize);
        return 3;
    } catch (...) {
        copyOut("The window failed", outcome, outcomeSize);
        return 3;
    }
}

// Writes one window name per line, each ended by a line feed, and returns the size needed for the
// whole list. On failure the list is empty and the size is 1, for the closing zero alone.
QUENDRA_API int32_t Quendra_Dialog_List(char* names, int32_t size) {
    try {
        std::string text;
        for (const std::string& n : quendra::boundary::dialogNames()) text += n + "\n";
        return copyOut(text, names, size);
    } catch (...) {
        return copyOut("", names, size);
    }
}

// An exception counts as a job error, so 0 is returned only when jobError could be asked and said
// no.
QUENDRA_API int32_t Quendra_Job_Error(void) {
    return guarded(int32_t{1}, [](Driver& d) -> int32_t { return quendra::plugin::jobError(d) ? 1 : 0; });
}

// Returns 1 once saveSettings has come back without an exception, otherwise 0.
QUENDRA_API uint8_t Quendra_Settings_Store(void) {
    return guarded(uint8_t{0}, [](Driver& d) -> uint8_t {
        quendra::plugin::saveSettings(d.registry(), d.settings);
        return 1;
    });
}

// The buffer needs 256 bytes: a length byte and up to 255 characters. It is emptied before
// anything else, so a null or unknown name leaves an empty string. Only names that match an entry
// of kPathSettings exactly are looked up.
QUENDRA_API void Quendra_Get_Path(const char* name, uint8_t* value) {
    if (!value) return;
    value[0] = 0;
    if (!name) return;
    guarded([&](Driver& d) {
        const std::string_view wanted(name);
        for (std::string_view known : quendra::plugin::kPathSettings)
            if (known == wanted)
                quendra::platform::writeShortString(value, 255, quendra::plugin::getPath(d.registry(), d.folders(), known));
    });
}

QUENDRA_API uint8_t Quendra_Profile_MakeCurrent(const char* file) {
    // A name of 255 bytes is still accepted and one of 256 is refused, before the instance is
    // touched.
    if (!file || std::string_view(file).size() > 255) return 0;
    return guarded(uint8_t{0}, [&](Driver& d) -> uint8_t {
        // The black generation as the settings dialog hands it to the engine.
        quendra::plugin::UcrSettings working = d.settings.Ucr;
        // working is a local copy of the black generation, so a change made to it during loading
        // does not reach d.settings.Ucr through that argument.
        quendra::profiles::loadProfileAsCurrent(d.settings, working, file, d.folders());
        return 1;
    });
}

// Returns 1 only when loadClosestProfile names a profile. An empty result and an exception both
// give 0, so the host cannot tell them apart.
QUENDRA_API uint8_t Quendra_Profile_FindClosest(void) {
    return guarded(uint8_t{0}, [](Driver& d) -> uint8_t {
        quendra::plugin::UcrSettings working = d.settings.Ucr;
        const std::string folder = quendra::profiles::profileDirectory(d.registry(), d.folders());
        return quendra::profiles::loadClosestProfile(d.settings, working, folder, d.folders()).empty() ? 0 : 1;
    });
}

QUENDRA_API void Quendra_Settings_Reset(void) {
    guarded([](Driver& d) { quendra::plugin::resetSettings(d.settings, d.colour); });
}

// Presets are counted from 0. With three presets, indexes 0 to 2 fill the name and return 1, while
// 3 returns 0 with an empty name. The list is fetched anew on each call, so an index holds only as
// long as the presets do not change.
QUENDRA_API uint8_t Quendra_Preset_Name(int32_t index, uint8_t* name) {
    if (!name) return 0;
    name[0] = 0;
    return guarded(uint8_t{0}, [&](Driver& d) -> uint8_t {
        const auto names = quendra::plugin::presetNames(d);
        // The sign is tested before the cast, since a negative index would turn into a very large
        // unsigned number.
        if (index < 0 || static_cast<std::size_t>(index) >= names.size()) return 0;
        quendra::platform::writeShortString(name, 255, names[static_cast<std::size_t>(index)]);
        return 1;
    });
}

// The short string is read inside guarded, so a failure while reading it also returns 0 instead of
// reaching the host.
QUENDRA_API uint8_t Quendra_Preset_Store(const uint8_t* name) {
    return guarded(uint8_t{0}, [&](Driver& d) -> uint8_t {
        return quendra::plugin::storePresetNamed(d, quendra::platform::readShortString(name)) ? 1 : 0;
    });
}

// The result of selectPresetNamed is passed on unchanged, and an exception is reported as 1.
QUENDRA_API int32_t Quendra_Preset_Select(const uint8_t* name) {
    return guarded(int32_t{1}, [&](Driver& d) {
        return quendra::plugin::selectPresetNamed(d, quendra::platform::readShortString(name));
    });
}

// Any non-zero `confirmed` counts as yes. An exception is reported as 2, not as 1 as in
// Quendra_Preset_Select.
QUENDRA_API int32_t Quendra_Preset_Delete(const uint8_t* name, uint8_t confirmed) {
    return guarded(int32_t{2}, [&](Driver& d) {
        return quendra::plugin::deletePresetNamed(d, quendra::platform::readShortString(name), confirmed != 0);
    });
}

// The chart table needs no driver instance, hence the separate try block. Either buffer may be
// null, and with both null the call only tells whether the index exists. A buffer that is given
// needs 256 bytes.
QUENDRA_API uint8_t Quendra_Chart_Describe(int32_t index, uint8_t* name, uint8_t* caption) {
    try {
        const auto& commands = quendra::charts::chartCommands();
        if (index < 0 || static_cast<std::size_t>(index) >= commands.size()) return 0;
        const auto& c = commands[static_cast<std::size_t>(index)];
        if (name) quendra::platform::writeShortString(name, 255, c.name);
        if (caption) quendra::platform::writeShortString(caption, 255, c.caption);
        return 1;
    } catch (...) {
        return 0;
    }
}

// A null name is answered before the instance is touched. An exception on the way, whether from
// the answers or from the chart itself, ends as kChartStopped. Without answers the chart runs on a
// default ChartAnswers.
QUENDRA_API int32_t Quendra_Chart_Run(const char* name, const Quendra_ChartAnswers* answers,
                                      Quendra_ChartPrinted printed, void* context) {
    if (!name) return quendra::plugin::kNoSuchChart;
    return guarded(int32_t{quendra::plugin::kChartStopped}, [&](Driver& d) {
        quendra::plugin::ChartAnswers given;
        if (answers) {
            const auto list = [](const char* const* items, int32_t count) {
                std::vector<std::string> out;
                // A null array or a count of 0 or less gives an empty list. Null entries are left
                // out and the later ones move up: "a", null, "b" becomes "a", "b".
                for (int32_t i = 0; items && i < count; ++i)
                    if (items[i]) out.emplace_back(items[i]);
                return out;
            };
            given.inputs = list(answers->inputs, answers->inputCount);
            given.files = list(answers->files, answers->fileCount);
            for (const std::string& field : list(answers->request, answers->requestCount)) {
                const auto eq = field.find('=');
                // Splits at the first equals sign, so "a=b=c" sets a to "b=c". A field without the
                // sign is ignored, and a later field replaces an earlier one of the same name.
                if (eq != std::string::npos) given.request[field.substr(0, eq)] = field.substr(eq + 1);
            }
            given.yes = answers->yes != 0;
        }
        quendra::plugin::ChartPrinted shown;
        // Without a host callback `shown` stays empty, so runChart must accept an empty function.
        if (printed)
            shown = [&](int job, int part, const quendra::platform::Bitmap& picture) {
                // The host only reads the picture, for the time of the call.
                printed(context, job, part,
                        quendra::plugin::toHandle(const_cast<quendra::platform::Bitmap*>(&picture)));
            };
        return quendra::plugin::runChart(d, name, given, shown);
    });
}

// A null record is ignored. The structure is the host's and is passed on by reference, for
// queryPrinter to work on directly.
QUENDRA_API void Query_Printer(PrinterInfo* info) {
    if (!info) return;
    guarded([&](Driver& d) { quendra::plugin::queryPrinter(d, *info); });
}

QUENDRA_API void Initialize_Plugin(void) {
    guarded([](Driver& d) { quendra::plugin::initializePlugin(d); });
}

QUENDRA_API void Plugin_Load_Profile(void) {
    guarded([](Driver& d) { quendra::plugin::loadProfile(d); });
}

QUENDRA_API void Plugin_Free_Profile(void) {
    guarded([](Driver& d) { quendra::plugin::freeProfile(d); });
}

// The handle stays the host's.
QUENDRA_API void Set_Plugin_Preview(Quendra_BitmapHandle bitmap) {
    // The HostBitmap is local to the call, so it must not be relied on once setPluginPreview has
    // returned.
    guarded([&](Driver& d) {
        quendra::plugin::HostBitmap host(bitmap);
        quendra::plugin::setPluginPreview(d, host.get());
    });
}

QUENDRA_API void Finalize_Plugin(void) {
    guarded([](Driver& d) { quendra::plugin::finalizePlugin(d); });
}

// The host gets no result here, so data that makes setPluginData throw goes unreported.
QUENDRA_API void Set_Plugin_Data(const void* data, int32_t size) {
    guarded([&](Driver& d) { quendra::plugin::setPluginData(d, data, size); });
}

// When getPluginData throws, the answer is QUENDRA_SETTINGS_SIZE and not 0.
QUENDRA_API int32_t Get_Plugin_Data(void* dest) {
    return guarded(int32_t{QUENDRA_SETTINGS_SIZE},
                   [&](Driver& d) { return quendra::plugin::getPluginData(d, dest); });
}

QUENDRA_API uint8_t Choose_Plugin_Data(int32_t selector) {
    return guarded(uint8_t{0}, [&](Driver& d) -> uint8_t {
        return quendra::plugin::choosePluginData(d, selector) ? 1 : 0;
    });
}

QUENDRA_API uint8_t Set_Plugin_Datatype(int32_t kind, const uint8_t* value) {
    return guarded(uint8_t{0}, [&](Driver& d) -> uint8_t {
        return quendra::plugin::setPluginDatatype(d, kind, quendra::platform::readShortString(value)) ? 1 : 0;
    });
}

// The value is emptied first, so a kind that makes the lookup throw does not leave the host's old
// text in place.
QUENDRA_API void Get_Plugin_Datatype(int32_t kind, uint8_t* value) {
    if (!value) return;
    value[0] = 0;
    guarded([&](Driver& d) {
        quendra::platform::writeShortString(value, 255, quendra::plugin::getPluginDatatype(d, kind));
    });
}

// The returned bitmap becomes the host's (Quendra_Bitmap_Free).
QUENDRA_API Quendra_BitmapHandle Get_GMA_Data(int32_t kind, int32_t, int32_t width, int32_t height) {
    // handOver ends the driver's ownership only after getGmaData has returned, so an exception
    // there leaves no handle behind and the host receives null. The second parameter is not used.
    return guarded(Quendra_BitmapHandle{nullptr}, [&](Driver& d) {
        return quendra::plugin::handOver(quendra::plugin::getGmaData(d, kind, width, height));
    });
}

QUENDRA_API void Get_GMA_Desc(int32_t, uint8_t* desc) {
    // Up to 19 characters are written, so with the length byte the buffer needs 20 bytes. The text
    // is a constant and the instance is not involved.
    quendra::platform::writeShortString(desc, 19, quendra::plugin::kGmaDescText);
}

QUENDRA_API void Get_Plugin_Settings(RenderSettings* dest) {
    if (!dest) return;
    guarded([&](Driver& d) { quendra::plugin::getPluginSettings(d, *dest); });
}

// The handle stays the host's; a missing bitmap or resolution prints nothing.
QUENDRA_API uint8_t Plugin_Rip_BMP(Quendra_BitmapHandle bitmap, int32_t mode, const Quendra_Point* resolution,
                                   uint8_t useGamutMapping, const uint8_t* title, const uint8_t* docName) {
    // Has to come before the lambda, which dereferences resolution.
    if (!resolution) return 0;
    return guarded(uint8_t{0}, [&](Driver& d) -> uint8_t {
        quendra::plugin::HostBitmap host(bitmap);
        return quendra::plugin::ripBmp(d, host.get(), mode, *resolution, useGamutMapping != 0,
                                       quendra::platform::readShortString(title),
                                       quendra::platform::readShortString(docName))
                   ? 1
                   : 0;
    });
}

QUENDRA_API uint8_t Prepare_PrintJob(int32_t sourceWidth, int32_t sourceHeight, int32_t outputWidth,
                                     int32_t outputHeight, int32_t colourMode, const uint8_t* title) {
    // An exception yields 1, the same value as a true result of preparePrintJob.
    return guarded(uint8_t{1}, [&](Driver& d) -> uint8_t {
        return quendra::plugin::preparePrintJob(d, sourceWidth, sourceHeight, outputWidth, outputHeight, colourMode,
                                                quendra::platform::readShortString(title))
                   ? 1
                   : 0;
    });
}

QUENDRA_API void Finalize_PrintJob(void) {
    guarded([](Driver& d) { quendra::plugin::finalizePrintJob(d); });
}

QUENDRA_API void Insert_SpotColor(int32_t c1, int32_t c2, int32_t c3, int32_t spread, int32_t l, int32_t a,
                                  int32_t b) {
    // The braces gather the seven values in the order of the parameters, so both orders have to
    // change together.
    guarded([&](Driver& d) { quendra::plugin::insertSpotColor(d, {c1, c2, c3, spread, l, a, b}); });
}

// Takes no notice of its arguments and answers 0 without touching the instance.
QUENDRA_API int32_t Force_InkColor(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) { return 0; }

QUENDRA_API int32_t Plugin_SpoolPrintJob(const char* fileName) {
    return guarded(int32_t{0}, [&](Driver& d) {
        // A null file name is passed on as an empty one, since a string_view must not be built
        // from a null pointer.
        return quendra::plugin::spoolPrintJob(d, fileName ? std::string_view(fileName) : std::string_view());
    });
}

// An exception gives 1 here, whereas the page, cut and end-of-document calls below give 0.
QUENDRA_API int32_t Plugin_OpenPrinter(void) {
    return guarded(int32_t{1}, [](Driver& d) { return quendra::plugin::openPrinter(d); });
}

QUENDRA_API uint8_t Plugin_StartDoc(const uint8_t* docName) {
    return guarded(uint8_t{1}, [&](Driver& d) -> uint8_t {
        return quendra::plugin::startDoc(d, quendra::platform::readShortString(docName)) ? 1 : 0;
    });
}

QUENDRA_API int32_t Plugin_StartPage(int32_t pageNo) {
    return guarded(int32_t{0}, [&](Driver& d) { return quendra::plugin::startPage(d, pageNo); });
}

QUENDRA_API int32_t Plugin_StartCut(void) {
    return guarded(int32_t{0}, [](Driver& d) { return quendra::plugin::startCut(d); });
}

QUENDRA_API int32_t Plugin_EndCut(void) {
    return guarded(int32_t{0}, [](Driver& d) { return quendra::plugin::endCut(d); });
}

QUENDRA_API int32_t Plugin_EndPage(void) {
    return guarded(int32_t{0}, [](Driver& d) { return quendra::plugin::endPage(d); });
}

QUENDRA_API int32_t Plugin_EndDoc(void) {
    return guarded(int32_t{0}, [](Driver& d) { return quendra::plugin::endDoc(d); });
}

QUENDRA_API void Plugin_ClosePrinter(void) {
    guarded([](Driver& d) { quendra::plugin::closePrinter(d); });
}

// OutWidth is the host's; the job prints at the output width it was prepared with.
QUENDRA_API uint8_t Plugin_PrintRow(const uint8_t* row0, const uint8_t* row1, const uint8_t* row2,
                                    const uint8_t* row3, int32_t count, int32_t, int32_t rowIndex) {
    // As in Plugin_StartDoc, an exception gives 1, the same as a true result. The four row
    // pointers go to printRow as they are, without a null test here.
    return guarded(uint8_t{1}, [&](Driver& d) -> uint8_t {
        return quendra::plugin::printRow(d, row0, row1, row2, row3, count, rowIndex) ? 1 : 0;
    });
}

QUENDRA_API int32_t Plugin_PrintVector(int32_t flags, double x, double y) {
    return guarded(int32_t{0}, [&](Driver& d) { return quendra::plugin::printVector(d, flags, x, y); });
}

QUENDRA_API int32_t Plugin_Status(void) {
    // Reads the job's Status field directly and changes nothing; 1 is returned if the instance
    // cannot be had.
    return guarded(int32_t{1}, [](Driver& d) { return d.job.Status; });
}

QUENDRA_API int32_t Plugin_CustomEvent(int32_t, int32_t, int32_t, int32_t, int32_t) { return 0; }

}  // extern "C"
