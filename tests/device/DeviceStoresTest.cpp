// The folder-backed device stores: vCard, iCalendar, pictures with EXIF and GPX tracks as the providers see
// them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "base/Files.h"
#include "device/CalendarStore.h"
#include "device/ContactStore.h"
#include "device/LocationManager.h"
#include "device/PhotoLibrary.h"
#include "device/StoreHelpers.h"
#include "gfx/Image.h"
#include "support/TempAppFolder.h"
#if MURVEL_TEST_PICTURE_ENCODERS
#include "support/PictureFixtures.h"
#include "support/SourceTree.h"
#endif

namespace {

using namespace device;

std::filesystem::path samples() {
    // Tests copy or read the samples from here and do their changes in the temporary folder, so
    // the source tree stays as it is.
    return support::sourceTree() / "resources" / "samples";
}

// Binary mode keeps CRLF line ends and picture bytes unchanged on every platform. Missing parent
// folders are made, and the temporary stream is closed by the end of the call, so a store can read
// the file at once.
void write(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

class DeviceStoresTest : public support::TempAppFolder {};

TEST_F(DeviceStoresTest, VCardsOfBothVersionsWithLabelsNamesAndPictures) {
    auto cards = FolderContactStore::parseCards(
        "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Doe;Jane;Q.;Dr.;\r\nTEL;TYPE=CELL:+1 555\r\n "
        "0100\r\nTEL;TYPE=HOME,FAX:1\r\n"
        "item1.TEL:2\r\nitem1.X-ABLabel:Boat\r\nTEL:3\r\nEMAIL;TYPE=INTERNET,WORK:jane@example.com\r\n"
        "REV:20240501T083000Z\r\nPHOTO;ENCODING=b;TYPE=JPEG:/9j/4A==\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\nVERSION:4.0\nUID:u-2\nFN:Ann\\, the second\nTEL;VALUE=uri;TYPE=work:tel:+46-8\n"
        "EMAIL:mailto:ann@example.org\nPHOTO:data:image/png;base64,iVBORw0K\nEND:VCARD\n",
        "people.vcf", 1000.0);
    // Stops the test here if a card is missing, since the lines below index into the list.
    ASSERT_EQ(cards.size(), 2u);
    const Contact& jane = cards[0].contact;
    // A card without a UID is known by its file name and its position in the file; one with a UID
    // is known by that, as the second card shows.
    EXPECT_EQ(cards[0].key, "people.vcf#0");
    // This card has no FN, so the name is put together from the parts of N.
    EXPECT_EQ(jane.compositeName, "Dr. Jane Q. Doe");
    ASSERT_EQ(jane.phones.size(), 4u);
    EXPECT_EQ(jane.phones[0].value, "+1 5550100");  // folded line joined
    EXPECT_EQ(jane.phones[0].label, ContactLabel::Mobile);
    // HOME and FAX together make one label of their own, not the home label.
    EXPECT_EQ(jane.phones[1].label, ContactLabel::HomeFax);
    // The item1 prefix ties X-ABLabel to the number with the same prefix, and the custom text
    // becomes its label.
    EXPECT_EQ(jane.phones[2].label, "Boat");
    EXPECT_FALSE(jane.phones[3].label);
    EXPECT_EQ(jane.emails.at(0).label, ContactLabel::Work);
    EXPECT_EQ(jane.modificationDate, 1714552200.0);
    ASSERT_TRUE(jane.thumbnail);
    // Eight base64 characters with two of padding decode to 8 x 6 / 8 - 2 = 4 bytes.
    EXPECT_EQ(jane.thumbnail->size(), 4u);

    const Contact& ann = cards[1].contact;
    EXPECT_EQ(cards[1].key, "uid:u-2");
    EXPECT_EQ(ann.compositeName, "Ann, the second");
    // The scheme is taken off tel: and mailto: values, so the contact holds the bare number and
    // address.
    EXPECT_EQ(ann.phones.at(0).value, "+46-8");
    EXPECT_EQ(ann.phones.at(0).label, ContactLabel::Work);
    EXPECT_EQ(ann.emails.at(0).value, "ann@example.org");
    EXPECT_EQ(ann.modificationDate, 1000.0);  // no REV: the file's time
    EXPECT_TRUE(ann.thumbnail);
}

TEST_F(DeviceStoresTest, ContactIdsStayStableAcrossLaunchesAndNewCards) {
    auto folder = root() / "contacts";
    write(folder / "a.vcf", "BEGIN:VCARD\nVERSION:4.0\nUID:one\nFN:One\nEND:VCARD\n");
    auto idMap = root() / "ids.json";
    // Kept outside the inner block, which destroys the first store before the second one is
    // opened, as between two launches.
    std::int32_t first;
    {
        FolderContactStore store(folder, idMap);
        EXPECT_EQ(store.authorizationStatus(), AuthorizationStatus::Authorized);
        auto people = store.people();
        ASSERT_EQ(people.size(), 1u);
        first = people[0].recordId;
    }
    // With this file in front, the known card moves from index 0 to 1. An id derived from the
    // position would change or pass to the new card; the id map keeps it with the old one.
    write(folder / "0.vcf", "BEGIN:VCARD\nVERSION:4.0\nUID:zero\nFN:Zero\nEND:VCARD\n");  // sorts first
    FolderContactStore again(folder, idMap);
    auto people = again.people();
    ASSERT_EQ(people.size(), 2u);
    EXPECT_EQ(people[1].compositeName, "One");
    EXPECT_EQ(people[1].recordId, first);
    EXPECT_NE(people[0].recordId, first);
    // An empty folder path means that no store has been chosen, which is reported differently from
    // a folder that holds no cards.
    EXPECT_EQ(FolderContactStore("", idMap).authorizationStatus(), AuthorizationStatus::NotDetermined);
}

TEST_F(DeviceStoresTest, CalendarEventsWithAllDayParticipantsAndStatus) {
    auto events = FolderCalendarStore::parseCalendar(
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:e1\r\nDTSTART;VALUE=DATE:20240501\r\n"
        "DTEND;VALUE=DATE:20240502\r\nSUMMARY:May Day\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\nUID:e2\r\n"
        "DTSTART:20240501T100000Z\r\nDURATION:PT30M\r\nLOCATION:Room\r\nSTATUS:CANCELLED\r\nURL:https://"
        "x.test/a\r\n"
        "ORGANIZER;CN=Org:mailto:org@x.test\r\nATTENDEE;CN=A;ROLE=CHAIR;PARTSTAT=DECLINED:mailto:a@x.test\r\n"
        "ATTENDEE:mailto:b@x.test\r\nCREATED:20240401T000000Z\r\nLAST-MODIFIED:20240402T000000Z\r\nEND:"
        "VEVENT\r\n"
        "BEGIN:VEVENT\r\nSUMMARY:no uid\r\nDTSTART:20240501T100000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
        0, 4102444800);
    ASSERT_EQ(events.size(), 2u);  // the event without UID is left out
    EXPECT_TRUE(events[0].allDay);
    // DTEND is exclusive, so 1 May to 2 May is a single day.
    EXPECT_EQ(events[0].endDate - events[0].startDate, 86400);
    EXPECT_EQ(events[0].title, "May Day");
    const Event& e = events[1];
    EXPECT_FALSE(e.allDay);
    EXPECT_EQ(e.startDate, 1714557600.0);
    // There is no DTEND here: the end is the start plus DURATION, 1714557600 + 1800.
    EXPECT_EQ(e.endDate, 1714559400.0);
    EXPECT_EQ(e.status, Event::Status::Canceled);
    EXPECT_EQ(e.url, "https://x.test/a");
    ASSERT_TRUE(e.organizer);
    EXPECT_EQ(e.organizer->name, "Org");
    ASSERT_EQ(e.attendees.size(), 2u);
    EXPECT_EQ(e.attendees[0].role, Participant::Role::Chair);
    EXPECT_EQ(e.attendees[0].status, Participant::Status::Declined);
    // The mailto: scheme stays on a participant's address, unlike on a contact's e-mail. This
    // attendee gives neither ROLE nor PARTSTAT, so the two checks below show the defaults.
    EXPECT_EQ(e.attendees[1].url, "mailto:b@x.test");
    EXPECT_EQ(e.attendees[1].role, Participant::Role::Required);
    EXPECT_EQ(e.attendees[1].status, Participant::Status::Pending);
    EXPECT_EQ(e.creationDate, 1711929600.0);
    EXPECT_EQ(e.lastModifiedDate, 1712016000.0);

    auto folder = root() / "cal";
    write(folder / "x.ics",
          "BEGIN:VCALENDAR\nBEGIN:VEVENT\nUID:w\nDTSTART:20240501T100000Z\nDTEND:20240501T110000Z\n"
          "END:VEVENT\nEND:VCALENDAR\n");
    FolderCalendarStore store(folder);
    // The event ends at 11:00Z, which is 1714561200. A window that opens at that very second still
    // includes it; one second later it does not.
    EXPECT_EQ(store.events(1714561200, 1714600000).size(), 1u);  // touches the end
    EXPECT_TRUE(store.events(1714561201, 1714600000).empty());
}

TEST_F(DeviceStoresTest, PicturesAreKnownByTheirBytesAndCarryExifTimeAndPlace) {
    struct Case {
        std::string bytes;
        std::optional<std::string> type;
    };
    // Entries with zero bytes pass their length, or the text would end at the first zero. The HEIC
    // literal is split after \x18 because the "f" of "ftyp" would otherwise be read as one more
    // hex digit. The last entry shows that unknown bytes give no type at all.
    for (const auto& c : std::vector<Case>{{"\xFF\xD8\xFF\xE0", "image/jpeg"},
                                           {"\x89PNG\r\n\x1a\n....", "image/png"},
                                           {"GIF89a..", "image/gif"},
                                           {std::string("\0\0\0\x18"
                                                        "ftypheic",
                                                        12),
                                            "image/heic"},
                                           {std::string("RIFF\0\0\0\0WEBPVP8 ", 16), "image/webp"},
                                           {"hello", std::nullopt}})
        EXPECT_EQ(FolderPhotoLibrary::mimeTypeOfBytes(base::Data::fromString(c.bytes)), c.type) << c.bytes;

    auto folder = root() / "photos";
    std::filesystem::create_directories(folder / "trip");
    std::filesystem::copy_file(samples() / "photos" / "IMG_0101.jpg", folder / "trip" / "a.jpg");
    // It has a picture's file extension but not its bytes, and the single asset expected below
    // shows that it is not listed.
    write(folder / "not-a-picture.jpg", "plain text");
    // Set after the copy, which gives the file a time of its own. The fixed value also lets the
    // test tell the file's time from the EXIF time.
    base::Files::setModificationTime(folder / "trip" / "a.jpg", 1700000000);
    FolderPhotoLibrary library(folder);
    auto assets = library.assets(true);
    ASSERT_EQ(assets.size(), 1u);
    // The identifier is the path relative to the library folder.
    EXPECT_EQ(assets[0].localIdentifier, "trip/a.jpg");
    EXPECT_EQ(assets[0].modificationDate, 1700000000.0);
    ASSERT_TRUE(assets[0].location);
    EXPECT_NEAR(assets[0].location->latitude, 59.3293, 1e-3);
    EXPECT_NEAR(assets[0].location->longitude, 18.0686, 1e-3);
    ASSERT_TRUE(assets[0].creationDate);
    EXPECT_NE(*assets[0].creationDate, 1700000000.0);  // from EXIF, not the file
    auto data = library.requestImageData(assets[0], nullptr);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->mimeType, "image/jpeg");
    EXPECT_TRUE(library.jpegRepresentation(data->data));  // the sample decodes
    std::string error;
    PhotoAsset outside;
    // An identifier may come from elsewhere than the listing, so one that climbs out of the folder
    // must be refused with a message.
    outside.localIdentifier = "../outside.jpg";
    EXPECT_FALSE(library.requestImageData(outside, &error));
    EXPECT_FALSE(error.empty());
}

TEST_F(DeviceStoresTest, WebpAndHeifPhotosAreCollectedAndTheirJpegKeepsTimeAndPlace) {
#if MURVEL_TEST_PICTURE_ENCODERS
    auto webp = support::webpWithExif(), heif = support::heifWithExif();
    ASSERT_FALSE(webp.empty());
    ASSERT_FALSE(heif.empty());
    auto folder = root() / "photos";
    // Named for another format: the bytes decide. A file cut short is listed but gives no image data.
    write(folder / "phone" / "a.jpg", webp);
    write(folder / "phone" / "b.HEIC", heif);
    write(folder / "cut.webp", webp.substr(0, webp.size() / 2));
    write(folder / "cut.heic", heif.substr(0, heif.size() / 2));
    FolderPhotoLibrary library(folder);
    // Holds the outcome for each listed asset. Being sorted by identifier, it compares equal
    // whatever order the library lists them in.
    std::map<std::string, std::string> types;
    for (const auto& asset : library.assets(true)) {
        std::string error;
        auto data = library.requestImageData(asset, &error);
        if (!data) {
            EXPECT_EQ(error, "Not a picture") << asset.localIdentifier;
            // Recorded under the same key as a MIME type would be, so the final comparison proves
            // both that a cut file was listed and that it was refused.
            types[asset.localIdentifier] = "refused";
            continue;
        }
        types[asset.localIdentifier] = data->mimeType;
        // Lasts until the end of the loop pass, so a failure below names the asset it belongs to.
        SCOPED_TRACE(asset.localIdentifier);
        EXPECT_EQ(asset.creationDate, support::kFixtureDateTaken);
        ASSERT_TRUE(asset.location);
        EXPECT_NEAR(asset.location->latitude, support::kFixtureLatitude, 1e-4);
        EXPECT_NEAR(asset.location->longitude, support::kFixtureLongitude, 1e-4);
        // Decoding the data checks the picture itself; the MIME type above says no more than how
        // the bytes begin.
        auto image = gfx::Image::decode(data->data);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->size().width, support::kFixtureWidth);
        EXPECT_EQ(image->size().height, support::kFixtureHeight);
        // The upload is re-encoded as JPEG and keeps the date taken and the place.
        auto jpeg = library.jpegRepresentation(data->data);
        ASSERT_TRUE(jpeg);
        EXPECT_EQ(FolderPhotoLibrary::mimeTypeOfBytes(*jpeg), "image/jpeg");
        // Reads the metadata back from the new JPEG, since re-encoding the pixels alone would lose
        // the date and the place.
        auto exif = FolderPhotoLibrary::readExif(*jpeg);
        EXPECT_EQ(exif.dateTimeOriginal, support::kFixtureDateTaken);
        ASSERT_TRUE(exif.location);
        EXPECT_NEAR(exif.location->latitude, support::kFixtureLatitude, 1e-4);
        auto decoded = gfx::Image::decode(*jpeg);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->size().width, support::kFixtureWidth);
    }
    EXPECT_EQ(types, (std::map<std::string, std::string>{{"cut.heic", "refused"},
                                                         {"cut.webp", "refused"},
                                                         {"phone/a.jpg", "image/webp"},
                                                         {"phone/b.HEIC", "image/heic"}}));
