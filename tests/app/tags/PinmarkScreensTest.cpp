// The pinmark list, detail and editor: their requests, the texts they show, deletion, and what the editors
// send per category.
#include <gtest/gtest.h>

#include "ViewControllers/pinmarks/Country.h"
#include "ViewControllers/pinmarks/PinmarkCell.h"
#include "ViewControllers/pinmarks/PinmarksCreateResidenceViewController.h"
#include "ViewControllers/pinmarks/PinmarksCreateVehicleViewController.h"
#include "ViewControllers/pinmarks/PinmarksCreateViewController.h"
#include "ViewControllers/pinmarks/PinmarksDetailViewController.h"
#include "ViewControllers/pinmarks/PinmarksListViewController.h"
#include "app/model/FakeArchive.h"
#include "app/tags/TagsFixture.h"
#include "base/Crypto.h"
#include "base/Locale.h"
#include "gfx/Image.h"
#include "model/HTMLColor.h"
#include "ui/AlertAction.h"
#include "views/Button.h"
#include "views/Label.h"
#include "views/TableView.h"

namespace murvel {
namespace {

using support::FakeTransport;

// The parse result and its dictionary are dereferenced unchecked, so the literal has to be valid
// JSON with an object at the top.
PinmarkPtr pinmark(const char* json) {
    auto value = base::Json::parse(json);
    return Pinmark::withDictionary(*value->getDictionary());
}

// The arguments of a pinmark travel as JSON inside a single path component, so the percent
// encoding has to come off before the parse. A text that does not parse gives an empty optional,
// which the caller asserts on.
std::optional<base::Value> queryJSON(const std::string& component) {
    return base::Json::parse(net::URL::percentDecode(component));
}

// Country names depend on the current locale, so each test starts in en_US, where SE reads
// "Sweden". The override is a process-wide setting: TearDown clears it, so a test that switches to
// another locale does not change the names the next one sees.
class PinmarkScreensTest : public TagsFixture {
protected:
    void SetUp() override {
        TagsFixture::SetUp();
        base::Locale::setCurrent(base::Locale("en_US"));
    }
    void TearDown() override {
        base::Locale::setCurrent(std::nullopt);
        TagsFixture::TearDown();
    }
};

TEST_F(PinmarkScreensTest, TheListAsksForAllPinmarksAndShowsThem) {
    fake->respond(
        "GET", "/Vello/getpinmarks/", 200,
        R"([{"id": 1, "name": "Volvo", "streamType": "vehicle"}, {"id": 2, "name": "Home", "streamType": "residence"},
                      {"id": 3, "name": "Gym", "streamType": "other"}])");
    fake->respond("GET", "/Vello/querycount/", 200, "1", {}, true);
    fake->respond("GET", "/Vello/queryproviders/", 200, "2", {}, true);
    auto list = std::make_shared<PinmarksListViewController>();
    show(list);
    // The list's own request has to be the first in the journal; the counts for the cells are
    // asked for separately.
    EXPECT_EQ(sentPath(0), "getpinmarks/session-1234/0/9999");
    ASSERT_TRUE(list->pinmarks());
    EXPECT_EQ(list->pinmarks()->size(), 3u);
    // The invitation and the add view exclude each other through their alpha: with three pinmarks
    // loaded it is 0 and 1, and the failed fetch at the end brings the invitation back to 1.
    EXPECT_EQ(list->firstTimeAddPinmarkView()->alpha(), 0);
    EXPECT_EQ(list->addPinmarkView()->alpha(), 1);
    // The row colours alternate, white on even rows and light grey on odd ones, so row 2 is white
    // again.
    EXPECT_EQ(PinmarksListViewController::rowColor(0), gfx::Color::white());
    EXPECT_EQ(PinmarksListViewController::rowColor(1), *HTMLColor::colorWithHTMLColor("F0F0F0"));
    EXPECT_EQ(PinmarksListViewController::rowColor(2), gfx::Color::white());
    // The cell is asked for directly, as the table would do it: section 0, row 1 is the second
    // pinmark of the answer, "Home".
    auto cell =
        std::dynamic_pointer_cast<PinmarkCell>(list->cellForRowAtIndexPath(*list->pinmarksView(), {0, 1}));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->nameView()->text(), "Home");
    // The name is in the cell at once, while the two counts come from requests the cell makes
    // itself, so they can be read only after things have settled.
    settle();
    EXPECT_EQ(cell->dentsView()->text(), "1 tagged item");
    EXPECT_EQ(cell->providersView()->text(), "2 Sources");
    EXPECT_TRUE(cell->thumbnailView()->imageForState(views::ControlState::Normal));

