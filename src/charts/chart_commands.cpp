// The chart commands of the settings dialog's menus: the test prints, then the
// profile sheets.
#include <exception>

#include "charts/charts.h"
#include "charts/gma_samples.h"
#include "charts/profile_sheets.h"
#include "charts/test_prints.h"
#include "platform/text.h"
#include "platform/ui.h"
#include "plugin/driver.h"

namespace quendra::charts {

const std::vector<ChartCommand>& chartCommands() {
    // Built once, on the first call, and never changed afterwards, so the pointers
    // findChartCommand hands out stay valid.
    static const std::vector<ChartCommand> commands = [] {
        std::vector<ChartCommand> all = testPrintCommands();
        const std::vector<ChartCommand>& sheets = profileSheetCommands();
        all.insert(all.end(), sheets.begin(), sheets.end());
        all.push_back(gmaSamplesCommand());
        return all;
    }();
    return commands;
}

const ChartCommand* findChartCommand(std::string_view name) {
    // Either the command-line name or the menu caption matches, in any letter case; the first hit
    // in list order wins.
    for (const ChartCommand& c : chartCommands())
        if (platform::equalsIgnoreCase(c.name, name) || platform::equalsIgnoreCase(c.caption, name)) return &c;
    return nullptr;
}

// True means only that no exception came out. A print job that failed without throwing shows up in
// run.jobsFailed instead.
bool runChartCommand(const ChartCommand& command, ChartRun& run) {
    try {
        command.run(run);
        return true;
    } catch (const std::exception& e) {
        run.driver.ui().messageDlg(e.what(), platform::MsgType::Error, platform::mbOK);
        return false;
    }
}

}  // namespace quendra::charts
