// The image picker: the device's photo library as a grid of square thumbnails to choose from. With editing
// allowed, a chosen picture shows first in a crop step whose square frame takes the middle of the picture;
// "Choose" hands the square to the delegate, "Back" returns to the grid. "Cancel" tells the delegate that
// nothing was picked. The delegate dismisses the picker.
//
// Thumbnails are decoded on a background queue and set on the main queue; everything else runs on the main
// thread. Tests drive it through selectAssetAtIndex, confirmCrop and cancel, as a tap on the grid, on
// "Choose" and on "Cancel" does.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "device/PhotoLibrary.h"
#include "gfx/Image.h"
#include "views/ViewController.h"

namespace views {
class Button;
class ImageView;
class Label;
class ScrollView;
}  // namespace views

namespace device {

class ImagePickerController;

class ImagePickerControllerDelegate {
public:
    virtual ~ImagePickerControllerDelegate() = default;
    // The picked picture: the square crop when editing is allowed, else the whole picture.
    virtual void imagePickerDidFinishPicking(ImagePickerController& picker,
                                             std::shared_ptr<gfx::Image> image) = 0;
    virtual void imagePickerDidCancel(ImagePickerController& picker) = 0;
};

class ImagePickerController : public views::ViewController {
public:
    static constexpr double GridSpacing = 2;
    static constexpr int Columns = 4;

    explicit ImagePickerController(std::shared_ptr<PhotoLibrary> library);
    ~ImagePickerController() override;

    // The library pickers use when made without one (the photos folder of the settings); none: an empty grid.
    static void setDefaultLibrary(std::function<std::shared_ptr<PhotoLibrary>()> factory);
    static std::shared_ptr<ImagePickerController> create();

    bool allowsEditing = false;
    std::weak_ptr<ImagePickerControllerDelegate> delegate;

    // The pictures of the grid, newest first.
    const std::vector<PhotoAsset>& assets() const { return assets_; }
    // Taps the grid's i-th picture: with editing, the crop step shows it; without, it is picked at once.
    // False when there is no such picture or it cannot be read.
    bool selectAssetAtIndex(std::size_t index);
    // The picture of the crop step, and the square it will hand over (in the picture's pixels).
    const std::shared_ptr<gfx::Image>& cropImage() const { return cropImage_; }
    bool isCropping() const { return cropImage_ != nullptr; }
    void confirmCrop();
    void backToGrid();
    void cancel();

    // The middle square of an upright picture (the whole picture when it is square).
    static std::shared_ptr<gfx::Image> squareCrop(const gfx::Image& image);

    void loadView() override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

private:
    void buildGrid();
    void layoutGrid();
    void finish(std::shared_ptr<gfx::Image> image);

    std::shared_ptr<PhotoLibrary> library_;
    std::vector<PhotoAsset> assets_;
    std::shared_ptr<views::View> bar_;
    std::shared_ptr<views::Label> title_;
    std::shared_ptr<views::Button> cancelButton_;
    std::shared_ptr<views::ScrollView> grid_;
    std::vector<std::shared_ptr<views::ImageView>> cells_;
    std::shared_ptr<views::View> cropView_;
    std::shared_ptr<views::ImageView> cropImageView_;
    std::shared_ptr<views::View> cropFrame_;
    std::shared_ptr<views::Button> chooseButton_;
    std::shared_ptr<views::Button> backButton_;
    std::shared_ptr<gfx::Image> cropImage_;
    bool finished_ = false;
};

}  // namespace device
