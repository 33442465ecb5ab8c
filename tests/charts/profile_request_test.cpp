// The profile request record: pre-fill, fields from field=value text, the request table.
#include <gtest/gtest.h>

#include <cstring>

#include "charts/profile_request.h"
#include "model/ink_tables.h"

namespace quendra::charts {
namespace {

// Starts from the prefilled record and adds the fields a user would type. The names mix case,
// spaces, underscores and hyphens, and the text mixes line endings, a comment and a blank line, so
// the parser has to cope with them all before a test sees the record.
ProfileRequest filledRequest() {
    ProfileRequest r = prefilledRequest(plugin::DriverSettings{});
    applyRequestFields(r, parseRequestFields("business name = Acme Signs\n"
                                             "contact=Jo Doe\r\n"
                                             "StreetAddress=1 Long Road\n"
                                             "city_state=Springfield, ST\n"
                                             "country-zip=Nowhere 12345\n"
                                             "phone=555 0100\nfax=555 0101\nemail=jo@acme.example\n"
                                             "# a comment\n\n"
                                             "inktype=Pigment\nmediatype=GLOSS\ninkmaker=InkCo\ninkbrand=Brite\n"
                                             "inkcode=B-1\nmediamaker=PaperCo\nmediadescription=Paper - Gloss\n"
                                             "mediabrand=Shine\nmediacode=S200\n"));
    return r;
}

TEST(ProfileRequest, PrefillClearsTheRecordAndNamesThisPrinter) {
    plugin::DriverSettings s{};
    s.InkSet = 1;
    ProfileRequest r;
    // The fill makes leftovers visible: a byte that the prefill failed to set would show up as
    // 0xAB instead of 0.
    std::memset(&r, 0xAB, sizeof r);
    r = prefilledRequest(s);
    EXPECT_EQ(r.Resolution.view(), "CUSTOM");
    EXPECT_EQ(r.InkSet.view(), plugin::inkSetName(1));
    EXPECT_EQ(r.PrinterType.view(), "Quendra_Pro");
    EXPECT_EQ(r.PrinterModel.view(), "Talmer Quendra Pro Series Driver V2.0");
    EXPECT_TRUE(r.BusinessName.empty());
    EXPECT_FALSE(requestComplete(r));
    // Characters past each field's text are zero in a fresh record.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&r);
    // A field takes 41 bytes, a length byte and 40 characters. The model text has 37 characters,
    // so the loop checks the last three bytes.
    const std::size_t model = offsetof(ProfileRequest, PrinterModel);
    for (std::size_t i = model + 1 + r.PrinterModel.size(); i < model + 41; ++i) ASSERT_EQ(bytes[i], 0) << i;
    EXPECT_EQ(bytes[0], 0);
}

TEST(ProfileRequest, FieldsFromTextAreCutToFortyCharacters) {
    ProfileRequest r = filledRequest();
    EXPECT_EQ(r.BusinessName.view(), "Acme Signs");
    EXPECT_EQ(r.CityState.view(), "Springfield, ST");
    EXPECT_EQ(r.CountryZip.view(), "Nowhere 12345");
    EXPECT_EQ(r.MediaCode.view(), "S200");
    EXPECT_TRUE(requestComplete(r));

    // Text that is too long is cut rather than refused: 50 characters become 40.
    applyRequestFields(r, {{"contact", std::string(50, 'x')}});
    EXPECT_EQ(r.Contact.size(), 40u);

    // A shorter text after a longer one leaves no old characters behind.
    applyRequestFields(r, {{"contact", "Al"}});
    // Byte 0 is the length and bytes 1 and 2 hold "Al"; byte 3 would still be an x from the longer
    // text if the tail were not cleared.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&r) + offsetof(ProfileRequest, Contact);
    EXPECT_EQ(bytes[0], 2);
    EXPECT_EQ(bytes[3], 0);
}

TEST(ProfileRequest, BadTextIsRefusedWithTheLine) {
    EXPECT_THROW(parseRequestFields("colour=red\n"), RequestError);
    EXPECT_THROW(parseRequestFields("email jo@acme.example\n"), RequestError);
    try {
        parseRequestFields("phone=1\nnosuch=2\n");
        FAIL();
    } catch (const RequestError& e) {
        EXPECT_NE(std::string(e.what()).find("line 2"), std::string::npos) << e.what();
    }
    ProfileRequest r{};
    // Fields can reach the record without going through the parser, so applying them checks the
    // names as well.
    EXPECT_THROW(applyRequestFields(r, {{"shoe size", "9"}}), RequestError);
}

// A column is a three-character tag and up to 40 characters of text, padded with spaces to 43, so
// a line has 86 characters whatever the fields hold.
TEST(ProfileRequest, TableLinesAreTwoColumnsOf43) {
    ProfileRequest r = filledRequest();
    // A full field leaves no padding, which shows that the right column still starts at 43.
    r.PrinterModel = std::string(40, 'M');
    const auto lines = requestTableLines(r);
    for (const auto& l : lines) EXPECT_EQ(l.size(), 86u) << l;
    EXPECT_EQ(lines[0].substr(0, 43), "PM:" + std::string(40, 'M'));
    EXPECT_EQ(lines[0].substr(43), "IT:Pigment" + std::string(33, ' '));
    EXPECT_EQ(lines[1].substr(0, 14), "PT:Quendra_Pro");
    EXPECT_EQ(lines[1].substr(43, 8), "MT:GLOSS");
    EXPECT_EQ(lines[2].substr(0, 13), "BN:Acme Signs");
    EXPECT_EQ(lines[5].substr(0, 18), "A2:Springfield, ST");
    // The left column has more rows than the right one; where the right has no entry, blanks keep
    // the line's width.
    EXPECT_EQ(lines[5].substr(43), std::string(43, ' '));
    EXPECT_EQ(lines[9].substr(43, 7), "MC:S200");

    // The pairs hold the same cells without padding, so a missing right cell is an empty string
    // here.
    const auto pairs = requestTablePairs(r);
    EXPECT_EQ(pairs[3][0], "CN:Jo Doe");
    EXPECT_EQ(pairs[3][1], "IB:Brite");
    EXPECT_EQ(pairs[5][1], "");
    EXPECT_EQ(pairs[7][1], "MD:Paper - Gloss");
}

}  // namespace
}  // namespace quendra::charts