    // A failed list shows the invitation.
    fake->clearJournal();
    // This replaces the good answer given for the same path above, so the second fetch fails on a
    // screen that already shows three pinmarks.
    fake->respond("GET", "/Vello/getpinmarks/", 500, "no");
    list->fetch();
    settle();
    // After a failure the list is present but empty rather than null, and the three old pinmarks
    // are gone. A failed fetch therefore looks the same as having no pinmarks.
    EXPECT_TRUE(list->pinmarks()->empty());
    EXPECT_EQ(list->firstTimeAddPinmarkView()->alpha(), 1);
}

TEST_F(PinmarkScreensTest, CountTextsAndCategoryPictures) {
    EXPECT_EQ(PinmarkCell::dentsText(1), "1 tagged item");
    EXPECT_EQ(PinmarkCell::dentsText(0), "0 tagged items");
    EXPECT_EQ(PinmarkCell::dentsText(2), "2 tagged items");
    // A missing count is treated differently by the two texts: the tagged items fall back to 0,
    // while the sources below give an empty text, so an unknown number of sources is not shown as
    // none.
    EXPECT_EQ(PinmarkCell::dentsText(std::nullopt), "0 tagged items");
    EXPECT_EQ(PinmarkCell::providersText(1), "1 Source");
    EXPECT_EQ(PinmarkCell::providersText(3), "3 Sources");
    EXPECT_EQ(PinmarkCell::providersText(std::nullopt), "");
    EXPECT_EQ(PinmarkCell::categoryImageName("vehicle", false), "pinmark_vehicle_ill");
    // The picture name is not simply the stream type put between a prefix and a suffix:
    // "residence" maps to a name with "recidence" in it. The flag picks the variant ending in
    // "_2", and an unknown type such as "boat" falls back to the "other" picture.
    EXPECT_EQ(PinmarkCell::categoryImageName("residence", true), "pinmark_recidence_ill_2");
    EXPECT_EQ(PinmarkCell::categoryImageName("boat", false), "pinmark_other_ill");
    EXPECT_EQ(PinmarksDetailViewController::providerTypeCountText(0), "Found in 0 kinds of source");
    EXPECT_EQ(PinmarksDetailViewController::providerTypeCountText(1), "Found in 1 kind of source");
    EXPECT_EQ(PinmarksDetailViewController::providerTypeCountText(10), "Found in 10 kinds of source");
    // The number is written out up to and including 10. From 11 on the text only says "more than
    // 10", so 10 and 11 are the two sides of the limit.
    EXPECT_EQ(PinmarksDetailViewController::providerTypeCountText(11),
              "Found in more than 10 kinds of source");
}

