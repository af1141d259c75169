// Tagging: a record's detail, the editor of its tags and place, the editor that tags a selection, the
// pinmark list, detail, category choice and editors, the image picker over the sample photos and the country
// picker. The screens load from the stand-in backend's command table in-process.
#include <filesystem>

#include "InProcessBackend.h"
#include "LoginController.h"
#include "LookBook.h"
#include "Vello/BackendURL.h"
#include "Vello/JSONVelloRetrieverCache.h"
#include "ViewControllers/pinmarks/PinmarksCategoriesViewController.h"
#include "ViewControllers/pinmarks/PinmarksCreateResidenceViewController.h"
#include "ViewControllers/pinmarks/PinmarksCreateVehicleViewController.h"
#include "ViewControllers/pinmarks/PinmarksDetailViewController.h"
#include "ViewControllers/pinmarks/PinmarksListViewController.h"
#include "ViewControllers/tags/EditMultiTagsViewController.h"
#include "ViewControllers/tags/EditSearchTokensViewController.h"
#include "base/BuiltResources.h"
#include "base/Crypto.h"
#include "device/ImagePickerController.h"
#include "device/PhotoLibrary.h"
#include "model/Pinmark.h"
#include "ui/AlertController.h"
#include "ui/TokensView.h"
#include "views/TextField.h"

