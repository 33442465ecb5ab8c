/*
 * Fills the profile request record from named text fields and formats it as a ten-row, two-column
 * table. Text passes through parseRequestFields, which checks and normalises the names, and then
 * applyRequestFields, which writes the values into a record, usually one from prefilledRequest.
 * Two tables of member pointers drive the work: one maps names to fields, the other sets the order
 * of the printed rows.
 */
#include "charts/profile_request.h"

#include <cstring>

#include "platform/text.h"
#include "model/ink_tables.h"

namespace quendra::charts {

namespace {

struct FieldName {
    std::string_view name;
    RequestField ProfileRequest::*member;
};

// The names must be in the form normalisedName produces, lower case without blanks, underscores or
// hyphens, or the lookup would not find them.
constexpr FieldName kFields[] = {
    {"businessname", &ProfileRequest::BusinessName},
    {"contact", &ProfileRequest::Contact},
    {"streetaddress", &ProfileRequest::StreetAddress},
    {"citystate", &ProfileRequest::CityState},
    {"countryzip", &ProfileRequest::CountryZip},
    {"phone", &ProfileRequest::Phone},
    {"fax", &ProfileRequest::Fax},
    {"email", &ProfileRequest::Email},
    {"printermodel", &ProfileRequest::PrinterModel},
    {"printertype", &ProfileRequest::PrinterType},
    {"resolution", &ProfileRequest::Resolution},
    {"inktype", &ProfileRequest::InkType},
    {"inkset", &ProfileRequest::InkSet},
    {"mediatype", &ProfileRequest::MediaType},
    {"inkmaker", &ProfileRequest::InkMaker},
    {"inkbrand", &ProfileRequest::InkBrand},
    {"inkcode", &ProfileRequest::InkCode},
    {"mediamaker", &ProfileRequest::MediaMaker},
    {"mediadescription", &ProfileRequest::MediaDescription},
    {"mediabrand", &ProfileRequest::MediaBrand},
    {"mediacode", &ProfileRequest::MediaCode},
};

// "Business_Name" and "business-name" both become "businessname". Other characters inside a name
// are kept, so they make it unknown.
std::string normalisedName(std::string_view name) {
    std::string out;
    for (const char c : platform::toLower(platform::trim(name))) {
        if (c != ' ' && c != '_' && c != '-') out += c;
    }
    return out;
}

// The resize pads as well as cuts, which keeps the right column aligned. A 3-character label with
// an 11-character value gets 29 blanks.
std::string column(std::string_view label, const RequestField& value) {
    std::string text = std::string(label) + value.str();
    text.resize(43, ' ');
    return text;
}

// Unlike column, this adds no padding, so a short text keeps its own length.
std::string cutText(std::string_view label, const RequestField& value) {
    std::string text = std::string(label) + value.str();
    if (text.size() > 43) text.resize(43);
    return text;
}

struct Row {
    std::string_view leftLabel;
    RequestField ProfileRequest::*left;
    std::string_view rightLabel;
    RequestField ProfileRequest::*right;   // nullptr: the empty right column
};

// The row order is the printed order, and the row count must match the arrays of ten returned
// below. Resolution and InkSet have no row here.
constexpr Row kRows[10] = {
    {"PM:", &ProfileRequest::PrinterModel, "IT:", &ProfileRequest::InkType},
    {"PT:", &ProfileRequest::PrinterType, "MT:", &ProfileRequest::MediaType},
    {"BN:", &ProfileRequest::BusinessName, "IM:", &ProfileRequest::InkMaker},
    {"CN:", &ProfileRequest::Contact, "IB:", &ProfileRequest::InkBrand},
    {"A1:", &ProfileRequest::StreetAddress, "IC:", &ProfileRequest::InkCode},
    {"A2:", &ProfileRequest::CityState, "", nullptr},
    {"CY:", &ProfileRequest::CountryZip, "MM:", &ProfileRequest::MediaMaker},
    {"PH:", &ProfileRequest::Phone, "MD:", &ProfileRequest::MediaDescription},
    {"FX:", &ProfileRequest::Fax, "MB:", &ProfileRequest::MediaBrand},
    {"EM:", &ProfileRequest::Email, "MC:", &ProfileRequest::MediaCode},
};

}  // namespace

ProfileRequest prefilledRequest(const plugin::DriverSettings& settings) {
    ProfileRequest r;
    // Clears the bytes behind each text too, so the raw 861-byte record holds no leftover memory.
    std::memset(&r, 0, sizeof r);
    r.Resolution = "CUSTOM";
    r.InkSet = plugin::inkSetName(settings.InkSet);
    r.PrinterType = kRequestPrinterType;
    r.PrinterModel = kRequestPrinterModel;
    return r;
}

// The pointer refers into the given record and is valid only as long as that record is.
RequestField* requestField(ProfileRequest& request, std::string_view name) {
    const std::string key = normalisedName(name);
    for (const FieldName& f : kFields) {
        if (f.name == key) return &(request.*f.member);
    }
    return nullptr;
}

// Fields are written in the map's key order, so those before an unknown name are already changed
// when the exception leaves. If two keys are spellings of one field, the later key wins.
void applyRequestFields(ProfileRequest& request, const std::map<std::string, std::string>& fields) {
    for (const auto& [name, value] : fields) {
        RequestField* field = requestField(request, name);
        if (!field) throw RequestError("Unknown profile request field: " + name);
        field->assign(value);   // zeros past the text, as in a cleared record
    }
}

std::map<std::string, std::string> parseRequestFields(std::string_view text) {
    std::map<std::string, std::string> fields;
    int lineNo = 0;
    for (const std::string& raw : platform::split(text, '\n')) {
        // Counted before blank and comment lines are skipped, so the number in an error matches
        // the line in the text.
        ++lineNo;
        const std::string line = platform::trim(raw);
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        // The first equals sign divides the line, so "contact=a=b" gives the value "a=b".
        const auto eq = line.find('=');
        if (eq == std::string::npos) {
            throw RequestError("Line " + std::to_string(lineNo) + " of the profile request is not field=value: " +
                               line);
        }
        const std::string name = platform::trim(std::string_view(line).substr(0, eq));
        // A throwaway record serves only to check the name here, while the line number is still
        // known for the message.
        ProfileRequest probe{};
        if (!requestField(probe, name)) {
            throw RequestError("Unknown profile request field on line " + std::to_string(lineNo) + ": " + name);
        }
        // Storing under the normalised name lets a later line replace an earlier one for the same
        // field, however it is spelt. An empty value is kept and blanks the field when applied.
        fields[normalisedName(name)] = platform::trim(std::string_view(line).substr(eq + 1));
    }
    return fields;
}

bool requestComplete(const ProfileRequest& request) {
    return !request.BusinessName.empty() && !request.Email.empty();
}

std::array<std::string, 10> requestTableLines(const ProfileRequest& request) {
    std::array<std::string, 10> lines;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Row& row = kRows[i];
        // Both halves are 43 characters, so each line is 86 long; a missing right field is filled
        // with blanks to keep that width.
        lines[i] = column(row.leftLabel, request.*row.left) +
                   (row.right ? column(row.rightLabel, request.*row.right) : std::string(43, ' '));
    }
    return lines;
}

std::array<std::array<std::string, 2>, 10> requestTablePairs(const ProfileRequest& request) {
    std::array<std::array<std::string, 2>, 10> pairs;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const Row& row = kRows[i];
        pairs[i][0] = cutText(row.leftLabel, request.*row.left);
        pairs[i][1] = row.right ? cutText(row.rightLabel, request.*row.right) : std::string();
    }
    return pairs;
}

}  // namespace quendra::charts
