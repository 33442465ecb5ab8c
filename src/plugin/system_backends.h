#pragma once
// The parts of Services::system() that differ between the platforms: where messages go
// and which spooler prints.

#include <memory>

#include "platform/spooler.h"
#include "platform/ui.h"

namespace quendra::plugin {

std::shared_ptr<platform::Ui> systemUi();
std::shared_ptr<platform::Spooler> systemSpooler();

}  // namespace quendra::plugin