// Both pinmarks ask for their counts through the same cell, and the answers for the first arrive
// when the cell already shows the second. An answer that no longer belongs to the shown pinmark
// must not reach the labels.
TEST_F(PinmarkScreensTest, ACellReusedForAnotherPinmarkKeepsTheLaterAnswers) {
    // Manual delivery holds the requests back, so those of the first pinmark are still open when
    // the second is shown.
    fake->setDelivery(FakeTransport::Delivery::Manual);
    auto cell = std::make_shared<PinmarkCell>();
    auto first = pinmark(R"({"id": 1, "name": "Volvo", "streamType": "vehicle"})");
    auto second = pinmark(R"({"id": 2, "name": "Gym", "streamType": "other"})");
    cell->showPinmark(first);
    cell->showPinmark(second);
    // The answer depends on the name in the path: 5 for Volvo, 1 for anything else. If a late
    // answer for Volvo got through, the cell would read "5 tagged items" instead of "1 tagged
    // item".
    fake->setResponder([](const net::Request& r) {
        return FakeTransport::answer(200, r.url.path().find("Volvo") != std::string::npos ? "5" : "1");
    });
    fake->deliverAll();
    runUntilIdle();
    EXPECT_EQ(cell->nameView()->text(), "Gym");
    EXPECT_EQ(cell->dentsView()->text(), "1 tagged item");
    EXPECT_EQ(cell->thumbnailView()->imageForState(views::ControlState::Normal),
              gfx::Image::imageNamed("pinmark_other_ill"));
}

TEST_F(PinmarkScreensTest, TheInfoLine) {
    struct Case {
        const char* json;
        std::string info;
    };
    // For a vehicle the registration number decides: without it the line is empty, and the country
    // is only put in front of it. A code without a known name, such as XX, is shown as it stands.
    // For a residence the street, locality and country that exist are joined with commas, so a
    // lone locality has no comma. Other categories show nothing, even if a number is present.
    const Case cases[] = {
        {R"({"streamType": "vehicle", "arguments": {"countryCode": "SE", "registrationNumber": "ABC123"}})",
         "Sweden - ABC123"},
        {R"({"streamType": "vehicle", "arguments": {"registrationNumber": "ABC123"}})", "ABC123"},
        {R"({"streamType": "vehicle", "arguments": {"countryCode": "SE"}})", ""},
        {R"({"streamType": "vehicle", "arguments": {"countryCode": "XX", "registrationNumber": "A1"}})",
         "XX - A1"},
        {R"({"streamType": "residence", "arguments": {"locality": "Umeå"}})", "Umeå"},
        {R"({"streamType": "residence", "arguments": {"thoroughfare": "Storgatan 1", "locality": "Umeå", "countryCode": "SE"}})",
         "Storgatan 1, Umeå, Sweden"},
        {R"({"streamType": "residence", "arguments": {}})", ""},
        {R"({"streamType": "other", "arguments": {"registrationNumber": "A1"}})", ""},
    };
    // The JSON is added to the failure message, since the loop would otherwise not tell which case
    // went wrong.
    for (const auto& c : cases)
        EXPECT_EQ(PinmarksDetailViewController::infoText(*pinmark(c.json)), c.info) << c.json;
}