namespace page_Tagging {

using namespace murvel;

// Runs `build` with the application's requests answered by the sample archive.
void withBackend(lookbook::Stage& stage, const std::function<void(lookbook::InProcessBackend&)>& build) {
    // Held in a local, so that it lasts through the build and the teardown below.
    lookbook::AppFolder folder("tags");
    auto backend = std::make_shared<lookbook::InProcessBackend>();
    // Transport, address and session are process-wide and must be in place before `build` runs,
    // because screens send their requests as they load.
    net::Transport::setDefault(backend);
    BackendURL::load(std::string(lookbook::InProcessBackend::Origin) + "/Vello/");
    LoginController::controller().setSessionId(backend->session());
    TokensView::configureTokensViewClass();
    build(*backend);
    // Time for what `build` started to finish while the backend still answers; the lines below
    // take it away.
    stage.advance(1.5);
    // The cache is a singleton too: answers kept from this page would otherwise be there for the
    // next one.
    JSONVelloRetrieverCache::getSingletonInstance().clearCache();
    // From here the global state goes back to none: no transport, an empty address and a login
    // controller without this page's session.
    net::Transport::setDefault(nullptr);
    BackendURL::load("");
    LoginController::controller().reset();
}

// A photo of the sample archive that carries tags.
// The picture travels in the record, as the content store would hand it over.
DentPtr taggedPhoto(lookbook::Stage& stage) {
    // The first image is the fallback when no record meets the test below, which asks for two tags
    // or more, a title and stored content. A photo with one tag is passed over, for example.
    DentPtr found = stage.recordsOf("image").front();
    for (const auto& r : stage.recordsOf("image"))
        if (r->searchTokens().size() >= 2 && r->title() && stage.content(*r)) {
            found = r;
            break;
        }
    // A copy, because the picture is added to the values below and the archive's own record must
    // stay as it is for other pages.
    auto values = found->values().copy();
    // Without content the values go on unchanged, and the record simply carries no picture.
    if (auto bytes = stage.content(*found)) {
        values.set("imageType", "image/jpeg");
        // The bytes travel as Base64 text, since the values stand for a JSON record, which has no
        // binary type.
        values.set("image", base::Crypto::base64Encode(*bytes));
    }
    return std::make_shared<Dent>(values);
}

// Pictures are fetched and decoded on background threads: give them real time, then let the main queue run.
void settle(lookbook::Stage& stage) {
    // Thirty rounds of 50 ms are 1.5 s of real time, matched by 30 x 0.05 = 1.5 s on the stage.
    // Sleeping and advancing take turns because one answer can start further work: a record
    // arrives, its picture is requested, then decoded. A single long sleep would leave such
    // follow-up work no time.
    for (int i = 0; i < 30; ++i) {
        ::usleep(50'000);
        stage.advance(0.05);
    }
    // One more second, 2.5 s on the stage altogether, for layout and animations set off by the
    // last answers.
    stage.advance(1);
}

// Puts the screen up from the stage's root without animation and returns once its content has had
// time to load, so callers can scroll, type or select straight afterwards.
void present(lookbook::Stage& stage, const std::shared_ptr<views::ViewController>& screen) {
    stage.root->present(screen, false);
    settle(stage);
}

lookbook::Page detail("record-detail", "A record's detail: type, title, summary, picture, date and source",
                      [](lookbook::Stage& stage) {
                          withBackend(stage, [&](lookbook::InProcessBackend&) {
                              auto screen = std::make_shared<DentViewController>();
                              // The record is handed over before the screen goes up, so it is
                              // there when the view loads.
                              screen->setDent(taggedPhoto(stage));
                              present(stage, screen);
                          });
                      });

lookbook::Page tagEditor("tag-editor", "The editor of one record's tags and place, with the common tags",
                         [](lookbook::Stage& stage) {
                             withBackend(stage, [&](lookbook::InProcessBackend&) {
                                 auto screen = std::make_shared<EditSearchTokensViewController>();
                                 screen->setDent(taggedPhoto(stage));
                                 present(stage, screen);
                                 // Scrolled after present() has settled, when the content that
                                 // gives the scroll view its height has had time to arrive.
                                 screen->scrollView()->setContentOffset({0, 180});
                             });
                         });

lookbook::Page tagEditorTyping("tag-editor-suggestions",
                               "The tag editor while a tag is typed: the backend's suggestions",
                               [](lookbook::Stage& stage) {
                                   withBackend(stage, [&](lookbook::InProcessBackend&) {
                                       auto screen = std::make_shared<EditSearchTokensViewController>();
                                       screen->setDent(taggedPhoto(stage));
                                       present(stage, screen);
                                       screen->scrollView()->setContentOffset({0, 260});
                                       auto field = screen->tokenField();
                                       // The field takes the focus before the text goes in, in the
                                       // order a person would tap and type.
                                       field->becomeFirstResponder();
                                       // insertText acts as typing, so the field itself asks the
                                       // backend for suggestions. The search page of the shell
                                       // differs: it sets the text and hands the suggestions over
                                       // directly.
                                       field->textField()->insertText("rec");
                                       // The suggestions come as an answer to a request, so they
                                       // need stage time before the keyboard is laid over the
                                       // window.
                                       stage.advance(1.5);
                                       // Added to the window last, so the plate lies above the
                                       // editor as a system keyboard would, at the height the text
                                       // field itself reports.
                                       stage.window->addSubview(
                                           lookbook::keyboardPlate(field->textField()->keyboardHeight));
                                   });
                               });

lookbook::Page multiEditor("multi-tag-editor", "The editor that tags every record of a selection",
                           [](lookbook::Stage& stage) {
                               withBackend(stage, [&](lookbook::InProcessBackend&) {
                                   auto screen = std::make_shared<EditMultiTagsViewController>();
                                   // Four records make the selection, set before the editor is
                                   // presented so that it opens on them.
                                   screen->setSelection(stage.variedRecords(4));
                                   present(stage, screen);
                               });
                           });

lookbook::Page pinmarkList("pinmark-list", "The pinmark list with pictures, tagged items and sources",
                           [](lookbook::Stage& stage) {
                               withBackend(stage, [&](lookbook::InProcessBackend&) {
                                   auto list = std::make_shared<PinmarksListViewController>();
                                   present(stage, list);
                                   // The rows are made as the table lays out: before the picture, so that
                                   // their answers arrive.
                                   stage.window->layoutIfNeeded();
                                   // The window's pass comes first because it settles the list's
                                   // size; the list's own pass then makes the rows that fit it.
                                   list->pinmarksView()->layoutIfNeeded();
                                   settle(stage);
                               });
                           });

// "Home" gives the residence with id 2; whatever other name is passed gives the vehicle with id 1.
// Both carry just an id, a name and a stream type, so further details on a page have to come from
// the backend.
PinmarkPtr samplePinmark(const std::string& name) {
    auto request = base::Json::parse(R"({"id": 1, "name": "Volvo", "streamType": "vehicle"})");
    auto p = Pinmark::withDictionary(*request->getDictionary());
    if (name == "Home") {
        auto home = base::Json::parse(R"({"id": 2, "name": "Home", "streamType": "residence"})");
        p = Pinmark::withDictionary(*home->getDictionary());
    }
    return p;
}

lookbook::Page pinmarkDetail("pinmark-detail",
                             "A vehicle pinmark: picture, country and number, phrases and sources",
                             [](lookbook::Stage& stage) {
                                 withBackend(stage, [&](lookbook::InProcessBackend&) {
                                     auto screen = std::make_shared<PinmarksDetailViewController>();
                                     // The detail starts from the three-field sample; present()
                                     // then gives it time to load the rest.
                                     screen->showPinmark(samplePinmark("Volvo"));
                                     present(stage, screen);
                                 });
                             });

lookbook::Page pinmarkCategories("pinmark-categories", "The choice of a new pinmark's kind",
                                 [](lookbook::Stage& stage) {
                                     withBackend(stage, [&](lookbook::InProcessBackend&) {
                                         present(stage, std::make_shared<PinmarksCategoriesViewController>());
                                     });
                                 });

lookbook::Page pinmarkEditor("pinmark-editor", "The residence editor of the sample home",
                             [](lookbook::Stage& stage) {
                                 withBackend(stage, [&](lookbook::InProcessBackend&) {
                                     auto detail = std::make_shared<PinmarksDetailViewController>();
                                     detail->showPinmark(samplePinmark("Home"));
                                     present(stage, detail);
                                     auto editor = std::make_shared<PinmarksCreateResidenceViewController>();
                                     // Taken from the detail after it has settled, not from
                                     // samplePinmark again, so that whatever the detail holds by
                                     // now reaches the editor.
                                     editor->setPinmark(detail->pinmark());
                                     // The stage's root is already presenting the detail, so the
                                     // editor goes up from the detail instead.
                                     detail->present(editor, false);
                                     stage.advance(1.5);
                                 });
                             });

lookbook::Page pinmarkNew("pinmark-editor-new",
                          "A new vehicle pinmark: the name typed, the country picker up",
                          [](lookbook::Stage& stage) {
                              withBackend(stage, [&](lookbook::InProcessBackend&) {
                                  auto editor = std::make_shared<PinmarksCreateVehicleViewController>();
                                  present(stage, editor);
                                  editor->nameField()->insertText("Camper");
                                  // Gives up the focus after typing, so that the keyboard does not
                                  // compete with the country picker for the bottom of the screen.
                                  editor->nameField()->resignFirstResponder();
                                  stage.advance(1);
                                  // The countries may not be there yet; the picker then stays on
                                  // the row it has and the page is still drawn.
                                  if (editor->countries()) {
                                      for (std::size_t i = 0; i < editor->countries()->size(); ++i)
                                          if ((*editor->countries())[i]->countryCode() == "NO") {
                                              // Both calls are needed: selectRow turns the wheel
                                              // to the row of "NO", and selectedCountry tells the
                                              // editor of the choice, as a person's pick would.
                                              // The row is the index in the country list, in the
                                              // wheel's component 0.
                                              editor->countryPickerView()->selectRow(static_cast<int>(i), 0);
                                              editor->selectedCountry((*editor->countries())[i]);
                                          }
                                  }
                                  stage.advance(1);
                              });
                          });

// The image picker over the sample photos, its square crop on, presented on the stage.
std::shared_ptr<device::ImagePickerController> presentSamplePhotosPicker(lookbook::Stage& stage) {
    // The photos come from a folder of the built resources, so the picture does not depend on the
    // machine's own photo library.
    auto picker = std::make_shared<device::ImagePickerController>(
        std::make_shared<device::FolderPhotoLibrary>(base::builtResourcesDirectory() / "samples" / "photos"));
    // Set before the picker is presented; the crop page relies on it, as choosing a photo then
    // leads to the crop rather than ending the pick.
    picker->allowsEditing = true;
    present(stage, picker);
    return picker;
}

// The picker pages do without withBackend, because their photos are read from a folder and not
// requested.
lookbook::Page imagePicker("image-picker", "The image picker over the sample photos",
                           [](lookbook::Stage& stage) { presentSamplePhotosPicker(stage); });

lookbook::Page imagePickerCrop("image-picker-crop", "The image picker's square crop of a chosen photo",
                               [](lookbook::Stage& stage) {
                                   // Index 0 is the first sample photo. It can be chosen at once,
                                   // since the helper returns after the picker has settled.
                                   presentSamplePhotosPicker(stage)->selectAssetAtIndex(0);
                                   stage.advance(0.5);
                               });

}  // namespace page_Tagging
