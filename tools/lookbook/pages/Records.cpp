// The sample archive's records by category, with the pictures the record screens take from them: the record
// icon, the document icon of its content type and the category's title icon.
#include <set>

#include "LookBook.h"
#include "model/HTMLColor.h"
#include "views/ImageView.h"
#include "views/Label.h"

namespace page_Records {

// Callers pass a record's icons straight in: a missing one is skipped here and leaves its spot in
// the row empty. Icons of other proportions are fitted into the frame without distortion.
void addImage(const std::shared_ptr<views::View>& parent, std::shared_ptr<gfx::Image> image,
              gfx::Rect frame) {
    if (!image) return;
    auto view = std::make_shared<views::ImageView>(std::move(image));
    view->setContentMode(views::ContentMode::ScaleAspectFit);
    view->setFrame(frame);
    parent->addSubview(view);
}

lookbook::Page records("records", "One record of each kind from the sample archive, with its pictures",
                       [](lookbook::Stage& stage) {
                           auto screen = stage.root->view();
                           screen->setBackgroundColor(gfx::Color::fromWhite(0.95));
                           std::set<std::string> seen;
                           double y = 50;
                           for (const auto& record : stage.records) {
                               // The insertion comes first and reports whether the kind is new, so
                               // later records of a known kind are dropped and the first one
                               // stands for it. Rows start at 50 and step by 62: the twelfth
                               // starts at 50 + 11 * 62 = 732, the next would start at 794, past
                               // the limit of 790, so there are at most twelve.
                               if (!seen.insert(record->extendedCategory()).second || y > 790) continue;
                               auto row = views::View::create({0, y, 390, 60});
                               row->setBackgroundColor(gfx::Color::white());
                               screen->addSubview(row);
                               addImage(row, record->dentIcon(), {14, 20, 20, 20});
                               auto title = std::make_shared<views::Label>(gfx::Rect{46, 8, 250, 22});
                               title->setFont(gfx::Font("ProximaNova-Semibold", 15));
                               // A record without a title shows the name of its kind instead, so
                               // the line is filled either way.
                               title->setText(record->title().value_or(record->kindString()));
                               row->addSubview(title);
                               auto kind = std::make_shared<views::Label>(gfx::Rect{46, 32, 250, 18});
                               kind->setFont(gfx::Font("ProximaNova-Regular", 12));
                               kind->setTextColor(record->defaultColor());
                               kind->setText(record->extendedCategory() + "  " +
                                             record->contentType().value_or(""));
                               row->addSubview(kind);
                               addImage(row, record->titleIcon(), {306, 22, 16, 16});
                               // Tests the plain category, whereas rows are told apart by the
                               // extended one. Several rows may thus share the category "document"
                               // and each get the icon.
                               if (record->category() == "document" || record->category() == "note")
                                   addImage(row, record->documentIcon(), {336, 14, 32, 32});
                               // Reached just for records that were drawn; skipped ones leave no
                               // gap. Rows are 60 high, so 2 remain between them.
                               y += 62;
                           }
                       });

}  // namespace page_Records
