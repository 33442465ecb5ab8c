#pragma once
// What each export does at the plug-in boundary, on an explicit instance so that
// tests can build their own. exports.cpp wraps these for the host and catches
// every exception; functions here may throw.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bitmap.h"
#include "plugin/driver.h"

namespace quendra::plugin {

constexpr std::string_view kLogFileName = "CORVANELOG.INI";
constexpr std::string_view kGmaDescText = "Not implimented yet";

void queryPrinter(const Driver& driver, PrinterInfo& info);

// Publishes the profile loader's address, then loads the settings record or installs
// and stores the defaults. Throws platform::RegistryError when the defaults cannot be
// stored (the record in memory is then valid all the same).
void initializePlugin(Driver& driver);

// Replaces the start of the settings record with `size` bytes of data; the whole change
// is undone unless the record still carries the driver's identity. Nil data, a size
// of 0 or less, or one above 2248 change nothing.
void setPluginData(Driver& driver, const void* data, std::int32_t size);
std::int32_t getPluginData(const Driver& driver, void* dest);

// One settings field as text (data kinds 10 ... 23). False only when the text cannot
// be converted; unknown kinds are ignored.
bool setPluginDatatype(Driver& driver, std::int32_t kind, std::string_view value);
std::string getPluginDatatype(const Driver& driver, std::int32_t kind);

// The selector's entry of the window table (boundary/windows.h); false for a selector
// without one.
bool choosePluginData(Driver& driver, std::int32_t selector);

// Job-record initialisation, then a copy of the 944 bytes.
void getPluginSettings(Driver& driver, RenderSettings& dest);

// Set_Plugin_Preview: the host's bitmap (which stays the host's) replaces the source of the
// soft-proof preview; nil leaves no preview.
void setPluginPreview(Driver& driver, const platform::Bitmap* bitmap);
// Get_GMA_Data: kind 1 the gamut diagram while a profile is active (Plugin_Load_Profile to
// Plugin_Free_Profile); kind 2 the settings' `Gma` made active and the soft proof rendered
// at width x height (0 = the preview's size) while a preview image exists and a profile is
// active; otherwise, and for sizes a bitmap handle cannot hold, none. The bitmap becomes
// the caller's.
std::unique_ptr<platform::Bitmap> getGmaData(Driver& driver, std::int32_t kind, std::int32_t width,
                                             std::int32_t height);
// The preset family (Quendra_Preset_*): the list, storing the settings record under a
// host's name, a preset made the settings record (0 done, 1 none of that name with a
// whole record, 2 not this driver's), deleting with or without asking the user (0
// deleted, 1 none of that name, 2 kept).
std::vector<std::string> presetNames(Driver& driver);
bool storePresetNamed(Driver& driver, std::string_view name);
std::int32_t selectPresetNamed(Driver& driver, std::string_view name);
std::int32_t deletePresetNamed(Driver& driver, std::string_view name, bool confirmed);

// Finalize_Plugin: releases the profile tables and the preview image.
void finalizePlugin(Driver& driver);

}  // namespace quendra::plugin