TEST_F(PinmarkScreensTest, DeletingSendsTheChoiceOnceAtATime) {
    // The two answers overlap only in part: the pinmark was found in kinds 5 and 99, while the
    // list of kinds knows 5 with a name and 6 without one. The counts checked below differ because
    // of this.
    fake->respond("GET", "/Vello/getpinmarkinfo/", 200,
                  R"({"id": 7, "name": "Gym", "streamType": "other", "providerTypes": [5, 99]})", {}, true);
    fake->respond("GET", "/Vello/getallprovidertypes", 200,
                  R"([{"id": 5, "displayName": "Mail"}, {"id": 6}])", {}, true);
    fake->respond("GET", "/Vello/querycount/", 200, "3", {}, true);
    auto detail = std::make_shared<PinmarksDetailViewController>();
    // The pinmark handed over has no provider types yet; they arrive with the getpinmarkinfo
    // answer once the screen is shown.
    detail->showPinmark(pinmark(R"({"id": 7, "name": "Gym", "streamType": "other"})"));
    show(detail);
    EXPECT_TRUE(detail->editButton()->isEnabled());
    ASSERT_TRUE(detail->providerTypes());
    EXPECT_EQ(detail->providerTypes()->size(), 1u);  // the kind without a name is not kept
    // The text and the number of items follow the two kinds of the pinmark itself, so kind 99
    // counts although the list of kinds does not have it. The size of 1 above is that of the
    // loaded list of kinds.
    EXPECT_EQ(detail->providerTypeCountView()->text(), "Found in 2 kinds of source");
    EXPECT_EQ(detail->numberOfItemsInSection(*detail->providerTypesView(), 0), 2);

    detail->deleteAction();
    runUntilIdle();
    auto alert = AlertController::currentAlert();
    ASSERT_TRUE(alert);
    // The order of the actions matters to the rest of the test: 0 deletes the pinmark only and
    // sends false, 1 sends true, and 2 cancels.
    ASSERT_EQ(alert->actions().size(), 3u);
    EXPECT_EQ(alert->actions()[0]->title(), "Delete pinmark only");
    EXPECT_EQ(alert->actions()[2]->style(), AlertAction::Cancel);
    fake->clearJournal();
    fake->setDelivery(FakeTransport::Delivery::Manual);
    // The handler is called directly in place of a tap. With delivery held back, its request stays
    // open while the next call tries to start a second one.
    alert->actions()[0]->handler()(*alert->actions()[0]);
    detail->deletePinmark(true);  // in flight: nothing more
    runUntilIdle();
    // One path, ending in false, shows that the first choice went out and the second was dropped
    // rather than queued.
    EXPECT_EQ(paths(), std::vector<std::string>{"deletepinmark/session-1234/7/false"});
    fake->enqueue(FakeTransport::answer(500, "no"));
    fake->deliverAll();
    runUntilIdle();
    // The deleter stands for the running request and has to be released on failure too. If it
    // stayed set, the next choice would be taken for a second deletion in flight and nothing would
    // be sent.
    EXPECT_FALSE(detail->pinmarkDeleter());
    alert->actions()[1]->handler()(*alert->actions()[1]);
    runUntilIdle();
    // The journal was not cleared after the first attempt, so the new request has index 1.
    EXPECT_EQ(sentPath(1), "deletepinmark/session-1234/7/true");
}

