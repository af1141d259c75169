// The record viewers with records of the sample archive: a mail, a note and a contact.
#include "LookBook.h"
#include "ViewControllers/viewers/ContactDentViewController.h"
#include "ViewControllers/viewers/DentViewerBaseViewController.h"
#include "ViewControllers/viewers/MailDentViewController.h"

namespace page_Viewers {

// The first record of the category that has content.
murvel::DentPtr withContent(const lookbook::Stage& stage, const std::string& category) {
    for (const auto& record : stage.recordsOf(category))
        if (stage.content(*record)) return record;
    return nullptr;
}

template <class Viewer>
std::shared_ptr<Viewer> present(lookbook::Stage& stage, murvel::DentPtr record) {
    auto viewer = std::make_shared<Viewer>();
    viewer->dent = std::move(record);
    stage.root->present(viewer, false);
    stage.runUntilIdle();
    viewer->view()->layoutIfNeeded();
    return viewer;
}

// A web viewer showing the content of the first record of the category, loaded by `load`.
template <class Viewer, class Load>
void showContent(lookbook::Stage& stage, const std::string& category, Load load) {
    auto record = withContent(stage, category);
    if (!record) return;
    auto viewer = present<Viewer>(stage, record);
    load(*viewer, base::Data(*stage.content(*record)));
    stage.advance(0.5);
}

lookbook::Page mail("viewer-mail", "The mail viewer: header table above the message",
                    [](lookbook::Stage& stage) {
                        showContent<murvel::MailDentViewController>(
                            stage, "mail", [](auto& viewer, const base::Data& bytes) {
                                viewer.extractMailBodyToView(bytes);
                            });
                    });

lookbook::Page note("viewer-note", "The note viewer", [](lookbook::Stage& stage) {
    showContent<murvel::HtmlDentViewController>(
        stage, "note", [](auto& viewer, const base::Data& bytes) { viewer.extractHtmlBodyToView(bytes); });
});

lookbook::Page contact("viewer-contact", "The contact viewer: picture, name, phone, e-mail and address",
                       [](lookbook::Stage& stage) {
                           // The record as the backend answers it: its readable lines travel inline.
                           auto records = stage.recordsOf("contact");
                           if (records.empty()) return;
                           present<murvel::ContactDentViewController>(stage, records.front());
                           stage.advance(0.5);
                       });

}  // namespace page_Viewers
