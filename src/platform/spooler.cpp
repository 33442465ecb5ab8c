/*
 * Picks an entry from the printer list, reads the server wait limit from the environment and turns
 * a 32-bit spooler error code into a line of text.
 */
#include "platform/spooler.h"

#include <cups/ipp.h>

#include <cstdlib>
#include <cstring>

#include "platform/environment.h"

namespace quendra::platform {

std::optional<PrinterEntry> Spooler::printerAt(int index) {
    // Fetched anew on each call, so the index counts in the list's present order.
    auto list = printers();
    if (index == -1) {
        for (auto& p : list)
            if (p.isDefault) return p;
        return std::nullopt;
    }
    if (index < 0 || static_cast<std::size_t>(index) >= list.size()) return std::nullopt;
    return list[static_cast<std::size_t>(index)];
}

double spoolTimeout() {
    const std::string& value = environment().spoolTimeout;
    if (value.empty()) return kDefaultSpoolTimeout;
    const char* v = value.c_str();
    char* end = nullptr;
    const double seconds = std::strtod(v, &end);
    // In "30s" parsing stops at the s, so the default applies. The negated comparison also turns
    // NaN away; the ceiling is one day.
    if (*end != '\0' || !(seconds > 0) || seconds > 86400) return kDefaultSpoolTimeout;
    return seconds;
}

std::string spoolerErrorText(std::uint32_t code) {
    if (code >= 1 && code <= 0xFFFF) {
        char buffer[256];
        // The GNU strerror_r returns its text, which need not be in the buffer.
        const char* text = strerror_r(static_cast<int>(code), buffer, sizeof buffer);
        return std::string(text) + "\n";
    }
    if (isIppError(code)) {
        // 0x00010406 less the base gives IPP status 0x0406.
        auto status = static_cast<ipp_status_t>(code - kIppErrorBase);
        return std::string(ippErrorString(status)) + "\n";
    }
    return "Error in FormatMessage: " + std::to_string(code) + "\n";
}

}  // namespace quendra::platform
