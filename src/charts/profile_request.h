#pragma once
// The profile request record: the customer, printer, ink and media details that the
// custom-profile sheets print and that travel to the profiling service inside the
// measurement data file and the profile information file.
//
// Until the wizard window exists, its fields come as field=value pairs (the command
// line's --request file, one pair a line). Field names are the record's member names
// in lower case; blanks, underscores and hyphens in a name are ignored, so
// "business name", "business_name" and "BusinessName" all name businessname:
//   businessname contact streetaddress citystate countryzip phone fax email
//   printermodel printertype resolution inktype inkset mediatype inkmaker inkbrand
//   inkcode mediamaker mediadescription mediabrand mediacode

#include <array>
#include <cstddef>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/short_string.h"
#include "model/records.h"

namespace quendra::charts {

using RequestField = platform::ShortString<40>;

struct ProfileRequest {
    RequestField BusinessName;
    RequestField Contact;
    RequestField StreetAddress;
    RequestField CityState;
    RequestField CountryZip;
    RequestField Phone;
    RequestField Fax;
    RequestField Email;
    RequestField PrinterModel;
    RequestField PrinterType;
    RequestField Resolution;     // "DRAFT", "NORMAL", "HIRES" or "CUSTOM"
    RequestField InkType;
    RequestField InkSet;
    RequestField MediaType;
    RequestField InkMaker;
    RequestField InkBrand;
    RequestField InkCode;
    RequestField MediaMaker;
    RequestField MediaDescription;
    RequestField MediaBrand;
    RequestField MediaCode;
};
constexpr std::size_t kRequestSize = 861;
static_assert(sizeof(ProfileRequest) == kRequestSize);
static_assert(offsetof(ProfileRequest, Contact) == 41);
static_assert(offsetof(ProfileRequest, StreetAddress) == 82);
static_assert(offsetof(ProfileRequest, CityState) == 123);
static_assert(offsetof(ProfileRequest, CountryZip) == 164);
static_assert(offsetof(ProfileRequest, Phone) == 205);
static_assert(offsetof(ProfileRequest, Fax) == 246);
static_assert(offsetof(ProfileRequest, Email) == 287);
static_assert(offsetof(ProfileRequest, PrinterModel) == 328);
static_assert(offsetof(ProfileRequest, PrinterType) == 369);
static_assert(offsetof(ProfileRequest, Resolution) == 410);
static_assert(offsetof(ProfileRequest, InkType) == 451);
static_assert(offsetof(ProfileRequest, InkSet) == 492);
static_assert(offsetof(ProfileRequest, MediaType) == 533);
static_assert(offsetof(ProfileRequest, InkMaker) == 574);
static_assert(offsetof(ProfileRequest, InkBrand) == 615);
static_assert(offsetof(ProfileRequest, InkCode) == 656);
static_assert(offsetof(ProfileRequest, MediaMaker) == 697);
static_assert(offsetof(ProfileRequest, MediaDescription) == 738);
static_assert(offsetof(ProfileRequest, MediaBrand) == 779);
static_assert(offsetof(ProfileRequest, MediaCode) == 820);

// A field name that is not one of the record's, or a line that is not field=value.
class RequestError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

constexpr std::string_view kRequestPrinterType = "Quendra_Pro";
constexpr std::string_view kRequestPrinterModel = "Talmer Quendra Pro Series Driver V2.0";
constexpr std::string_view kIncompleteRequest = "Not all the required fields have been completed.";

// A cleared record with resolution "CUSTOM", the settings' ink set name, the printer
// type and the printer model filled in: what the wizard starts from.
ProfileRequest prefilledRequest(const plugin::DriverSettings& settings);

// The field of a name (see above), or nullptr.
RequestField* requestField(ProfileRequest& request, std::string_view name);

// Sets the named fields, each cut to 40 characters. Throws RequestError for an unknown name.
void applyRequestFields(ProfileRequest& request, const std::map<std::string, std::string>& fields);

// Reads field=value lines: blank lines and lines starting with "#" or ";" are skipped,
// name and value are trimmed. Throws RequestError naming the line for anything else.
std::map<std::string, std::string> parseRequestFields(std::string_view text);

// The wizard's condition for OK: business name and e-mail given.
bool requestComplete(const ProfileRequest& request);

// The ten lines of the request table, two columns of 43 characters each.
std::array<std::string, 10> requestTableLines(const ProfileRequest& request);

// The table's label/value pairs in line order ("PM:" + printer model, "IT:" + ink type, ...);
// the right text of the "A2:" row is empty. Each text is cut to 43 characters.
std::array<std::array<std::string, 2>, 10> requestTablePairs(const ProfileRequest& request);

}  // namespace quendra::charts