TEST_F(PinmarkScreensTest, CreatingSendsTheArgumentsOfTheCategory) {
    auto residence = std::make_shared<PinmarksCreateResidenceViewController>();
    show(residence);
    residence->nameField()->setText("Home");
    residence->thoroughfareField()->setText("Storgatan 1");
    residence->localityField()->setText("Umeå");
    residence->postalCodeField()->setText("90325");
    residence->selectedCountry(Country::withCountryCode("SE"));
    // The address fields are filled and a country is chosen, and the constraint stands at 250, the
    // value the vehicle form's constraints also drop to once their parts are filled in.
    EXPECT_EQ(residence->addressConstraint(), 250);
    residence->addPhraseWithString("storgatan");
    fake->clearJournal();
    // Without this the first creation could be answered before the second call, and the check for
    // one request at a time would prove nothing.
    fake->setDelivery(FakeTransport::Delivery::Manual);
    residence->create();
    residence->create();  // one at a time
    runUntilIdle();
    ASSERT_EQ(sent(), 1u);
    // Two components come before the name of the call, so the session is at 3, the pinmark's name
    // at 4, the category at 5 and the encoded arguments at 6.
    auto parts = testing_support::pathComponents(fake->journal()[0].request.url.path());
    ASSERT_EQ(parts.size(), 7u);
    EXPECT_EQ(parts[2], "createpinmark");
    EXPECT_EQ(parts[4], "Home");
    EXPECT_EQ(parts[5], "residence");
    auto arguments = queryJSON(parts[6]);
    ASSERT_TRUE(arguments && arguments->getDictionary());
    std::vector<std::string> keys;
    for (const auto& [k, v] : *arguments->getDictionary()) keys.push_back(std::string(k));
    // Sorting makes the comparison independent of the dictionary's order. The list is compared
    // whole, so an extra key would fail the test as much as a missing one.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys,
              (std::vector<std::string>{"countryCode", "locality", "phrases", "postalCode", "thoroughfare"}));

    auto vehicle = std::make_shared<PinmarksCreateVehicleViewController>();
    show(vehicle);
    // Each constraint of the vehicle form drops to 250 on its own: the country goes from 749 when
    // one is selected, while the number stays at 748 until its text has been taken in.
    EXPECT_EQ(vehicle->countryConstraint(), 749);
    EXPECT_EQ(vehicle->registrationNumberConstraint(), 748);
    vehicle->selectedCountry(Country::withCountryCode("NO"));
    EXPECT_EQ(vehicle->countryConstraint(), 250);
    EXPECT_EQ(vehicle->registrationNumberConstraint(), 748);
    vehicle->registrationNumberField()->setText("EL 12345");
    // The field was filled from code, so the step that reacts to the new number is called by hand;
    // it is what moves the constraint to 250.
    vehicle->updatedRegistrationNumber();
    EXPECT_EQ(vehicle->registrationNumberConstraint(), 250);
    // The arguments are read without sending, as the request of the residence is still held back.
    // The phrases are an array even though none was added here.
    auto args = vehicle->pinmarkArguments();
    EXPECT_EQ(args.get("countryCode").stringValue(), "NO");
    EXPECT_EQ(args.get("registrationNumber").stringValue(), "EL 12345");
    EXPECT_TRUE(args.get("phrases").getArray());
}

TEST_F(PinmarkScreensTest, SavingSendsOnlyWhatChangedWithASmallMaskedPicture) {
    auto editor = std::make_shared<PinmarksCreateViewController>();
    editor->setPinmark(pinmark(
        R"({"id": 9, "name": "Gym", "streamType": "other", "arguments": {"phrases": ["gym", "gym", "sats"]}})"));
    show(editor);
    // Loading keeps duplicates and their order, so the removal that follows has two equal phrases
    // to deal with.
    EXPECT_EQ(editor->phrasesValues(), (std::vector<std::string>{"gym", "gym", "sats"}));
    // Equal phrases go together.
    editor->removePhrase(editor->phrases()[0]);
    EXPECT_EQ(editor->phrasesValues(), std::vector<std::string>{"sats"});
    editor->addPhraseWithString("");
    // The empty phrase is ignored, but a phrase that is there already is added again. Adding
    // therefore does not remove duplicates; only removal treats equal phrases as one.
    editor->addPhraseWithString("sats");
    EXPECT_EQ(editor->phrasesValues(), (std::vector<std::string>{"sats", "sats"}));

    editor->nameField()->setText("");
    // An empty name is left out of the body, as are the picture and its type while none has been
    // picked. The phrases are sent in any case.
    auto body = editor->updatedProperties();
    EXPECT_TRUE(body.get("name").isNull());
    EXPECT_TRUE(body.get("image").isNull());
    EXPECT_TRUE(body.get("imageType").isNull());
    EXPECT_TRUE(body.get("phrases").getArray());

    // A picked picture travels as a PNG of at most 332 pixels.
    auto big = gfx::Image::create(1200, 800);
    // The limit applies to the longer side, here the 1200 of a 1200 by 800 picture.
    auto reduced = PinmarksCreateViewController::thumbnailImage(*big);
    ASSERT_TRUE(reduced);
    EXPECT_LE(std::max(reduced->pixelWidth(), reduced->pixelHeight()), 332);
    // The picker serves only as the argument of the callback; nothing is presented.
    device::ImagePickerController picker(nullptr);
    editor->imagePickerDidFinishPicking(picker, big);
    // The picture is read only after the pending work has run, so the test does not rely on it
    // being ready when the callback returns.
    runUntilIdle();
    ASSERT_TRUE(editor->updatedImage());
    editor->nameField()->setText("Gym 2");
    body = editor->updatedProperties();
    EXPECT_EQ(body.get("name").stringValue(), "Gym 2");
    EXPECT_EQ(body.get("imageType").stringValue(), "image/png");
    // The body is taken back through base64 and PNG to pixels, so the size is checked on what is
    // really sent and not just on the result of the static function above.
    auto png = base::Crypto::base64Decode(body.get("image").stringValue());
    ASSERT_TRUE(png);
    auto decoded = gfx::Image::decode(*png);
    ASSERT_TRUE(decoded);
    EXPECT_LE(std::max(decoded->pixelWidth(), decoded->pixelHeight()), 332);

    fake->clearJournal();
    fake->enqueue(FakeTransport::answer(200, "ok"));
    editor->save();
    runUntilIdle();
    EXPECT_EQ(paths(), std::vector<std::string>{"updatepinmark/session-1234/9"});
    EXPECT_EQ(fake->journal()[0].request.method, "POST");
}

