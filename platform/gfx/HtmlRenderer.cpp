// The HTML renderer: a document loaded within its bounds, laid out, drawn and pictured, its links and title,
// the pictures it may load ("data:" and the owner's "cid:" only), and what litehtml asks of the page (its
// user-agent sheet, viewport, media and language; outside style sheets refused).
#include "gfx/HtmlRenderer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "base/Crypto.h"
#include "gfx/Context.h"
#include "gfx/HtmlContainer.h"
#include "gfx/HtmlRendererShared.h"

namespace gfx {

using html::hasPrefixIgnoringCase;
using html::userAgentSelection;
using html::userAgentStyleSheetFor;

namespace {

// The bytes of a "data:" URL, or nothing when it is not one or does not decode.
std::optional<base::Data> decodeDataURL(std::string_view url) {
    if (url.size() < 5 || !std::equal(url.begin(), url.begin() + 5, "data:", [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == b;
        }))
        return std::nullopt;
    auto comma = url.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    std::string meta(url.substr(5, comma - 5));
    std::transform(meta.begin(), meta.end(), meta.begin(), [](unsigned char c) { return std::tolower(c); });
    std::string_view payload = url.substr(comma + 1);
    if (meta.size() >= 7 && meta.compare(meta.size() - 7, 7, ";base64") == 0)
        return base::Crypto::base64DecodeLenient(payload, true);
    std::string bytes;
    for (std::size_t i = 0; i < payload.size(); ++i) {
        if (payload[i] == '%' && i + 2 < payload.size() &&
            std::isxdigit(static_cast<unsigned char>(payload[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(payload[i + 2]))) {
            bytes.push_back(static_cast<char>(std::stoi(std::string(payload.substr(i + 1, 2)), nullptr, 16)));
            i += 2;
        } else {
            bytes.push_back(payload[i]);
        }
    }
    return base::Data(bytes);
}

}  // namespace

std::shared_ptr<litehtml::context> HtmlRenderer::Container::contextFor(std::string_view html) {
    std::string selection = userAgentSelection(html);
    auto found = contexts_.find(selection);
    if (found != contexts_.end()) return found->second;
    if (contexts_.size() >= 16) contexts_.clear();
    auto context = std::make_shared<litehtml::context>();
    context->load_master_stylesheet(userAgentStyleSheetFor(selection).c_str());
    contexts_.emplace(std::move(selection), context);
    return context;
}

void HtmlRenderer::Container::load_image(const char* src, const char*, bool) {
    if (src) owner_.image(src);
}

void HtmlRenderer::Container::get_image_size(const char* src, const char*, litehtml::size& sz) {
    auto picture = src ? owner_.image(src) : nullptr;
    if (!picture) {
        sz.width = sz.height = 0;
        return;
    }
    sz.width = picture->pixelWidth();
    sz.height = picture->pixelHeight();
}

void HtmlRenderer::Container::import_css(std::string& text, const std::string& url, std::string&) {
    text.clear();
    owner_.refused_.push_back(url);
}

void HtmlRenderer::Container::get_client_rect(litehtml::position& client) const {
    client = litehtml::position(0, 0, static_cast<int>(owner_.viewport_.width),
                                static_cast<int>(owner_.viewport_.height));
}

void HtmlRenderer::Container::get_media_features(litehtml::media_features& media) const {
    media.type = litehtml::media_type_screen;
    media.width = media.device_width = static_cast<int>(owner_.viewport_.width);
    media.height = media.device_height = static_cast<int>(std::max(owner_.viewport_.height, 1.0));
    media.color = 8;
    media.color_index = 256;
    media.monochrome = 0;
    media.resolution = 96;
}

void HtmlRenderer::Container::get_language(std::string& language, std::string& culture) const {
    language = "en";
    culture.clear();
}

HtmlRenderer::HtmlRenderer() : container_(std::make_unique<Container>(*this)) {}

HtmlRenderer::~HtmlRenderer() = default;

bool HtmlRenderer::load(std::string_view html, std::string_view extraStyle) {
    container_->document_.reset();
    container_->keepFonts();
    images_.clear();
    refused_.clear();
    imagePixels_ = 0;
    const std::string markup = boundedMarkup(html, bounded_);
    // litehtml reads NUL-terminated UTF-8; invalid sequences become replacement characters first.
    std::string text;
    text.reserve(markup.size() + 1);
    const char* p = markup.data();
    const char* end = markup.data() + markup.size();
    while (p < end) {
        const gchar* validEnd = nullptr;
        g_utf8_validate(p, end - p, &validEnd);
        text.append(p, validEnd);
        if (validEnd >= end) break;
        text.append("\xEF\xBF\xBD");  // U+FFFD for the invalid byte (and NUL)
        p = validEnd + 1;
    }
    // The owner's style is usually the same for every document: parsed once.
    if (extraStyle.empty()) {
        userStyles_.reset();
    } else if (!userStyles_ || userStyleText_ != extraStyle) {
        userStyleText_ = extraStyle;
        userStyles_ = std::make_unique<litehtml::css>();
        userStyles_->parse_stylesheet(userStyleText_.c_str(), nullptr, nullptr,
                                      litehtml::media_query_list::ptr());
        userStyles_->sort_selectors();
    }
    container_->context_ = container_->contextFor(text);
    container_->document_ = litehtml::document::createFromUTF8(text.c_str(), container_.get(),
                                                               container_->context_.get(), userStyles_.get());
    viewport_ = {};
    return container_->document_ != nullptr;
}

bool HtmlRenderer::isLoaded() const {
    return container_->document_ != nullptr;
}

double HtmlRenderer::layout(double width) {
    if (!container_->document_) return 0;
    viewport_ = Size{std::max(width, 1.0), viewport_.height};
    container_->document_->media_changed();
    container_->document_->render(static_cast<int>(viewport_.width));
    viewport_.height = container_->document_->height();
    return contentHeight();
}

double HtmlRenderer::contentHeight() const {
    return container_->document_ ? container_->document_->height() : 0;
}

double HtmlRenderer::contentWidth() const {
    return container_->document_ ? container_->document_->width() : 0;
}

void HtmlRenderer::draw(Context& context, const Rect& clip) {
    if (!container_->document_) return;
    cairo_t* cr = context.cairo();
    cairo_save(cr);
    container_->beginDrawing(cr);
    litehtml::position area(
        static_cast<int>(std::floor(clip.origin.x)), static_cast<int>(std::floor(clip.origin.y)),
        static_cast<int>(std::ceil(clip.size.width)) + 1, static_cast<int>(std::ceil(clip.size.height)) + 1);
    container_->document_->draw(reinterpret_cast<litehtml::uint_ptr>(cr), 0, 0, &area);
    container_->endDrawing();
    cairo_restore(cr);
}

std::shared_ptr<Image> HtmlRenderer::snapshot(Size size, double scale, Point origin, double zoom,
                                              std::optional<Color> background) {
    if (!(scale > 0) || !std::isfinite(scale)) scale = 1;
    double pw = std::ceil(size.width * scale), ph = std::ceil(size.height * scale);
    if (!(pw >= 1 && ph >= 1 && pw <= Image::kMaxSide && ph <= Image::kMaxSide &&
          pw * ph <= Image::kMaxPixels))
        return nullptr;
    // Drawn straight into the picture's own pixels.
    auto picture = Image::create(static_cast<int>(pw), static_cast<int>(ph), scale);
    if (!picture) return nullptr;
    cairo_t* cr = cairo_create(picture->surface());
    cairo_scale(cr, scale, scale);
    {
        Context context(cr, scale);
        if (background) {
            context.setFillColor(*background);
            context.fillRect(Rect{0, 0, size.width, size.height});
        }
        context.scale(zoom, zoom);
        context.translate(-origin.x, -origin.y);
        draw(context, Rect{origin.x, origin.y, size.width / zoom, size.height / zoom});
    }
    cairo_destroy(cr);
    cairo_surface_flush(picture->surface());
    return picture;
}

std::optional<std::string> HtmlRenderer::linkAt(Point point) const {
    if (!container_->document_) return std::nullopt;
    auto root = container_->document_->root();
    if (!root) return std::nullopt;
    auto element = root->get_element_by_point(static_cast<int>(point.x), static_cast<int>(point.y),
                                              static_cast<int>(point.x), static_cast<int>(point.y));
    for (; element; element = element->parent()) {
        const char* tag = element->get_tagName();
        if (tag && std::strcmp(tag, "a") == 0) {
            const char* href = element->get_attr("href");
            if (href) return std::string(href);
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::string HtmlRenderer::title() const {
    return container_->caption_;
}

std::size_t HtmlRenderer::loadedImageCount() const {
    return static_cast<std::size_t>(
        std::count_if(images_.begin(), images_.end(), [](const auto& e) { return e.second != nullptr; }));
}

std::shared_ptr<Image> HtmlRenderer::image(const std::string& src) {
    auto found = images_.find(src);
    if (found != images_.end()) return found->second;
    std::optional<base::Data> bytes;
    std::string_view url = src;
    while (!url.empty() && std::isspace(static_cast<unsigned char>(url.front()))) url.remove_prefix(1);
    if (hasPrefixIgnoringCase(url, "data:"))
        bytes = decodeDataURL(url);
    else if (hasPrefixIgnoringCase(url, "cid:") && resolver_)
        bytes = resolver_(url.substr(4));
    else
        refused_.push_back(src);
    std::shared_ptr<Image> picture;
    if (bytes) {
        // Decoded only while the document's pictures stay within their pixel budget.
        auto pixels = Image::pixelCount(std::span(bytes->bytes(), bytes->size()));
        if (pixels && *pixels <= kMaxImagePixels - imagePixels_) {
            picture = Image::decode(*bytes);
            if (picture) imagePixels_ += *pixels;
        }
    }
    images_.emplace(src, picture);
    return picture;
}

}  // namespace gfx
