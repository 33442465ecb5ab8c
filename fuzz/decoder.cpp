// Print-file decoder: any bytes either decode or raise DecodeError; nothing else.
#include <cstddef>
#include <cstdint>
#include <span>

#include "output/print_file_decoder_report.h"

// Inspects one input and writes its summary. DecodeError counts as a normal result; any other
// exception leaves the function and ends the run as a failure.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quendra::output::InspectOptions options;
    // Bounds the preview, whatever size the input claims.
    options.maxPreviewWidth = 64;
    options.maxPreviewHeight = 64;
    try {
        auto report = quendra::output::inspectPrintFile(std::span<const std::uint8_t>(data, size), options);
        (void)quendra::output::summaryJson(report, "fuzz");
    } catch (const quendra::output::DecodeError&) {
    }
    return 0;
}
