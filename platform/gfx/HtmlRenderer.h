// Lays out and draws one HTML document with its CSS: litehtml builds the boxes, this class measures and draws
// them with pango and cairo. Content is untrusted and nothing in it runs or reaches out:
//   - no script runs (there is no script engine; script elements are not even laid out);
//   - sub-resources come only from "data:" URLs and from the resolver the owner installs (the message's own
//     "cid:" parts); every other URL (http, file, relative) loads nothing, and style sheets are never
//     imported;
//   - text is set in the bundled fonts (the private font set), whatever families or font faces the page
//   names.
// Sizes are CSS pixels, which are points here. One renderer is used on one thread.
//
// What a document may make the renderer build is bounded, so that one hostile page cannot take the memory of
// the process: a document is cut (and ends in "…") where it passes kMaxDocumentBytes of markup, kMaxElements
// elements or kMaxWords words of text, or nests elements deeper than kMaxNesting; style elements past
// kMaxStyleBytes in all are left out; and images are decoded only while their pixels together stay within
// kMaxImagePixels (the size is read from the header first, so a refused image is never decoded).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/Value.h"
#include "gfx/Geometry.h"
#include "gfx/Image.h"

namespace litehtml {
class css;
}

namespace gfx {

class Context;

class HtmlRenderer {
public:
    // Bytes of a "cid:" sub-resource (the text after "cid:"), or nothing.
    using ResourceResolver = std::function<std::optional<base::Data>(std::string_view contentId)>;

    static constexpr std::size_t kMaxDocumentBytes = 1 << 20;
    static constexpr std::size_t kMaxElements = 20000;
    static constexpr std::size_t kMaxWords = 100000;
    static constexpr int kMaxNesting = 128;
    static constexpr std::size_t kMaxStyleBytes = 256 << 10;
    static constexpr std::int64_t kMaxImagePixels = 24'000'000;

    HtmlRenderer();
    ~HtmlRenderer();
    HtmlRenderer(const HtmlRenderer&) = delete;
    HtmlRenderer& operator=(const HtmlRenderer&) = delete;

    // The user-agent style sheet that every document starts from.
    static const char* userAgentStyleSheet();

    void setResourceResolver(ResourceResolver resolver) { resolver_ = std::move(resolver); }
    // Parses a document (UTF-8; invalid bytes are replaced). `extraStyle` is CSS applied after the page's own
    // (the owner's page settings). False when nothing could be parsed.
    bool load(std::string_view html, std::string_view extraStyle = {});
    bool isLoaded() const;
    // Whether the loaded document was cut or lost style elements at the bounds above.
    bool wasBounded() const { return bounded_; }

    // The markup of a document within the bounds above (what load() lays out); `bounded` tells whether
    // anything was cut or left out.
    static std::string boundedMarkup(std::string_view html, bool& bounded);

    // Lays the document out for a viewport of `width` points and answers the content height.
    double layout(double width);
    double contentHeight() const;
    double contentWidth() const;
    double layoutWidth() const { return viewport_.width; }

    // Draws the laid-out document with its top left at the context's origin; `clip` in document points.
    void draw(Context& context, const Rect& clip);
    // A picture of `size` points at `scale` pixels per point: the document from `origin` drawn at `zoom`.
    std::shared_ptr<Image> snapshot(Size size, double scale, Point origin = {}, double zoom = 1,
                                    std::optional<Color> background = Color::white());

    // The href of the link at a point of the document, if any.
    std::optional<std::string> linkAt(Point point) const;
    // The text of the document's title element, if any.
    std::string title() const;

    // Images the document asked for that this renderer decoded (by URL); for tests and the owner's checks.
    std::size_t loadedImageCount() const;
    // URLs the document asked for that were refused (remote, file or relative).
    const std::vector<std::string>& refusedURLs() const { return refused_; }

private:
    class Container;
    friend class Container;
    std::shared_ptr<Image> image(const std::string& src);

    std::unique_ptr<Container> container_;
    ResourceResolver resolver_;
    std::string userStyleText_;
    std::unique_ptr<litehtml::css> userStyles_;
    std::map<std::string, std::shared_ptr<Image>> images_;
    std::vector<std::string> refused_;
    std::int64_t imagePixels_ = 0;
    bool bounded_ = false;
    Size viewport_{};
};

}  // namespace gfx
