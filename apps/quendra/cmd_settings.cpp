// quendra settings show | set | reset: the settings record, read and changed
// through the plug-in's exports and saved to the settings store.
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "colour/colour_engine.h"
#include "model/gma_record.h"
#include "command.h"
#include "platform/short_string.h"
#include "platform/text.h"
#include "model/ink_tables.h"
#include "plugin/settings.h"
#include "plugin_session.h"
#include "quendra/plugin.h"

namespace {

using namespace quendra;
using plugin::DriverSettings;

// Pairs a command-line name with the plug-in's data kind number.
struct KindName {
    std::string_view name;
    std::int32_t kind;
};
// Read in both directions: kindOf turns a name into its number, nameOf turns a number back into
// the name for messages. The help text of KIND lists the same names by hand, so a new entry has to
// be added there too.
constexpr KindName kKinds[] = {
    {"profile", QUENDRA_KIND_PROFILE_NAME},       {"output-file", QUENDRA_KIND_OUTPUT_FILE},
    {"printer-index", QUENDRA_KIND_PRINTER_INDEX}, {"x-resolution", QUENDRA_KIND_X_RESOLUTION},
    {"y-resolution", QUENDRA_KIND_Y_RESOLUTION},  {"page-width", QUENDRA_KIND_PAGE_WIDTH},
    {"page-height", QUENDRA_KIND_PAGE_HEIGHT},    {"intent", QUENDRA_KIND_RENDERING_INTENT},
    {"host-window", QUENDRA_KIND_HOST_WINDOW},
};

// The position is the index into GmaRecord's global array, so the order must follow the record;
// these strings are also the JSON keys.
constexpr std::string_view kGlobalNames[6] = {"Spare", "Clipping", "Contrast", "Saturation", "Brightness", "Gamma"};
constexpr std::string_view kMethodNames[2] = {"Default", "K Clip"};

// Number format of the text listing; the JSON output uses cli::jsonNumber instead.
std::string num(double v) { return platform::floatToStr(v); }
std::string yesNo(std::uint8_t b) { return b ? "true" : "false"; }

// An empty label adds nothing, so a number without a name is printed alone, without empty
// brackets.
std::string labelOf(std::string_view label) { return label.empty() ? std::string() : " (" + std::string(label) + ")"; }

// Gives an empty name for a negative or too large intent instead of reading outside the table,
// since a stored record may hold any number.
std::string_view intentName(std::int32_t intent) {
    return intent >= 0 && intent < static_cast<int>(colour::kIntentNames.size()) ? colour::kIntentNames[intent] : "";
}

std::string_view methodName(std::int32_t method) { return method == 0 || method == 1 ? kMethodNames[method] : ""; }

// Red is in the lowest byte and blue in the third, the reverse of the printed order: 0x00FF8000
// gives #0080FF. The top byte is ignored.
std::string colourText(std::uint32_t c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    return buf;
}

// Anchor hues are stored in radians; pi / 2 is shown as 90.
double degrees(double radians) { return radians * 180.0 / std::numbers::pi; }

// Yields " (name: description)", " (name)" when there is no description, and nothing for an ink
// set without a name.
std::string inkSetText(std::int32_t inkSet) {
    const auto name = plugin::inkSetName(inkSet), description = plugin::inkSetDescription(inkSet);
    if (name.empty()) return "";
    return " (" + std::string(name) + (description.empty() ? "" : ": " + std::string(description)) + ")";
}

// Prints straight to standard output, one field a line, with nested fields indented by two blanks
// that count towards the name column.
void showText(const DriverSettings& s) {
    // Pads names to 20 characters so the values line up; a longer name is not cut but pushes its
    // value to the right.
    auto line = [](std::string_view name, const std::string& value) {
        std::printf("%-20s %s\n", std::string(name).c_str(), value.c_str());
    };
    line("RecordSize", std::to_string(s.RecordSize));
    line("DriverName", cli::quoted(s.DriverName.view()));
    line("Unidirectional", yesNo(s.Unidirectional));
    // The label decides whether the width is shown: an index without a label is printed as the
    // bare number, with no millimetres.
    line("RollWidthIndex", std::to_string(s.RollWidthIndex) +
                               (plugin::rollWidthLabel(s.RollWidthIndex).empty()
                                    ? std::string()
                                    : " (" + std::string(plugin::rollWidthLabel(s.RollWidthIndex)) + ", " +
                                          num(plugin::rollWidth(s.RollWidthIndex)) + " mm)"));
    line("RollMedia", yesNo(s.RollMedia));
    line("ProfileName", cli::quoted(s.ProfileName.view()));
    line("Ucr", "X1 " + num(s.Ucr.X1) + "  Y1 " + num(s.Ucr.Y1) + "  X2 " + num(s.Ucr.X2) + "  Y2 " + num(s.Ucr.Y2) +
                    "  MaxInk " + std::to_string(s.Ucr.MaxInk) + "  Mode " + std::to_string(s.Ucr.Mode));

    const colour::GmaRecord& g = s.Gma;
    std::printf("Gma\n");
    line("  Description", cli::quoted(g.description.view()));
    line("  Intent", std::to_string(g.intent) + labelOf(intentName(g.intent)));
    line("  Method", std::to_string(g.method) + labelOf(methodName(g.method)));
    line("  Disabled", yesNo(g.disabled));
    for (int i = 0; i < 6; ++i) line("  " + std::string(kGlobalNames[i]), num(g.global[i]));
    std::printf("  Anchors\n");
    for (int n = 0; n < colour::kHueAnchors; ++n) {
        const colour::HueAnchor& a = g.anchors[n];
        std::string h;
        // Each value brings its own leading blank, which is why the format below has none between
        // H and its string.
        for (double v : a.H) h += " " + num(v);
        std::printf("    %2d %-10s hue %7s deg  colour %s  H%s\n", n, cli::quoted(a.name.view()).c_str(),
                    platform::formatFixed(degrees(a.hue), 2).c_str(), colourText(a.colour).c_str(), h.c_str());
    }

    line("DitherType", std::to_string(s.DitherType));
    line("NoiseAmount", std::to_string(s.NoiseAmount));
    std::printf("ScreenAngles\n");
    for (int i = 0; i < 8; ++i) line("  " + std::string(plugin::kScreenAngleSlotLabels[i]), num(s.ScreenAngles[i]));
    line("XResolution", std::to_string(s.XResolution));
    line("YResolution", std::to_string(s.YResolution));
    line("InkSet", std::to_string(s.InkSet) + inkSetText(s.InkSet));
    line("DotMode", std::to_string(s.DotMode) + labelOf(plugin::dotModeLabel(s.DotMode)));
    line("Passes", std::to_string(s.Passes));
    line("PrinterIndex", std::to_string(s.PrinterIndex));
    line("OutputFile", cli::quoted(s.OutputFile.view()));
    line("PageWidth", num(s.PageWidth));
    line("PageHeight", num(s.PageHeight));
}

// Collects the whole object in one string and prints it at the end. Unlike the text listing it
// leaves no field out: a number without a name gets an empty string, so a reader of the JSON finds
// the same keys each time.
void showJson(const DriverSettings& s) {
    using cli::jsonNumber, cli::jsonString;
    auto str = [](std::string_view v) { return jsonString(v); };
    auto flag = [](std::uint8_t b) { return std::string(b ? "true" : "false"); };
    std::string o = "{";
    // Adds the separating comma itself: none after the opening brace, one before each later field.
    // The value goes in as it is, so it must already be valid JSON; text has to pass through str
    // first.
    auto field = [&o](std::string_view name, const std::string& value) {
        if (o.size() > 1 && o.back() != '{' && o.back() != '[') o += ",";
        o += jsonString(name) + ":" + value;
    };
    field("RecordSize", std::to_string(s.RecordSize));
    field("DriverName", str(s.DriverName.view()));
    field("Unidirectional", flag(s.Unidirectional));
    field("RollWidthIndex", std::to_string(s.RollWidthIndex));
    field("RollWidthLabel", str(plugin::rollWidthLabel(s.RollWidthIndex)));
    field("RollWidthMm", jsonNumber(plugin::rollWidth(s.RollWidthIndex)));
    field("RollMedia", flag(s.RollMedia));
    field("ProfileName", str(s.ProfileName.view()));
    field("Ucr", "{\"X1\":" + jsonNumber(s.Ucr.X1) + ",\"Y1\":" + jsonNumber(s.Ucr.Y1) + ",\"X2\":" +
                     jsonNumber(s.Ucr.X2) + ",\"Y2\":" + jsonNumber(s.Ucr.Y2) +
                     ",\"MaxInk\":" + std::to_string(s.Ucr.MaxInk) + ",\"Mode\":" + std::to_string(s.Ucr.Mode) +
                     "}");

    const colour::GmaRecord& g = s.Gma;
    // The nested object is built apart because field takes a name with its finished value. It
    // stays open here, inside Global, and is closed step by step below.
    std::string gma = "{\"Description\":" + str(g.description.view()) + ",\"Intent\":" + std::to_string(g.intent) +
                      ",\"IntentName\":" + str(intentName(g.intent)) + ",\"Method\":" + std::to_string(g.method) +
                      ",\"MethodName\":" + str(methodName(g.method)) + ",\"Disabled\":" + flag(g.disabled) +
                      ",\"Global\":{";
    for (int i = 0; i < 6; ++i) gma += (i ? "," : "") + str(kGlobalNames[i]) + ":" + jsonNumber(g.global[i]);
    gma += "},\"Anchors\":[";
    for (int n = 0; n < colour::kHueAnchors; ++n) {
        const colour::HueAnchor& a = g.anchors[n];
        // The std::string around the first literal is needed: without it the expression would add
        // two character pointers, which does not compile. Hue keeps the stored radians, and
        // HueDegrees gives the same angle converted.
        gma += (n ? "," : "") + std::string("{\"Name\":") + str(a.name.view()) + ",\"Hue\":" + jsonNumber(a.hue) +
               ",\"HueDegrees\":" + jsonNumber(degrees(a.hue)) + ",\"Colour\":" + str(colourText(a.colour)) +
               ",\"H\":[";
        for (int r = 0; r < 10; ++r) gma += (r ? "," : "") + jsonNumber(a.H[r]);
        gma += "]}";
    }
    // The bracket closes Anchors and the brace closes Gma.
    field("Gma", gma + "]}");

    field("DitherType", std::to_string(s.DitherType));
    field("NoiseAmount", std::to_string(s.NoiseAmount));
    std::string angles = "[";
    for (int i = 0; i < 8; ++i)
        angles += (i ? "," : "") + std::string("{\"Slot\":") + str(plugin::kScreenAngleSlotLabels[i]) +
                  ",\"Degrees\":" + jsonNumber(s.ScreenAngles[i]) + "}";
    field("ScreenAngles", angles + "]");
    field("XResolution", std::to_string(s.XResolution));
    field("YResolution", std::to_string(s.YResolution));
    field("InkSet", std::to_string(s.InkSet));
    field("InkSetName", str(plugin::inkSetName(s.InkSet)));
    field("InkSetDescription", str(plugin::inkSetDescription(s.InkSet)));
    field("DotMode", std::to_string(s.DotMode));
    field("DotModeLabel", str(plugin::dotModeLabel(s.DotMode)));
    // Not a field of the record but derived from DotMode, and given only in the JSON.
    field("BitsPerPixel", std::to_string(plugin::bitsPerPixel(s.DotMode)));
    field("Passes", std::to_string(s.Passes));
    field("PrinterIndex", std::to_string(s.PrinterIndex));
    field("OutputFile", str(s.OutputFile.view()));
    field("PageWidth", jsonNumber(s.PageWidth));
    field("PageHeight", jsonNumber(s.PageHeight));
    std::printf("%s}\n", o.c_str());
}

// Tries the names first, ignoring case, and then a plain number. A number is not looked up in the
// table, so kinds without a name can be set too; whether such a kind takes the value is left to
// the plug-in. Text that is neither ends with status 2 and a list of the names.
std::int32_t kindOf(const std::string& text) {
    for (const auto& k : kKinds)
        if (platform::equalsIgnoreCase(k.name, text)) return k.kind;
    if (const auto n = platform::parseInt(text)) return *n;
    std::string names;
    for (const auto& k : kKinds) names += (names.empty() ? "" : ", ") + std::string(k.name);
    throw cli::CommandError("unknown setting " + cli::quoted(text) + " (a data kind number or one of: " + names + ")",
                            2);
}

// The reverse of kindOf; an empty result tells the caller to show the number instead.
std::string_view nameOf(std::int32_t kind) {
    for (const auto& k : kKinds)
        if (k.kind == kind) return k.name;
    return "";
}

// Checks the kind and the length before taking the lock or starting the plug-in, so a mistyped
// command touches neither. The lock is then held until the function returns and covers the start,
// the change and the save; releasing it earlier would let another run save in between and have its
// change overwritten.
void setSetting(const std::string& kindText, const std::string& value) {
    const std::int32_t kind = kindOf(kindText);
    // A short string keeps its length in one byte, so 255 is the most it can hold.
    if (value.size() > 255) throw cli::CommandError("the value is longer than 255 characters", 2);
    const auto lock = cli::lockSettings();
    cli::startPlugin();
    // One length byte and up to 255 characters.
    std::uint8_t shortValue[256];
    platform::writeShortString(shortValue, 255, value);
    // A refused value throws here, before saveRecord, so the stored settings stay as they were.
    if (!Set_Plugin_Datatype(kind, shortValue))
        throw cli::CommandError("cannot use " + cli::quoted(value) + " for " +
                                    (nameOf(kind).empty() ? "data kind " + std::to_string(kind)
                                                          : std::string(nameOf(kind))) +
                                    ": not a valid number",
                                2);
    cli::saveRecord(cli::pluginRecord());

    // Read back from the plug-in, so the message shows the value as it now holds it rather than
    // the text that was typed.
    std::uint8_t stored[256];
    Get_Plugin_Datatype(kind, stored);
    // The first byte is the length and the text follows without relying on a closing zero, so the
    // view is built from both.
    const std::string_view shown(reinterpret_cast<const char*>(stored + 1), stored[0]);
    const std::string label = nameOf(kind).empty() ? std::to_string(kind) : std::string(nameOf(kind));
    // For the profile and the output file an empty text is a value worth showing; for other kinds
    // an empty answer only leads to the word "set".
    if (!shown.empty() || kind == QUENDRA_KIND_PROFILE_NAME || kind == QUENDRA_KIND_OUTPUT_FILE)
        std::printf("%s = %s\n", label.c_str(), cli::quoted(shown).c_str());
    else
        std::printf("%s set\n", label.c_str());
}

// Follows the same order as setSetting: lock, start, change, save. The reset acts on the plug-in's
// record in memory, and only saveRecord makes it last.
void resetSettings() {
    const auto lock = cli::lockSettings();
    cli::startPlugin();
    Quendra_Settings_Reset();
    cli::saveRecord(cli::pluginRecord());
    std::puts("Settings reset to their defaults");
}

const cli::Registration reg{"settings", [](CLI::App& app, cli::Context& ctx) {
    auto* settings = app.add_subcommand("settings", "Show or change the driver settings");
    // Zero subcommands must be allowed, or CLI11 would refuse "settings --dialog" before the
    // callback below could run.
    settings->require_subcommand(0, 1);
    auto dialog = std::make_shared<bool>(false);
    settings->add_flag("--dialog", *dialog, "Open the settings dialog (as quendra dialog settings does)");
    // CLI11 runs this callback for show, set and reset as well, so it returns at once when one of
    // them was named and leaves the exit code to that command.
    settings->callback([&ctx, settings, dialog] {
        if (!settings->get_subcommands().empty()) return;
        int status = 0;
        const int rc = cli::runCommand([&] {
            if (!*dialog) throw cli::CommandError("settings: name a subcommand (show, set, reset) or --dialog", 2);
            cli::startPlugin();
            // Receives the dialog's outcome text, 65536 bytes at most; it is used only as the
            // error message when the status is 2 or more.
            std::vector<char> outcome(1 << 16);
            status = Quendra_Dialog_Run("settings", nullptr, nullptr, nullptr, 0, outcome.data(),
                                        static_cast<int32_t>(outcome.size()));
            if (status >= 2) throw cli::CommandError(outcome.data(), 2);
        });
        // An error reported by runCommand takes precedence. Otherwise the dialog's own status, 0
        // or 1 at this point, becomes the exit code.
        ctx.exitCode = rc != 0 ? rc : status;
    });

    auto* show = settings->add_subcommand("show", "Show every field of the settings record");
    auto json = std::make_shared<bool>(false);
    show->add_flag("--json", *json, "Write the record as JSON");
    show->callback([&ctx, json] {
        ctx.exitCode = cli::runCommand([&] {
            // Works on a copy of the record and saves nothing, so unlike set and reset it takes no
            // settings lock.
            const DriverSettings s = cli::startPlugin();
            *json ? showJson(s) : showText(s);
        });
    });

    auto* set = settings->add_subcommand("set", "Change one setting (as a host does) and save it");
    // CLI11 writes into these strings when it parses, after this function has returned; the copies
    // of the pointers in the callback keep them alive until then.
    auto kind = std::make_shared<std::string>();
    auto value = std::make_shared<std::string>();
    set->add_option("KIND", *kind,
                    "Data kind: a number, or profile, output-file, printer-index, x-resolution, y-resolution, "
                    "page-width, page-height, intent, host-window")
        ->required();
    set->add_option("VALUE", *value, "The new value as text")->required();
    set->callback([&ctx, kind, value] { ctx.exitCode = cli::runCommand([&] { setSetting(*kind, *value); }); });

    settings->add_subcommand("reset", "Install the default settings and save them")->callback([&ctx] {
        ctx.exitCode = cli::runCommand([] { resetSettings(); });
    });
}};

}  // namespace
