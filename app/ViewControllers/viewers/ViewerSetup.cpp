/*
 * Fills the "Main" storyboard with factories for the mail, HTML, contact and music viewers, each
 * filed under the identifier its own class declares, so a scene lookup and its class share one
 * constant.
 */
#include "ViewControllers/viewers/ViewerSetup.h"

#include "ViewControllers/viewers/ContactDentViewController.h"
#include "ViewControllers/viewers/MailDentViewController.h"
#include "ViewControllers/viewers/MusicDentViewController.h"
#include "views/Storyboard.h"

namespace murvel {

void installViewers() {
    // The factories capture nothing and make a new controller at each call, so two scenes opened
    // from one identifier share no controller state.
    views::Storyboard::registerScene("Main", MailDentViewController::kStoryboardIdentifier,
                                     [] { return std::make_shared<MailDentViewController>(); });
    views::Storyboard::registerScene("Main", HtmlDentViewController::kStoryboardIdentifier,
                                     [] { return std::make_shared<HtmlDentViewController>(); });
    views::Storyboard::registerScene("Main", ContactDentViewController::kStoryboardIdentifier,
                                     [] { return std::make_shared<ContactDentViewController>(); });
    views::Storyboard::registerScene("Main", MusicDentViewController::kStoryboardIdentifier,
                                     [] { return std::make_shared<MusicDentViewController>(); });
}

}  // namespace murvel
