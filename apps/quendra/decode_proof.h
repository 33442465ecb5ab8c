#pragma once
// quendra decode FILE --proof P -o DIR: proof.png, the decoded planes through the printer
// model of the profile P (a path or a bare name) as the paper will look.

#include <string>

#include "output/print_file_decoder_report.h"

namespace quendra::cli {

// Writes DIR/proof.png; returns the exit status (0, 1 when it cannot be written, 2 for a
// profile that is not there or has no usable printer model, or no folder), with the reason
// on standard error.
int writeDecodeProof(const output::PrintFileReport& report, const std::string& profile, const std::string& dir);

}  // namespace quendra::cli