// While the country picker is up the form ends above it, so nothing of the form (its save button at the end)
// stays hidden under the picker; with the picker down the form reaches the bottom again.
TEST_F(PinmarkScreensTest, TheFormEndsAboveTheCountryPicker) {
    auto vehicle = std::make_shared<PinmarksCreateVehicleViewController>();
    show(vehicle);
    // The frame is read anew on each call, because the layout moves the bottom edge between the
    // checks. Coordinates grow downwards, so a smaller value lies higher on the screen.
    auto bottomOfForm = [&] { return vehicle->scrollView()->frame().maxY(); };
    double screenBottom = vehicle->view()->bounds().height();
    EXPECT_LE(bottomOfForm(), screenBottom);  // above the keyboard of the name field
    vehicle->nameField()->setText("Camper");
    vehicle->updatedName();  // goes on to the country picker
    settle();
    // 250 is the constraint's value with the picker hidden, so anything above it means the picker
    // is up. The positions below would say nothing otherwise, hence the assert.
    ASSERT_GT(vehicle->countryPickerConstraint(), 250);
    double pickerTop = vehicle->countryPickerBox()->frame().minY();
    ASSERT_LT(pickerTop, screenBottom);
    EXPECT_LE(bottomOfForm(), pickerTop);
    // The form is scrolled to its end: the save button shows whole above the picker.
    auto& form = *vehicle->scrollView();
    // The button's frame is in the coordinates of the scrolled content. Taking off the scroll
    // offset and adding the top of the form gives its place on the screen: a button ending at 700
    // in a form at 60 scrolled by 300 ends at 460.
    double buttonBottom = vehicle->doneButton()->frame().maxY() - form.contentOffset().y + form.frame().y();
    EXPECT_LE(buttonBottom, pickerTop);
    vehicle->hideCountryPicker();
    settle();
    // Hiding the picker may hand the focus to the next field and bring up the keyboard, so the
    // expected edge takes the current bottom distance into account instead of assuming the full
    // height.
    EXPECT_DOUBLE_EQ(bottomOfForm(),
                     screenBottom - vehicle->scrollViewBottom());  // down to the keyboard, if any
}

