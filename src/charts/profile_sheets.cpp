/*
 * Carries out the chart commands used for profiling: they take their input from dialogs, build or
 * load a chart, and print it, and the table at the end binds them to their menu names. The two
 * custom-profile commands form one procedure. Part 1 stores the request and the settings in a
 * cache file named after a hash of its content; part 2 finds that file through a first-stage
 * profile, puts the settings back in force and prints the second sheet. sheetMemory carries chosen
 * file names from one command to another, and CurrentProfileScope swaps the settings' profile name
 * around printing.
 */
#include "charts/profile_sheets.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "charts/ink_image.h"
#include "charts/upload_message.h"
#include "platform/atomic_file.h"
#include "platform/ini_file.h"
#include "platform/text.h"
#include "model/ink_tables.h"
#include "plugin/path_settings.h"
#include "plugin/settings.h"
#include "profiles/profile_info.h"

namespace quendra::charts {

namespace {

using platform::FileFilter;
using platform::ModalResult;
using platform::MsgType;

const std::vector<FileFilter> kProfileFilters{
    {"Profile Files (*.icc)", "*.icc"}, {"Profile Text Files (*.ini)", "*.ini"}, {"All Files (*.*)", "*.*"}};
const std::vector<FileFilter> kInkImageFilters{{"Saved Patch File (*.INK)", "*.INK"}};
const std::vector<FileFilter> kProfileInfoFilters{{"Binary Data (*.bin)", "*.BIN"}};

std::string fileNameOf(std::string_view path) {
    return std::filesystem::path(std::string(path)).filename().string();
}

std::string fixed2(double v) { return platform::formatFixed(v, 2); }

// Shared start of the UCR lines. It ends without a separator, so the callers supply the spaces
// that follow: two before "Res:" in ucrLine, one before "Max:" in ucrLineWithInk.
std::string ucrValues(const plugin::DriverSettings& s) {
    return "Quendra_Pro UCR: " + fixed2(s.Ucr.X1) + "," + fixed2(s.Ucr.Y1) + "," + fixed2(s.Ucr.X2) + "," +
           fixed2(s.Ucr.Y2);
}

std::string resolutionText(const plugin::DriverSettings& s) {
    return std::to_string(s.XResolution) + " x " + std::to_string(s.YResolution);
}

bool askReady(platform::Ui& ui, std::string_view text = kReadyToPrint) {
    return ui.messageDlg(text, MsgType::Confirmation, platform::mbYesNo) == ModalResult::Yes;
}

// An input box as InputBox answers: the default when cancelled.
std::string inputBox(platform::Ui& ui, std::string_view caption, std::string_view prompt, std::string_view def) {
    std::string value(def);
    // Resetting to the default keeps a cancelled query independent of whatever it left in value.
    if (!ui.inputQuery(caption, prompt, value)) value = def;
    return value;
}

// The wizard window of the run's caller, else the answers that come with the run
// (field=value; without any the wizard counts as cancelled). Never OK on missing details.
bool runProfileWizard(ChartRun& run, ProfileRequest& request) {
    // The answers go into a copy, so the caller's request keeps its prefilled values when the
    // wizard is cancelled or the details are incomplete.
    ProfileRequest edited = request;
    if (run.wizard) {
        if (!run.wizard(edited)) return false;
    } else {
        if (run.request.empty()) return false;
        applyRequestFields(edited, run.request);
    }
    // Checked for both sources, since answers that come with the run can leave fields out just as
    // the wizard window can.
    if (!requestComplete(edited)) {
        run.job.ui.messageDlg(kIncompleteRequest, MsgType::Warning, platform::mbOK);
        return false;
    }
    request = edited;
    return true;
}

std::filesystem::path folderSetting(const plugin::JobContext& d, std::string_view name) {
    return plugin::getPath(d.registry, d.folders, name);
}

void toClipboard(const plugin::JobContext& d, const platform::Bitmap& chart) { d.ui.setClipboardBitmap(chart); }

// ---- Color Patches -------------------------------------------------------------------

void colorPatches(ChartRun& run, int kind) {
    // Works in one of two modes. With a profile chosen, that profile is current during the print
    // and gamma stays 0; with the dialog cancelled, the profile name is empty during the print and
    // the user enters a gamma instead. Cancelling the gamma box does not stop the command, it goes
    // on with 0.45.
    const plugin::JobContext& d = run.job;
    platform::Ui& ui = d.ui;
    std::string profile;
    double gamma = 0;
    if (auto chosen = ui.openFileDialog("Select Profile File", kProfileFilters, folderSetting(d, "CacheDir").string())) {
        profile = *chosen;
    } else {
        gamma = platform::strToFloat(inputBox(ui, "Enter Gamma", "Enter the Gamma Value", platform::floatToStr(0.45)));
    }
    if (!askReady(ui)) return;

    const ServiceTexts service = readServiceTexts(d.registry);
    // The file name here is the one last saved by customProfile2, not the profile chosen above; it
    // is blank until that command has stored one.
    TextLines lines{" ", "Corvane Custom Profile Sheet2: " + fileNameOf(sheetMemory().profileInfoFile),
                    "Gamma: " + platform::formatFixed(gamma, 3), ucrLine(d.settings), " "};
    for (auto& l : senderLines(service)) lines.push_back(std::move(l));
    lines.push_back(" ");

    // Cancelling yields "A", so the chart is still printed, with mask 14. Text that is no valid
    // mask throws in inkCombinationMask before anything is drawn.
    std::string combo = inputBox(ui, "Enter Ink Combination", "Enter the Ink Combo (A->F)", "A");
    for (char& c : combo) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const int mask = inkCombinationMask(combo);
    // The sheet shows both the answer and its number, for example "b" is printed as "InkMask: B
    // #7".
    lines.push_back("InkMask: " + combo + " #" + std::to_string(mask));

    // The cast to a byte loses nothing, because inkCombinationMask returns 0 to 127.
    const platform::Bitmap chart = patchChart(lines, 6, static_cast<std::uint8_t>(mask), kind);
    {
        CurrentProfileScope current(d.settings, profile);
        printChart(run, chart, static_cast<float>(gamma), kProfileSheetTitle, kProfileSheetDoc);
    }
    toClipboard(d, chart);
}

// ---- Print Swatches ------------------------------------------------------------------

void printSwatches(ChartRun& run) {
    const plugin::JobContext& d = run.job;
    platform::Ui& ui = d.ui;
    const auto chosen = ui.openFileDialog("Select Profile File", kProfileFilters, profiles::profileDirectory(d.registry, d.folders));
    if (!chosen) return;
    std::vector<std::string> swatches = readSwatches(std::filesystem::path(*chosen));
    // Without this check the loop below would run zero times and the command would end with no
    // message.
    if (swatches.empty()) throw SheetError(std::string(kNoSwatches));

    const std::string heading2 = senderLine(readServiceTexts(d.registry));
    std::size_t next = 0;
    // Each pass takes up to kSwatchesPerPage lines, and the last page takes the rest: one swatch
    // more than a full page gives a second page holding a single swatch.
    for (int page = 1; next < swatches.size(); ++page) {
        const std::size_t count = std::min<std::size_t>(kSwatchesPerPage, swatches.size() - next);
        const InkPages pages = swatchPages(std::span(swatches).subspan(next, count),
                                           swatchHeading(fileNameOf(*chosen), d.settings, page), heading2);
        // Advanced before the question, so answering No skips just this page and the loop goes on
        // with the next one.
        next += count;
        // Ends with each pass, so the previous profile name is back before the next page is built.
        CurrentProfileScope current(d.settings, *chosen);
        if (askReady(ui, "Ready to Print Profile Sheet (" + std::to_string(page) + ") ?" + "\r\r" +
                             "Make sure your printer is ready.")) {
            printInkPages(run, pages.a, pages.b, kProfileSheetTitle, kProfileSheetDoc);
        }
    }
}

// ---- Print Profile -------------------------------------------------------------------

void printProfile(ChartRun& run) {
    const plugin::JobContext& d = run.job;
    ProfileRequest request = prefilledRequest(d.settings);
    if (!runProfileWizard(run, request)) return;
    // The file picked in the settings dialog wins over the current profile. The result is an own
    // copy of the name, so it stays intact when the scope below rewrites ProfileName.
    const std::string profile =
        sheetMemory().profileFile.empty() ? d.settings.ProfileName.str() : sheetMemory().profileFile;
    // Built before the profile is switched: the heading names the chosen profile, while the "BP:"
    // row reads settings.ProfileName and so shows the one that was current until now.
    const InkPages pages =
        profileSheetPages(request, d.settings, fileNameOf(profile), senderLine(readServiceTexts(d.registry)));
    CurrentProfileScope current(d.settings, profile);
    if (askReady(d.ui)) printInkPages(run, pages.a, pages.b, kProfileSheetTitle, kProfileSheetDoc);
}

// ---- Print Saved Patches -------------------------------------------------------------

void printSavedPatches(ChartRun& run) {
    const plugin::JobContext& d = run.job;
    const auto chosen = d.ui.openFileDialog("Load Ink Image to Print", kInkImageFilters, "");
    if (!chosen) return;
    if (!askReady(d.ui)) return;
    const platform::Bitmap chart = loadInkImage(*chosen);
    // Prints with gamma 0 and leaves the current profile as it is, unlike the colour patches,
    // which set a profile name first.
    printChart(run, chart, 0.0f, kProfileSheetTitle, kProfileSheetDoc);
}

// ---- Custom Profile (Part 1.) --------------------------------------------------------

void customProfile1(ChartRun& run) {
    const plugin::JobContext& d = run.job;
    platform::Ui& ui = d.ui;
    MeasurementData data;
    data.request = prefilledRequest(d.settings);
    if (!runProfileWizard(run, data.request)) return;
    // Asked before the data file is written, so declining leaves no file in the cache folder.
    if (!askReady(ui)) return;

    // Takes the whole settings record as it is now; customProfile2 copies it back so that both
    // stages work with the same settings.
    std::memcpy(&data.settings, &d.settings, sizeof data.settings);
    std::filesystem::path file;
    try {
        file = writeMeasurementData(folderSetting(d, "CacheDir"), data);
    } catch (const platform::FileError& e) {
        // Without the data file the second stage cannot be made: say so rather than stop silently.
        throw SheetError(std::string("Unable to write the measurement data file:\r") + e.what());
    }

    // The data file has to be written first, because its name, which depends on its content, is
    // printed on the sheet.
    const TextLines lines = customProfile1Lines(data.request, d.settings, file.filename().string(),
                                                senderLines(readServiceTexts(d.registry)));
    const platform::Bitmap chart = rampChart(lines, 6, plugin::separationChannels(d.settings.InkSet));
    printChart(run, chart, 0.45f, kProfileSheetTitle, kCustomProfile1Doc);
    toClipboard(d, chart);
}

// ---- Custom Profile (Part 2.) --------------------------------------------------------

std::filesystem::path withDefaultExtension(std::filesystem::path p, std::string_view ext) {
    // A name counts as having an extension once it has a dot after its first character: "sheet"
    // becomes "sheet.bin", while "run.2" stays unchanged.
    if (!p.has_extension()) p += ext;
    return p;
}

void customProfile2(ChartRun& run) {
    const plugin::JobContext& d = run.job;
    platform::Ui& ui = d.ui;
    const std::filesystem::path cache = folderSetting(d, "CacheDir");
    const auto chosen = ui.openFileDialog("Select Profile File", kProfileFilters, cache.string());
    if (!chosen) return;
    const std::filesystem::path firstStage = *chosen;
    // Throws for a file of the wrong category or with no data file, before the user is asked where
    // to save.
    const std::filesystem::path dataFile = firstStageDataFile(firstStage, cache);

    const auto saveChoice = ui.saveFileDialog("Save Profile Information", kProfileInfoFilters,
                                              "ProfileInfo_" + dataFile.stem().string() + ".BIN");
    if (!saveChoice) return;
    const std::filesystem::path infoFile = withDefaultExtension(*saveChoice, ".bin");
    // Remembered at once, so colorPatches prints this name even if the user declines the print
    // below.
    sheetMemory().profileInfoFile = infoFile.string();

    const MeasurementData data = readMeasurementData(dataFile);
    // From here on the live settings are those of the first stage, so the UCR and resolution text
    // and the print itself use them. readMeasurementData has already checked the record, so a file
    // that fails its checks never gets this far.
    std::memcpy(&d.settings, &data.settings, sizeof d.settings);
    if (!askReady(ui)) return;

    const std::vector<std::string> lines = customProfile2Lines(data.request, d.settings, infoFile.filename().string(),
                                                               senderLines(readServiceTexts(d.registry)));
    // The last two arguments are the mask and the kind; kind 0 is also what the plain "Color
    // Patches" command passes.
    const platform::Bitmap chart = patchChart(lines, 6, 0, 0);
    bool failed;
    {
        CurrentProfileScope current(d.settings, firstStage.string());
        failed = printChart(run, chart, 0.0f, kProfileSheetTitle, kProfileSheetDoc);
    }
    // Done whether or not printing failed, whereas the information file and the upload offer below
    // need a successful print.
    toClipboard(d, chart);
    if (failed) return;

    // Must come before offerUpload, which is handed the file written here.
    writeProfileInformation(data.request, data.settings, firstStage, infoFile);
    offerUpload(ui, readServiceTexts(d.registry), folderSetting(d, "TempDir"), infoFile, lines);
}

}  // namespace

// ---- Public pieces -------------------------------------------------------------------

SheetMemory& sheetMemory() {
    // Created on first use with both names empty; every caller gets the same object, so a name set
    // by one command is seen by the next.
    static SheetMemory memory;
    return memory;
}

int inkCombinationMask(std::string_view answer) {
    // Each ink has one bit: K 1, C 2, M 4, Y 8, O 16, G 32. A is therefore 2 + 4 + 8 = 14 and D is
    // 1 + 8 + 16 = 25.
    static constexpr int kMasks[6] = {14, 7, 21, 25, 41, 35};   // A C+M+Y, B K+C+M, C K+M+O, D K+Y+O, E K+Y+G, F K+C+G
    if (!answer.empty()) {
        // The first character alone decides: an answer that starts with a letter from A to F takes
        // that letter's mask, and what follows is not looked at.
        const char c = answer.front();
        if (c >= 'A' && c <= 'F') return kMasks[c - 'A'];
        if (c >= 'a' && c <= 'f') return kMasks[c - 'a'];
    }
    // Blank text is caught here so that it gives 0 and does not reach the number conversion.
    if (platform::trim(answer).empty()) return 0;
    const std::int32_t mask = platform::strToInt(answer);
    // Tags 0 ... 63 are masks and 64 ... 127 entries of the combination table; larger
    // values would select no table entry.
    if (mask < 0 || mask > 127) {
        throw platform::ConvertError("'" + std::string(answer) + "' is not a valid ink mask (0 ... 127)");
    }
    return mask;
}

std::uint32_t measurementHash(std::span<const std::uint8_t> data) {
    std::uint32_t hash = 0;
    // The order of the bytes counts: 1, 2 gives 1 * 131 + 2 = 133, while 2, 1 gives 263. Overflow
    // wraps modulo 2^32, which is well defined for unsigned arithmetic.
    for (const std::uint8_t b : data) hash = hash * 131u + b;
    return hash;
}

std::vector<std::uint8_t> measurementBytes(const MeasurementData& data) {
    // The two records are packed without a gap, the settings starting at offset 861. Both the file
    // content and the hash in its name come from this layout, so changing it makes existing data
    // files unreadable.
    std::vector<std::uint8_t> bytes(kMeasurementDataSize);
    std::memcpy(bytes.data(), &data.request, kRequestSize);
    std::memcpy(bytes.data() + kRequestSize, &data.settings, sizeof data.settings);
    return bytes;
}

std::string measurementFileName(const MeasurementData& data) {
    // Eight digits and the terminating zero. A hash of 133 would be written as 00000085.
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08X", measurementHash(measurementBytes(data)));
    return std::string(plugin::kDriverName) + hex + ".tmp";
}

std::filesystem::path writeMeasurementData(const std::filesystem::path& folder, const MeasurementData& data) {
    // The name follows from the content, so storing identical data again writes to the same path.
    const std::filesystem::path file = folder / measurementFileName(data);
    platform::writeFileAtomically(file, measurementBytes(data));
    return file;
}

MeasurementData readMeasurementData(const std::filesystem::path& file) {
    std::string bytes;
    // A longer file is accepted and its extra bytes are ignored; a shorter one is refused before
    // the copies below could read past its end.
    if (!platform::readFile(file, bytes) || bytes.size() < kMeasurementDataSize) {
        throw SheetError("Unable to read the measurement data file:\r" + file.string());
    }
    MeasurementData data;
    std::memcpy(&data.request, bytes.data(), kRequestSize);
    // Copied instead of accessed in place, since offset 861 is odd and gives no alignment for the
    // record.
    std::memcpy(&data.settings, bytes.data() + kRequestSize, sizeof data.settings);
    // The settings part replaces the driver's whole record: take it only when it is one.
    if (data.settings.RecordSize != plugin::kSettingsSize || !plugin::hasDriverSignature(data.settings)) {
        throw SheetError("This is not a valid measurement data file:\r" + file.string());
    }
    return data;
}

std::filesystem::path firstStageDataFile(const std::filesystem::path& firstStageFile,
                                         const std::filesystem::path& cacheFolder) {
    const platform::IniFile ini = platform::IniFile::load(firstStageFile);
    // The key is looked up in exactly this spelling. With a corrected spelling, files that carry
    // the present key would read as empty and be refused.
    if (ini.readString("Search Info", "Profile_Catagory", "") != "TRC") throw SheetError(std::string(kNotPart1File));
    const std::string name = ini.readString("Lookup Tables", "TempData", "");
    const std::filesystem::path file = cacheFolder / name;
    // The data file lies in the cache folder: a name with a folder part cannot name it
    // (and must not reach any other file to be mailed away).
    const bool plainName = !name.empty() && name != "." && name != ".." &&
                           name.find_first_of("/\\") == std::string::npos;
    // With the error code, is_regular_file returns false instead of throwing, so an inaccessible
    // path ends in the same SheetError as a missing file.
    std::error_code ec;
    if (!plainName || !std::filesystem::is_regular_file(file, ec)) {
        throw SheetError(std::string(kMissingRequiredFile) + file.string());
    }
    return file;
}

std::string ucrLine(const plugin::DriverSettings& s) { return ucrValues(s) + "  Res: " + resolutionText(s); }

std::string ucrLineWithPage(const plugin::DriverSettings& s, int page) {
    return ucrLine(s) + " PP." + std::to_string(page);
}

std::string ucrLineWithInk(const plugin::DriverSettings& s) {
    return ucrValues(s) + " Max: " + std::to_string(s.Ucr.MaxInk) + " Res: " + resolutionText(s) + " Ink#" +
           std::to_string(s.InkSet);
}

std::string swatchHeading(std::string_view profileFile, const plugin::DriverSettings& s, int page) {
    return "Profile (" + std::string(profileFile) + ")  " + ucrLineWithPage(s, page);
}

std::vector<std::string> customProfile1Lines(const ProfileRequest& request, const plugin::DriverSettings& s,
                                             std::string_view dataFileName, const std::vector<std::string>& sender) {
    std::vector<std::string> lines{" ", "Corvane Custom Profile Sheet: [Part 1.]  "};
    lines.insert(lines.end(), sender.begin(), sender.end());
    // The " " entries are lines of their own that set the sender, settings and request blocks
    // apart.
    lines.push_back(" ");
    lines.push_back("Data File: " + std::string(dataFileName));
    lines.push_back(ucrLineWithInk(s));
    lines.push_back(" ");
    for (auto& l : requestTableLines(request)) lines.push_back(std::move(l));
    lines.push_back(" ");
    return lines;
}

std::vector<std::string> customProfile2Lines(const ProfileRequest& request, const plugin::DriverSettings& s,
                                             std::string_view saveFileName, const std::vector<std::string>& sender) {
    std::vector<std::string> lines{" ", "Corvane Custom Profile Sheet2: " + std::string(saveFileName), ucrLine(s), " "};
    lines.insert(lines.end(), sender.begin(), sender.end());
    lines.push_back(" ");
    for (auto& l : requestTableLines(request)) lines.push_back(std::move(l));
    lines.push_back(" ");
    return lines;
}

InkPages profileSheetPages(const ProfileRequest& request, const plugin::DriverSettings& s,
                           std::string_view headingFile, std::string_view senderText) {
    // builtinSwatches is always page 1 here, and the request table is then added to the first of
    // the two ink pages only.
    InkPages pages = swatchPages(builtinSwatches(), swatchHeading(headingFile, s, 1), senderText);
    platform::Canvas canvas(pages.a);
    // The canvas is a new one, so the font has to be set again. It must be set before measuring,
    // because the row pitch comes from its text height.
    swatchPageFont(canvas);
    const double pitch = canvas.textExtents("A").height;
    double y = 900;
    const auto row = [&](const std::string& left, const std::string& right) {
        canvas.text(4, y, left, kSwatchTextColour);
        if (!right.empty()) canvas.text(400, y, right, kSwatchTextColour);
        // With a text height of 16, for example, the rows would lie at y = 900, 916, 932 and so
        // on.
        y += pitch;
    };
    // The cut at 43 includes the three-character prefix, leaving 40 for the name. It limits how
    // far the left text can run towards the right column at x = 400.
    row(("BP:" + fileNameOf(s.ProfileName.view())).substr(0, 43), ("RS:" + request.Resolution.str()).substr(0, 43));
    for (const auto& [left, right] : requestTablePairs(request)) row(left, right);
    // Needed before the return: pages is handed over before the canvas is destroyed, so drawing
    // still pending must be in the bitmap by now.
    canvas.flush();
    return pages;
}

CurrentProfileScope::CurrentProfileScope(plugin::DriverSettings& settings, std::string_view profile)
    : settings_(settings), saved_(settings.ProfileName.str()) {
    // Tested before the name is changed, because the destructor does not run when a constructor
    // throws. A path of 255 characters is still accepted.
    if (profile.size() > 255) throw SheetError("The profile path is too long:\r" + std::string(profile));
    settings_.ProfileName = profile;
}

// Runs on early returns and exceptions as well. The settings are held by reference and must
// outlive this object.
CurrentProfileScope::~CurrentProfileScope() { settings_.ProfileName = saved_; }

const std::vector<ChartCommand>& profileSheetCommands() {
    // Built once on the first call, so the returned reference stays valid for later callers. The
    // three patch commands share colorPatches and differ only in the kind they pass.
    static const std::vector<ChartCommand> commands{
        {"Color Patches", "color-patches", [](ChartRun& r) { colorPatches(r, 0); }},
        {"Color Patches (5x5x5)", "color-patches-5", [](ChartRun& r) { colorPatches(r, 10); }},
        {"Color Patches (6x6x6)", "color-patches-6", [](ChartRun& r) { colorPatches(r, 20); }},
        {"Print Swatches", "print-swatches", printSwatches},
        {"Print Profile", "print-profile", printProfile},
        {"Print Saved Patches", "print-saved-patches", printSavedPatches},
        {"Custom Profile (Part 1.)", "custom-profile-1", customProfile1},
        {"Custom Profile (Part 2.)", "custom-profile-2", customProfile2},
    };
    return commands;
}

}  // namespace quendra::charts
