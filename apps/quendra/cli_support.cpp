#include "cli_support.h"

#include <cstddef>
#include <cstdio>
#include <memory>

#include "model/gma_record.h"
#include "platform/spooler.h"
#include "platform/text.h"
#include "platform/ui.h"
#include "plugin_session.h"

namespace quendra::cli {

StepProgress::StepProgress(std::string caption, int steps)
    : caption_(std::move(caption)), steps_(steps), start_(std::chrono::steady_clock::now()) {}

StepProgress::~StepProgress() {
    if (!ui_) return;
    show(steps_, "done");
    ui_->hideProgress();
}

void StepProgress::step(std::string_view text) {
    ++begun_;
    if (quiet()) return;
    if (!ui_ && std::chrono::steady_clock::now() - start_ >= std::chrono::seconds(1))
        ui_ = std::make_unique<platform::TerminalUi>();
    if (ui_) show(begun_ - 1, text);
}

void StepProgress::show(int done, std::string_view text) {
    ui_->showProgress(platform::ProgressInfo{caption_, std::string(text), done, steps_});
}

std::int32_t printerIndexOf(const std::string& printer) {
    if (auto n = platform::parseInt(printer)) return *n;
    auto spooler = platform::makeCupsSpooler();
    spooler->clearLastError();
    const auto printers = spooler->printers();
    for (std::size_t i = 0; i < printers.size(); ++i)
        if (platform::equalsIgnoreCase(printers[i].name, printer)) return static_cast<std::int32_t>(i);
    if (spooler->lastError()) {
        std::string reason = spooler->errorText(spooler->lastError());
        if (!reason.empty() && reason.back() == '\n') reason.pop_back();
        throw CommandError("cannot list the printers: " + reason, 1);
    }
    throw CommandError("no printer is named " + cli::quoted(printer) + " (quendra printers lists them)", 2);
}

std::string printerNameOf(std::int32_t index) {
    auto spooler = platform::makeCupsSpooler();
    const auto printers = spooler->printers();
    if (index == -1) {
        for (const auto& p : printers)
            if (p.isDefault) return "the default printer " + p.name;
        return "the default printer";
    }
    if (index >= 0 && static_cast<std::size_t>(index) < printers.size()) return printers[static_cast<std::size_t>(index)].name;
    return std::to_string(index);
}

std::string sizeText(double bytes) {
    if (bytes < 1024) return std::to_string(static_cast<long long>(bytes)) + " bytes";
    static constexpr const char* kUnits[] = {"kB", "MB", "GB", "TB"};
    double v = bytes / 1024;
    int unit = 0;
    while (v >= 1024 && unit < 3) v /= 1024, ++unit;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f %s", v, kUnits[unit]);
    return buf;
}

int checkedResolution(int dpi, const std::string& what) {
    if (dpi < kMinResolution || dpi > kMaxResolution)
        throw CommandError(what + " takes " + std::to_string(kMinResolution) + " ... " + std::to_string(kMaxResolution) +
                               " dots per inch, not " + std::to_string(dpi),
                           2);
    return dpi;
}

std::optional<int> intentOf(const std::string& text) {
    if (auto n = platform::parseInt(text)) {
        if (*n >= 0 && *n <= kMaxIntent) return *n;
        return std::nullopt;
    }
    for (std::size_t i = 0; i < colour::kIntentNames.size(); ++i)
        if (platform::equalsIgnoreCase(colour::kIntentNames[i], text)) return static_cast<int>(i);
    return std::nullopt;
}

std::string intentRange() {
    std::string names;
    for (std::size_t i = 0; i < colour::kIntentNames.size(); ++i)
        names += (i ? ", " : "") + std::to_string(i) + " " + std::string(colour::kIntentNames[i]);
    return "0 ... " + std::to_string(kMaxIntent) + " (" + names + ")";
}

CLI::Validator intentCheck() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            const auto n = intentOf(text);
            if (!n) return "the intent is " + intentRange() + ", not " + text;
            text = std::to_string(*n);
            return {};
        },
        "INTENT", "intent");
}

CLI::App* profileCommand(CLI::App& app) {
    for (CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; }))
        if (sub->get_name() == "profile") return sub;
    CLI::App* profile = app.add_subcommand("profile", "Make, list and choose profiles");
    profile->require_subcommand(1);
    return profile;
}

}  // namespace quendra::cli
