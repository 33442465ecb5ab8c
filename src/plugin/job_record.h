#pragma once
// The job record: rewritten from the settings record at the start of every job.

#include "model/records.h"

namespace quendra::plugin {

class Driver;

// Rewrites every job field from the settings record and resets the counters and Status.
// JobName and PageCounter are left as they are.
void initJobRecord(Driver& driver);

}  // namespace quendra::plugin
