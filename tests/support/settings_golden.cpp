/*
 * Compares two byte images of the settings record field by field and turns such images into hex
 * text and back. fields() ties names to offsets in DriverSettings, and settingsDiff walks that
 * table, printing with hex() the bytes that differ. recordBytes gives the live side of the
 * comparison and readHexFile the golden one; toHexText writes text that readHexFile reads back.
 */
#include "support/settings_golden.h"

#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace quendra::test {

namespace {

using plugin::DriverSettings;
using colour::GmaRecord;

struct Field {
    const char* name;
    std::size_t offset, size;
};

#define QUENDRA_FIELD(f) Field{#f, offsetof(DriverSettings, f), sizeof(DriverSettings::f)}
#define QUENDRA_GMA_FIELD(f) \
    Field{"Gma." #f, offsetof(DriverSettings, Gma) + offsetof(GmaRecord, f), sizeof(GmaRecord::f)}

// Offsets come from the compiler, so the table follows the record when it changes, but a new field
// is compared only once it is listed here. The parts of Ucr are given by hand: four of 8 bytes and
// two of 4, from 0 to 40.
const std::vector<Field>& fields() {
    static const std::vector<Field> list{
        QUENDRA_FIELD(RecordSize),     QUENDRA_FIELD(DriverName),      QUENDRA_FIELD(Unidirectional),
        QUENDRA_FIELD(padding26),      QUENDRA_FIELD(RollWidthIndex),  QUENDRA_FIELD(RollMedia),
        QUENDRA_FIELD(reserved33),     QUENDRA_FIELD(ProfileName),     QUENDRA_FIELD(padding290),
        Field{"Ucr.X1", offsetof(DriverSettings, Ucr) + 0, 8},          Field{"Ucr.Y1", offsetof(DriverSettings, Ucr) + 8, 8},
        Field{"Ucr.X2", offsetof(DriverSettings, Ucr) + 16, 8},         Field{"Ucr.Y2", offsetof(DriverSettings, Ucr) + 24, 8},
        Field{"Ucr.MaxInk", offsetof(DriverSettings, Ucr) + 32, 4},     Field{"Ucr.Mode", offsetof(DriverSettings, Ucr) + 36, 4},
        QUENDRA_GMA_FIELD(description), QUENDRA_GMA_FIELD(reserved41), QUENDRA_GMA_FIELD(intent),
        QUENDRA_GMA_FIELD(method),     QUENDRA_GMA_FIELD(reserved52),  QUENDRA_GMA_FIELD(global),
        QUENDRA_GMA_FIELD(anchors),    QUENDRA_GMA_FIELD(disabled),    QUENDRA_GMA_FIELD(reserved1545),
        QUENDRA_FIELD(DitherType),     QUENDRA_FIELD(NoiseAmount),     QUENDRA_FIELD(ScreenAngles),
        QUENDRA_FIELD(XResolution),    QUENDRA_FIELD(YResolution),     QUENDRA_FIELD(InkSet),
        QUENDRA_FIELD(DotMode),        QUENDRA_FIELD(Passes),          QUENDRA_FIELD(PrinterIndex),
        QUENDRA_FIELD(OutputFile),     QUENDRA_FIELD(PageWidth),       QUENDRA_FIELD(PageHeight),
    };
    return list;
}

#undef QUENDRA_FIELD
#undef QUENDRA_GMA_FIELD

// Shows at most 16 bytes: a field of 16 is printed whole, one of 17 ends in three dots.
std::string hex(const std::vector<std::uint8_t>& bytes, std::size_t offset, std::size_t size) {
    std::string out;
    char b[3];
    for (std::size_t i = offset; i < offset + size && i < bytes.size(); ++i) {
        if (i - offset == 16) return out + "...";
        std::snprintf(b, sizeof b, "%02x", bytes[i]);
        out += b;
    }
    return out;
}

}  // namespace

// The copy takes the record as it lies in memory, padding included.
std::vector<std::uint8_t> recordBytes(const plugin::DriverSettings& s) {
    std::vector<std::uint8_t> bytes(sizeof s);
    std::memcpy(bytes.data(), &s, sizeof s);
    return bytes;
}

std::vector<std::uint8_t> readHexFile(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    std::vector<std::uint8_t> bytes;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '#') continue;
        std::string digits;
        for (char c : line)
            if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
        // Digits pair up within their line, so a byte cannot be split over two lines: "0a 1b"
        // gives 10 and 27, and an odd last digit is dropped.
        for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
            bytes.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

std::string toHexText(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    char b[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(b, sizeof b, "%02x", bytes[i]);
        out += b;
        // Thirty-two bytes a line; the newline added below ends a shorter last line.
        out += (i % 32 == 31) ? '\n' : ' ';
    }
    if (!out.empty() && out.back() != '\n') out += '\n';
    return out;
}

std::string settingsDiff(const std::vector<std::uint8_t>& want, const std::vector<std::uint8_t>& got) {
    // Field offsets mean nothing between images of different length, so that is the whole answer.
    // Images of equal length must still hold a full record, as memcmp reads at the record's
    // offsets.
    if (want.size() != got.size())
        return "size: want " + std::to_string(want.size()) + ", got " + std::to_string(got.size()) + "\n";
    std::ostringstream out;
    for (const Field& f : fields())
        if (std::memcmp(want.data() + f.offset, got.data() + f.offset, f.size) != 0)
            out << f.name << " (offset " << f.offset << "): want " << hex(want, f.offset, f.size) << ", got "
                << hex(got, f.offset, f.size) << "\n";
    return out.str();
}

}  // namespace quendra::test