TEST_F(PinmarkScreensTest, CountriesAreSortedByTheirNamesInTheLocale) {
    auto countries = Country::allCountries();
    ASSERT_GT(countries.size(), 200u);
    // Comparing neighbours is enough to show the whole list is sorted; a result of 0 is allowed
    // for names that compare equal.
    for (std::size_t i = 1; i < countries.size(); ++i) EXPECT_LE(countries[i - 1]->compare(*countries[i]), 0);
    EXPECT_EQ(Country("SE").name(), "Sweden");
    // The same code gives another name after the switch, so a name must not be kept from an
    // earlier locale. The fixture puts the locale back.
    base::Locale::setCurrent(base::Locale("sv_SE"));
    EXPECT_EQ(Country("SE").name(), "Sverige");
    // A code that is not two letters has no name at all, rather than an empty one or the code
    // itself.
    EXPECT_FALSE(Country("S1").name());
    EXPECT_FALSE(Country("").name());
    auto editor = std::make_shared<PinmarksCreateVehicleViewController>();
    show(editor);
    editor->loadCountries();
    auto first = editor->countries();
    editor->loadCountries();
    ASSERT_TRUE(first && editor->countries());
    // The elements are pointers, so equality means the same object. A list built again by the
    // second load would hold other objects and fail here.
    EXPECT_EQ(first->front(), editor->countries()->front());  // made once
}

// The phrases open as soon as a name is typed, before Return; the next field follows only at Return.
TEST_F(PinmarkScreensTest, TypingANameOpensThePhrasesAtOnce) {
    auto editor = std::make_shared<PinmarksCreateViewController>();
    show(editor);
    ASSERT_TRUE(editor->nameField()->isFirstResponder());
    EXPECT_FALSE(editor->addPhraseButton()->isUserInteractionEnabled());
    // The text goes in through the focused field like real typing, which is why the field must be
    // first responder before this.
    EXPECT_TRUE(views::TestDriver::typeText("Gym"));
    EXPECT_EQ(editor->nameView()->text(), "Gym");
    EXPECT_TRUE(editor->addPhraseButton()->isUserInteractionEnabled());
    EXPECT_EQ(editor->addPhraseButton()->alpha(), 1);
    EXPECT_TRUE(editor->nameField()->isFirstResponder());  // still typing
    editor->nameField()->setText("");
    // The text was emptied from code, so the editing event is sent by hand. The phrases have to
    // close again, as they depend on the name being there now and not on its having been typed
    // once.
    editor->nameField()->sendActionsForControlEvents(views::ControlEvent::EditingChanged);
    EXPECT_FALSE(editor->addPhraseButton()->isUserInteractionEnabled());
}

TEST_F(PinmarkScreensTest, TheNameTappedWhileTheCountryPickerIsUpKeepsTheFocus) {
    auto vehicle = std::make_shared<PinmarksCreateVehicleViewController>();
    show(vehicle);
    views::TestDriver driver(window);
    // Taps the middle of the field, converted to window coordinates, so the touch goes through
    // real hit testing and focus changes rather than through a direct call.
    auto tap = [&](const views::View& field) {
        driver.tap(
            field.convertPointTo({field.bounds().width() / 2, field.bounds().height() / 2}, window.get()));
    };
    tap(*vehicle->nameField());
    views::TestDriver::typeText("Camper");
    views::TestDriver::pressReturn();
    settle();
    ASSERT_GT(vehicle->countryPickerConstraint(), 250);  // on to the country
    // Back to the name to change it: the picker goes and the name stays in editing.
    tap(*vehicle->nameField());
    settle();
    // Hiding the picker normally hands the focus to the registration number. When a tap on the
    // name is what hides it, that step must not run, or the focus would jump away from the field
    // just tapped.
    EXPECT_EQ(vehicle->countryPickerConstraint(), 250);
    EXPECT_TRUE(vehicle->nameField()->isFirstResponder());
    EXPECT_FALSE(vehicle->registrationNumberField()->isFirstResponder());
    // Put away by its own button, the picker hands on to the number.
    vehicle->nameField()->resignFirstResponder();
    settle();
    // Giving up the name field while a name is there brings the picker up again, which sets the
    // stage for the second way of closing it.
    ASSERT_GT(vehicle->countryPickerConstraint(), 250);
    vehicle->hideCountryPicker();
    settle();
    EXPECT_TRUE(vehicle->registrationNumberField()->isFirstResponder());
}

}  // namespace
}  // namespace murvel
