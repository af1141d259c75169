#include "ViewControllers/viewers/MurvelQLPreviewController.h"

#include "base/SharedSelf.h"
#include "gfx/Font.h"
#include "ui/Theme.h"
#include "views/Button.h"
#include "views/Label.h"

namespace murvel {

void MurvelQLPreviewController::viewDidLoad() {
    device::PreviewController::viewDidLoad();
    auto done = views::Button::create();
    done->setTitle("Done", views::ControlState::Normal);
    done->setTitleColor(gfx::Color::white(), views::ControlState::Normal);
    done->titleLabel()->setFont(Theme::barButton());
    auto weak = base::weakSelf(this);
    done->addTarget(
        [weak](views::Control&) {
            if (auto self = weak.lock()) self->doneButtonPressed();
        },
        views::ControlEvent::TouchUpInside);
    doneButton_ = done;
    navigationItem().setLeftBarButtonItems({std::make_shared<views::BarButtonItem>(done)});
    view()->setNeedsLayout();
}

void MurvelQLPreviewController::doneButtonPressed() {
    auto finished = onDismissed;
    onDismissed = nullptr;
    dismiss(true, [finished] {
        if (finished) finished();
    });
}

}  // namespace murvel
