/*
 * Builds the picker's views, fills the grid with thumbnails and carries one chosen picture to the
 * delegate. The asset list is read once in the constructor, and its indices tie the cells, their
 * tap handlers and selectAssetAtIndex together. A tap decodes the full picture, which then either
 * goes straight to finish or waits in cropImage_ until confirmCrop cuts out its middle square.
 * finish and cancel share finished_, so one picker reports at most one outcome.
 */
#include "device/ImagePickerController.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "base/DispatchQueue.h"
#include "base/Log.h"
#include "views/Button.h"
#include "views/ImageView.h"
#include "views/Label.h"
#include "views/ScrollView.h"

namespace device {

namespace {

// Counts 20 units of top inset, which the layout takes off before adding the real one: an inset of
// 47 gives a bar 47 + 64 - 20 = 91 high.
constexpr double kBarHeight = 64;
constexpr int kThumbnailPixels = 300;

std::mutex gLibraryMutex;
std::function<std::shared_ptr<PhotoLibrary>()>& libraryFactory() {
    static std::function<std::shared_ptr<PhotoLibrary>()> factory;
    return factory;
}

gfx::Color barColor() {
    return {0x36 / 255.0, 0x31 / 255.0, 0x4c / 255.0, 1};
}

std::shared_ptr<views::Button> barButton(const std::string& title) {
    auto button = views::Button::create();
    button->setTitle(title, views::ControlState::Normal);
    button->setTitleColor(gfx::Color::white(), views::ControlState::Normal);
    button->titleLabel()->setFont(gfx::Font("ProximaNova-Regular", 17));
    return button;
}

}  // namespace

ImagePickerController::ImagePickerController(std::shared_ptr<PhotoLibrary> library)
    : library_(std::move(library)) {
    if (library_) assets_ = library_->assets(false);
}

ImagePickerController::~ImagePickerController() = default;

void ImagePickerController::setDefaultLibrary(std::function<std::shared_ptr<PhotoLibrary>()> factory) {
    std::lock_guard lock(gLibraryMutex);
    libraryFactory() = std::move(factory);
}

std::shared_ptr<ImagePickerController> ImagePickerController::create() {
    std::shared_ptr<PhotoLibrary> library;
    {
        std::lock_guard lock(gLibraryMutex);
        // The factory runs with the lock held and the mutex is not recursive, so a factory must
        // not call create or setDefaultLibrary itself.
        if (libraryFactory()) library = libraryFactory()();
    }
    return std::make_shared<ImagePickerController>(std::move(library));
}

std::shared_ptr<gfx::Image> ImagePickerController::squareCrop(const gfx::Image& image) {
    auto upright = image.normalized();
    if (!upright) return nullptr;
    int w = upright->pixelWidth(), h = upright->pixelHeight();
    int side = std::min(w, h);
    if (side <= 0) return nullptr;
    auto square = gfx::Image::create(side, side, upright->scale());
    if (!square) return nullptr;
    cairo_t* cr = cairo_create(square->surface());
    // The negative offset moves the picture so that its middle lands on the square. A 400 by 300
    // picture has side 300 and offsets -50 and 0, so columns 50 to 349 are kept. The null checks
    // above mean the caller must expect no picture back.
    cairo_set_source_surface(cr, upright->surface(), -(w - side) / 2.0, -(h - side) / 2.0);
    cairo_paint(cr);
    cairo_destroy(cr);
    // Finishes pending drawing, so that code reading the surface's pixels directly sees the
    // result.
    cairo_surface_flush(square->surface());
    return square;
}

void ImagePickerController::loadView() {
    auto root = views::View::create({0, 0, 390, 844});
    root->setBackgroundColor(gfx::Color::white());
    bar_ = views::View::create();
    bar_->setBackgroundColor(barColor());
    title_ = std::make_shared<views::Label>();
    title_->setText("Photos");
    title_->setFont(gfx::Font("ProximaNova-Bold", 18));
    title_->setTextColor(gfx::Color::white());
    title_->setTextAlignment(gfx::TextAlignment::center);
    bar_->addSubview(title_);
    cancelButton_ = barButton("Cancel");
    // The handlers hold a plain this because the controller owns the buttons: an owning pointer
    // here would form a cycle and keep the picker alive for good.
    cancelButton_->addTarget([this](views::Control&) { cancel(); }, views::ControlEvent::TouchUpInside);
    bar_->addSubview(cancelButton_);
    grid_ = views::ScrollView::create();
    grid_->alwaysBounceVertical = true;
    root->addSubview(grid_);
    root->addSubview(bar_);

    cropView_ = views::View::create();
    cropView_->setBackgroundColor(gfx::Color::black());
    cropView_->setHidden(true);
    cropImageView_ = std::make_shared<views::ImageView>(std::shared_ptr<gfx::Image>());
    cropImageView_->setContentMode(views::ContentMode::ScaleAspectFit);
    cropView_->addSubview(cropImageView_);
    cropFrame_ = views::View::create();
    cropFrame_->layer()->setBorderColor(gfx::Color::white());
    cropFrame_->layer()->setBorderWidth(1.5);
    cropFrame_->setUserInteractionEnabled(false);
    cropView_->addSubview(cropFrame_);
    backButton_ = barButton("Back");
    backButton_->addTarget([this](views::Control&) { backToGrid(); }, views::ControlEvent::TouchUpInside);
    cropView_->addSubview(backButton_);
    chooseButton_ = barButton("Choose");
    chooseButton_->titleLabel()->setFont(gfx::Font("ProximaNova-Bold", 17));
    chooseButton_->addTarget([this](views::Control&) { confirmCrop(); }, views::ControlEvent::TouchUpInside);
    cropView_->addSubview(chooseButton_);
    // Added after the grid and the bar because it fills the same bounds and has to cover them
    // while a picture is cropped.
    root->addSubview(cropView_);
    setView(root);
}

void ImagePickerController::viewDidLoad() {
    buildGrid();
}

void ImagePickerController::buildGrid() {
    cells_.clear();
    for (std::size_t i = 0; i < assets_.size(); ++i) {
        auto cell = views::Button::create();
        cell->setBackgroundColor(gfx::Color::fromWhite(0.9));
        cell->setClipsToBounds(true);
        auto image = std::make_shared<views::ImageView>(std::shared_ptr<gfx::Image>());
        image->setContentMode(views::ContentMode::ScaleAspectFill);
        // The image fills the whole button, so it must not take touches, or the tap would miss the
        // button's handler.
        image->setUserInteractionEnabled(false);
        image->setAutoresizingMask(views::Autoresizing::FlexibleWidth | views::Autoresizing::FlexibleHeight);
        cell->addSubview(image);
        // The index stays valid for the picker's life, since assets_ is not changed after
        // construction.
        cell->addTarget([this, i](views::Control&) { selectAssetAtIndex(i); },
                        views::ControlEvent::TouchUpInside);
        grid_->addSubview(cell);
        // cells_ holds the image views, not the buttons; layoutGrid reaches each button through
        // superview().
        cells_.push_back(image);
        // The task owns the library and its asset and refers to the image view only weakly, never
        // to the picker. The picker can therefore go away during a load, and the late thumbnail is
        // dropped.
        std::weak_ptr<views::ImageView> weakImage = image;
        auto library = library_;
        auto asset = assets_[i];
        base::DispatchQueue::global()->async([library, asset, weakImage] {
            // library is not null here: assets_ is filled only from a library, so without one the
            // loop does not run. A failed read or decode leaves the cell's grey background
            // showing.
            auto data = library->requestImageData(asset, nullptr);
            if (!data) return;
            auto thumbnail = gfx::Image::thumbnailFromData(
                std::span<const std::uint8_t>(data->data.bytes(), data->data.size()), kThumbnailPixels);
            if (!thumbnail) return;
            // The weak pointer is locked only inside the main queue's task, so the background
            // thread never holds the last reference to a view.
            base::DispatchQueue::main()->async([weakImage, thumbnail] {
                if (auto view = weakImage.lock()) view->setImage(thumbnail);
            });
        });
    }
    if (assets_.empty()) {
        auto empty = std::make_shared<views::Label>(gfx::Rect{20, 40, 350, 60});
        empty->setText("No photos in the photo library.");
        empty->setTextColor(gfx::Color::fromWhite(0.45));
        empty->setFont(gfx::Font("ProximaNova-Regular", 16));
        empty->setTextAlignment(gfx::TextAlignment::center);
        empty->setAutoresizingMask(views::Autoresizing::FlexibleWidth);
        grid_->addSubview(empty);
    }
}

void ImagePickerController::viewDidLayoutSubviews() {
    auto bounds = view()->bounds();
    double top = std::max(20.0, view()->safeAreaInsets().top);
    bar_->setFrame({0, 0, bounds.width(), top + kBarHeight - 20});
    title_->setFrame({80, top, bounds.width() - 160, kBarHeight - 20});
    cancelButton_->setFrame({bounds.width() - 90, top, 80, kBarHeight - 20});
    // The order matters: the grid starts at the bar's bottom edge, so the bar is placed first, and
    // layoutGrid takes its width from the frame set here.
    grid_->setFrame({0, bar_->frame().maxY(), bounds.width(), bounds.height() - bar_->frame().maxY()});
    layoutGrid();
    cropView_->setFrame(bounds);
    double side = bounds.width();
    double middle = bounds.height() / 2;
    cropImageView_->setFrame({0, top + 44, bounds.width(), bounds.height() - top - 44 - 90});
    cropFrame_->setFrame({0, middle - side / 2 - 23, side, side});
    if (cropImage_) {
        // The frame covers the part of the fitted picture that will be handed over.
        gfx::Size size = cropImage_->size();
        gfx::Rect area = cropImageView_->frame();
        // Repeats the aspect fit of the image view to find the picture's size on screen; the lower
        // bound of 1 avoids dividing by zero. In a 390 by 690 area, a 3000 by 2000 picture gets
        // scale min(0.13, 0.345) = 0.13, so the frame's side is 2000 * 0.13 = 260. Its centring
        // has to agree with squareCrop, or the frame would outline something other than the
        // result.
        double scale =
            std::min(area.width() / std::max(1.0, size.width), area.height() / std::max(1.0, size.height));
        double s = std::min(size.width, size.height) * scale;
        cropFrame_->setFrame({area.midX() - s / 2, area.midY() - s / 2, s, s});
    }
    backButton_->setFrame({10, bounds.height() - 80, 100, 44});
    chooseButton_->setFrame({bounds.width() - 110, bounds.height() - 80, 100, 44});
}

void ImagePickerController::layoutGrid() {
    double width = grid_->bounds().width();
    // Rounded down so that a row never exceeds the width. At 390 wide, (390 - 2 * 3) / 4 gives 96
    // and a step of 98, so cell 5 is in column 1 of row 1, at (98, 98).
    double side = std::floor((width - GridSpacing * (Columns - 1)) / Columns);
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        auto cell = cells_[i]->superview();
        if (!cell) continue;
        double x = static_cast<double>(i % Columns) * (side + GridSpacing);
        double y = static_cast<double>(i / Columns) * (side + GridSpacing);
        cell->setFrame({x, y, side, side});
        cells_[i]->setFrame(cell->bounds());
    }
    // Rounds up to count a partly filled last row: 9 cells give (9 + 3) / 4 = 3 rows.
    std::size_t rows = (cells_.size() + Columns - 1) / Columns;
    grid_->setContentSize({width, static_cast<double>(rows) * (side + GridSpacing)});
}

