// jCard to vCard: lines, CHARSET parameters, structured values, data-URI photos, escaping, folding on
// character boundaries, and the shapes that give no vCard at all.
#include <gtest/gtest.h>

#include "ViewControllers/viewers/JCardToVCardConverter.h"
#include "base/Json.h"
#include "base/Text.h"

namespace murvel {
namespace {

// Gives nullopt both for text that is not JSON and for JSON of the wrong shape, so a test cannot
// tell the two apart.
std::optional<std::string> convert(const std::string& json) {
    return JCardToVCardConverter::convertJCardToVCard(base::Data(json));
}

TEST(VCardTest, WritesPropertiesAsVCardLines) {
    // Names are written in upper case. Text gets CHARSET=UTF-8, except for VERSION, which stays
    // bare.
    EXPECT_EQ(convert(R"(["vcard",[["version",{},"text","4.0"],["fn",{},"text","Ann Example"]]])"),
              "BEGIN:VCARD\nVERSION:4.0\nFN;CHARSET=UTF-8:Ann Example\nEND:VCARD\n");
    // A charset of the property's own, in any letter case, replaces the default. Empty elements
    // keep their places: five elements give four semicolons.
    EXPECT_EQ(convert(R"(["vcard",[["n",{"Charset":"latin1"},"text",["Example","Ann","","",""]]]])"),
              "BEGIN:VCARD\nN;CHARSET=latin1:Example;Ann;;;\nEND:VCARD\n");
    // Several values make several lines, each with all the parameters.
    EXPECT_EQ(
        convert(R"(["vcard",[["email",{"type":"work"},"text","a@x","b@x"]]])"),
        "BEGIN:VCARD\nEMAIL;TYPE=work;CHARSET=UTF-8:a@x\nEMAIL;TYPE=work;CHARSET=UTF-8:b@x\nEND:VCARD\n");
    // Values that are not text get no CHARSET, and this uri is written without its type as well.
    EXPECT_EQ(
        convert(
            R"(["vcard",[["tel",{"type":"cell"},"uri","tel:+46-8-123"],["bday",{},"date","1980-02-03"]]])"),
        "BEGIN:VCARD\nTEL:tel:+46-8-123\nBDAY:1980-02-03\nEND:VCARD\n");
    // A structured value with a list inside and an element that ends the joining.
    EXPECT_EQ(convert(R"(["vcard",[["adr",{},"text",["",["a","b"],"Main St",3,"x"]]]])"),
              "BEGIN:VCARD\nADR;CHARSET=UTF-8:;a,b;Main St\nEND:VCARD\n");
}

TEST(VCardTest, EscapesTextValuesAndQuotesParameters) {
    EXPECT_EQ(convert(R"(["vcard",[["note",{},"text","line one\nline two; a, b \\ c"]]])"),
              "BEGIN:VCARD\nNOTE;CHARSET=UTF-8:line one\\nline two\\; a\\, b \\\\ c\nEND:VCARD\n");
    // Elements are escaped before they are joined, so the semicolon inside "Acme; Inc" is escaped
    // and the separating one is not. The label is quoted because its colon would otherwise end the
    // parameters.
    EXPECT_EQ(convert(R"(["vcard",[["org",{"label":"A:B"},"text",["Acme; Inc","R&D, West"]]]])"),
              "BEGIN:VCARD\nORG;LABEL=\"A:B\";CHARSET=UTF-8:Acme\\; Inc;R&D\\, West\nEND:VCARD\n");
}

TEST(VCardTest, ExtensionTextPropertiesSayTheyAreText) {
    struct Case {
        const char* json;
        const char* line;
    };
    // VALUE=TEXT is added only to extension properties that bring no value parameter of their own;
    // a second one would contradict or repeat it.
    const std::vector<Case> cases = {
        {R"(["vcard",[["x-nickname",{},"text","Bob, the; builder"]]])",
         "X-NICKNAME;CHARSET=UTF-8;VALUE=TEXT:Bob\\, the\\; builder"},
        {R"(["vcard",[["X-Phonetic",{"value":"text"},"text","ann"]]])",
         "X-PHONETIC;VALUE=text;CHARSET=UTF-8:ann"},
        {R"(["vcard",[["x-list",{},"text",["a,b","c"]]]])", "X-LIST;CHARSET=UTF-8;VALUE=TEXT:a\\,b;c"},
        {R"(["vcard",[["x-raw",{},"unknown","a\\,b"]]])", "X-RAW:a\\,b"},           // taken over as it stands
        {R"(["vcard",[["note",{},"text","a, b"]]])", "NOTE;CHARSET=UTF-8:a\\, b"},  // text by default
    };
    for (const auto& c : cases)
        EXPECT_EQ(convert(c.json), std::string("BEGIN:VCARD\n") + c.line + "\nEND:VCARD\n") << c.json;
}

TEST(VCardTest, PhotosAndFolding) {
    std::string data(200, 'A');
    auto card = convert(R"(["vcard",[["photo",{},"uri","data:image/jpeg;base64,)" + data + R"("]]])");
    ASSERT_TRUE(card);
    std::string line = "PHOTO;ENCODING=B;TYPE=JPEG:" + data;
    // The part before the data is 27 characters, so the line has 227 and folds into 70, 70, 70 and
    // 17. The space that opens a continued line is not counted in its 70.
    std::string expected = line.substr(0, 70) + "\n " + line.substr(70, 70) + "\n " + line.substr(140, 70) +
                           "\n " + line.substr(210);
    EXPECT_EQ(*card, "BEGIN:VCARD\n" + expected + "\nEND:VCARD\n");
    // Text that is not a data URI comes back unchanged.
    EXPECT_EQ(JCardToVCardConverter::decodePhotoUri("image/png,abc"), "image/png,abc");

    // Folding counts UTF-16 code units and never cuts a character: 69 letters and an emoji (two units).
    std::string text = std::string(69, 'x') + "\U0001F600" + "y";
    // The emoji would take units 70 and 71, so the fold comes before it, after only 69.
    std::string folded = JCardToVCardConverter::reformatLongLine(text);
    EXPECT_EQ(folded, std::string(69, 'x') + "\n \U0001F600y");
    std::string accents;
    for (int i = 0; i < 100; ++i) accents += "\xC3\xA9";
    for (const auto& piece : {JCardToVCardConverter::reformatLongLine(accents)}) {
        // Each accented letter is two bytes but one unit, so the cut after 70 units falls at byte
        // 140.
        EXPECT_EQ(piece.substr(0, 140), accents.substr(0, 140));
        EXPECT_EQ(piece.substr(140, 2), "\n ");
        EXPECT_EQ(base::utf16Length(piece), 100u + 2);
    }
    // Exactly 70 units still fit on one line.
    EXPECT_EQ(JCardToVCardConverter::reformatLongLine(std::string(70, 'z')), std::string(70, 'z'));
}

TEST(VCardTest, ShapeErrorsGiveNoVCard) {
    // One bad property spoils the whole card: the valid name before the malformed telephone entry
    // is not returned alone. The word "vcard" must be in lower case, and the last entry lacks its
    // closing bracket.
    for (const char* json : {
             R"(["vcard",[]])",
             R"(["VCARD",[["fn",{},"text","A"]]])",
             R"(["vcard",[["fn",{},"text","A"]],1])",
             R"(["vcard",[["fn",{},"text"]]])",
             R"(["vcard",[["x-count",{},"integer",3]]])",
             R"(["vcard",[["fn",{},"text","A"],["tel",{},"uri",["a"]]]])",
             R"(["vcard",[["fn",[],"text","A"]]])",
             R"(["vcard",[["fn",{"type":{"a":1}},"text","A"]]])",
             R"({"vcard":1})",
             R"(["vcard",[["fn",{},"text","A"]])",
         })
        EXPECT_EQ(convert(json), std::nullopt) << json;
}

}  // namespace
}  // namespace murvel
