#pragma once
// The settings record against a golden copy of its bytes (a hex file of the test data):
// the differences named by field, so that a failure says which setting changed.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "model/records.h"

namespace quendra::test {

// The record's bytes.
std::vector<std::uint8_t> recordBytes(const plugin::DriverSettings& s);
// The bytes of a hex file: two hex digits a byte, whitespace and "#" comment lines ignored.
std::vector<std::uint8_t> readHexFile(const std::filesystem::path& file);
std::string toHexText(const std::vector<std::uint8_t>& bytes);
// One line per field (or GMA record part) whose bytes differ: name, offset, want, got.
// Empty when the records are the same.
std::string settingsDiff(const std::vector<std::uint8_t>& want, const std::vector<std::uint8_t>& got);

}  // namespace quendra::test