bool ImagePickerController::selectAssetAtIndex(std::size_t index) {
    if (finished_ || index >= assets_.size() || !library_) return false;
    std::string error;
    // Unlike the thumbnails, the full picture is read and decoded on the calling thread, because
    // the return value depends on the outcome.
    auto data = library_->requestImageData(assets_[index], &error);
    auto image = data ? gfx::Image::decode(data->data) : nullptr;
    if (!image) {
        base::Log::info("[ImagePickerController] the picture %zu cannot be read: %s", index, error.c_str());
        return false;
    }
    if (!allowsEditing) {
        finish(image->normalized());
        return true;
    }
    cropImage_ = image->normalized();
    // Before the view is loaded the crop views do not exist; the crop step is then cropImage_
    // alone, which is all confirmCrop needs.
    if (isViewLoaded()) {
        cropImageView_->setImage(cropImage_);
        cropView_->setHidden(false);
        view()->setNeedsLayout();
        // Forces the layout now, after cropImage_ is set, so that the crop frame already fits the
        // new picture when it appears.
        view()->layoutIfNeeded();
    }
    return true;
}

void ImagePickerController::confirmCrop() {
    if (!cropImage_ || finished_) return;
    // If no square can be made, finish ignores the null and the crop step stays open.
    finish(squareCrop(*cropImage_));
}

void ImagePickerController::backToGrid() {
    cropImage_.reset();
    if (isViewLoaded()) {
        cropImageView_->setImage(nullptr);
        cropView_->setHidden(true);
    }
}

void ImagePickerController::cancel() {
    if (finished_) return;
    // Set before the delegate is called, so that a nested cancel or confirmCrop from the delegate
    // does nothing. The flag is never reset: a picker serves one pick.
    finished_ = true;
    auto d = delegate.lock();
    if (d)
        d->imagePickerDidCancel(*this);
    else
        dismiss(true);
}

void ImagePickerController::finish(std::shared_ptr<gfx::Image> image) {
    // A null picture leaves finished_ unset, so the user can still choose another or cancel.
    if (finished_ || !image) return;
    finished_ = true;
    auto d = delegate.lock();
    if (d)
        d->imagePickerDidFinishPicking(*this, std::move(image));
    else
        dismiss(true);
}

}  // namespace device
