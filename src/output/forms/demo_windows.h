#pragma once
// The printing windows with a demonstration job, as `quendra dialog status` and
// `quendra dialog progress` show them.

#include "platform/ui.h"

namespace quendra::output {

// The status window of a job of 12,000 x 6,000 pixels at 300 dpi, a third printed, its
// preview and separations from a colour wheel; modal: Abort (confirmed) closes it with OK.
platform::ModalResult showDemonstrationStatus(platform::Ui& ui);
// The progress window of a table build, all 64 steps; true when it ran to the end.
bool showDemonstrationProgress(platform::Ui& ui);

}  // namespace quendra::output
