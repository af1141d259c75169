#include "shell/FrontPlaceholderViewController.h"

#include "shell/AnimatedBurgerButton.h"
#include "shell/JaxoNavigationBar.h"
#include "shell/MasterBurgerBadge.h"
#include "model/HTMLColor.h"
#include "views/Label.h"
#include "views/Screen.h"

namespace murvel {

void FrontPlaceholderViewController::loadView() {
    gfx::Rect bounds = views::Screen::main().bounds();
    auto root = views::View::create(bounds);
    root->setBackgroundColor(*HTMLColor::colorWithHTMLColor("f4f3f7"));
    double top = 20;  // the status bar
    auto header = views::View::create({0, 0, bounds.width(), top + JaxoNavigationBar::Height});
    header->setBackgroundColor(*HTMLColor::colorWithHTMLColor("36314c"));
    header->setAutoresizingMask(views::Autoresizing::FlexibleWidth);
    root->addSubview(header);
    auto bar = std::make_shared<JaxoNavigationBar>();
    bar->setFrame({0, top, bounds.width(), JaxoNavigationBar::Height});
    bar->setAutoresizingMask(views::Autoresizing::FlexibleWidth);
    bar->setTitle("MURVEL");
    header->addSubview(bar);
    burger_ = AnimatedBurgerButton::create({4, top + 3, 44, 44});
    header->addSubview(burger_);
    header->addSubview(MasterBurgerBadge::create({30, top + 6, 22, 16}));

    auto note = std::make_shared<views::Label>();
    note->setText("Your archive appears here.");
    note->setFont(gfx::Font("ProximaNova-Regular", 16));
    note->setTextColor(*HTMLColor::colorWithHTMLColor("36314c"));
    note->setTextAlignment(gfx::TextAlignment::center);
    note->setFrame({20, bounds.height() / 2 - 12, bounds.width() - 40, 24});
    note->setAutoresizingMask(views::Autoresizing::FlexibleWidth);
    root->addSubview(note);
    setView(root);
}

}  // namespace murvel