#else
    // Reports a skip, so a build without the encoders does not look as if these formats had been
    // tested.
    GTEST_SKIP() << "no WebP and HEIF encoders on this build";
#endif
}

TEST_F(DeviceStoresTest, HostileFilesInTheStoreFoldersAreNeitherFollowedNorTaken) {
    auto outside = root() / "outside";
    write(outside / "secret.vcf", "BEGIN:VCARD\nVERSION:4.0\nUID:s\nFN:Secret\nEND:VCARD\n");
    write(outside / "secret.ics",
          "BEGIN:VCALENDAR\nBEGIN:VEVENT\nUID:s\nDTSTART:20240501T100000Z\n"
          "DTEND:20240501T110000Z\nSUMMARY:Secret\nEND:VEVENT\nEND:VCALENDAR\n");
    std::filesystem::copy_file(samples() / "photos" / "IMG_0101.jpg", outside / "secret.jpg");
    // The whole sample as bytes, used below both cut in half and complete.
    auto jpeg = base::Files::readFile(samples() / "photos" / "IMG_0101.jpg")->toString();

    // Links to files outside the folder (and to a folder outside it) are not read.
    auto contacts = root() / "contacts", calendars = root() / "calendars", photos = root() / "photos";
    for (auto f : {contacts, calendars, photos}) std::filesystem::create_directories(f);
    std::filesystem::create_symlink(outside / "secret.vcf", contacts / "link.vcf");
    std::filesystem::create_symlink(outside / "secret.ics", calendars / "link.ics");
    std::filesystem::create_symlink(outside / "secret.jpg", photos / "link.jpg");
    // A listing that walked into this link would find secret.jpg, which is a real picture, so its
    // content alone would not keep it out.
    std::filesystem::create_directory_symlink(outside, photos / "linked-folder");
    EXPECT_TRUE(FolderContactStore(contacts, root() / "ids.json").people().empty());
    EXPECT_TRUE(FolderCalendarStore(calendars).events(0, 4e9).empty());

    // Files that only start like a picture, and a picture cut short, give no image data.
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The names end like pictures and the bytes start like them, so the beginning alone cannot
    // decide. The PNG is 8 bytes of signature, 8 of chunk length and type, and 13 of header
    // fields, 29 in all; it stops before the checksum and any pixels.
    for (const auto& c : std::vector<Case>{
             {"text.jpg", "\xFF\xD8\xFF this is a text of thirty-nine bytes"},
             {"random.jpg", "\xFF\xD8\xFF\xE0\x13\x37\xC0\xFF\xEE\x00\x42\x99"},
             {"cut.jpg", jpeg.substr(0, jpeg.size() / 2)},
             {"cut.png",
              std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x10\0\0\0\x10\x08\x06\0\0\0", 29)}})
        write(photos / c.name, c.bytes);
    write(photos / "whole.jpg", jpeg);
    FolderPhotoLibrary library(photos);
    std::vector<std::string> withData;
    for (const auto& asset : library.assets(true)) {
        // The prefix covers both the linked file and anything found through the linked folder.
        EXPECT_FALSE(asset.localIdentifier.starts_with("link")) << asset.localIdentifier;
        std::string error;
        // A file that merely begins like a picture may be listed; it is turned down here, when its
        // data is asked for.
        if (library.requestImageData(asset, &error))
            withData.push_back(asset.localIdentifier);
        else
            EXPECT_EQ(error, "Not a picture") << asset.localIdentifier;
    }
    EXPECT_EQ(withData, std::vector<std::string>{"whole.jpg"});
    // Asks for the links by identifier, without the listing. The refusal must therefore sit in the
    // request itself and not depend on the listing having left them out.
    for (const char* id : {"link.jpg", "linked-folder/secret.jpg"}) {
        std::string error;
        EXPECT_FALSE(library.requestImageData(PhotoAsset{id, {}, {}, {}}, &error)) << id;
        EXPECT_FALSE(error.empty());
    }

    // A file beyond the size limit is refused before a byte of it is read (a sparse file: nothing is
    // written).
    std::filesystem::resize_file(photos / "whole.jpg", store::MaxPictureBytes + 1);
    std::string error;
    EXPECT_FALSE(store::readFileInFolder(photos, "whole.jpg", store::MaxPictureBytes, &error));
    EXPECT_EQ(error, "The file is too large");
    base::Files::ReadProblem problem{};
    // The path leads to a folder through a link, so it is refused for its kind, which is reported
    // apart from a size problem.
    EXPECT_FALSE(base::Files::readRegularFile(photos / "linked-folder", 1024, &problem));
    EXPECT_EQ(problem, base::Files::ReadProblem::notRegular);
}

TEST_F(DeviceStoresTest, GpxTracksGiveTimedFixesWithAccuracy) {
    auto fixes = GpxLocationManager::parseTrack(
        "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><trkseg>"
        "<trkpt lat=\"59.5\" lon=\"-18.25\"><time>2024-05-01T08:00:00Z</time><hdop>42</hdop></trkpt>"
        "<trkpt lat=\"59.6\" lon=\"18\"><time>2024-05-01T08:10:00Z</time></trkpt>"
        "<trkpt lat=\"59.7\" lon=\"18\"></trkpt><trkpt lat=\"99\" "
        "lon=\"18\"><time>2024-05-01T08:20:00Z</time></trkpt>"
        "</trkseg></trk></gpx>");
    ASSERT_TRUE(fixes);
    // The third point has no time and the fourth has latitude 99, beyond the 90 degrees of a pole.
    ASSERT_EQ(fixes->size(), 2u);  // no time, or off the globe: dropped
    EXPECT_EQ((*fixes)[0].longitude, -18.25);
    // The hdop value is taken over as the accuracy; the second point has none and gets 10.
    EXPECT_EQ((*fixes)[0].horizontalAccuracy, 42);
    EXPECT_EQ((*fixes)[1].horizontalAccuracy, 10);
    EXPECT_EQ((*fixes)[1].timestamp - (*fixes)[0].timestamp, 600);
    // A different root element or an unclosed document gives no result at all, unlike a valid
    // track whose points were dropped, which gives an empty list.
    EXPECT_FALSE(GpxLocationManager::parseTrack("<kml/>"));
    EXPECT_FALSE(GpxLocationManager::parseTrack("<gpx>"));
    // A degree of latitude is about 111.2 km, so 0.0009 degrees is close to 100 m; the tolerance
    // leaves room for the earth radius used.
    EXPECT_NEAR(distanceBetween(59.0, 18.0, 59.0009, 18.0), 100.0, 0.5);
}

}  // namespace
