/*
 * Takes a "data" URL apart by hand: the text after the scheme is cut at ";", the last piece is cut
 * at ",", and the resulting bytes are decoded into the image of a text attachment.
 */
#include "ui/DataURLAttachment.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Crypto.h"
#include "gfx/Image.h"

namespace murvel {

namespace {

// Gives at least one piece, even for empty text, so front() and back() have an element. The pieces
// are views into `text`, which must outlive them.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    size_t start = 0;
    while (true) {
        size_t at = text.find(separator, start);
        pieces.push_back(
            text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) break;
        start = at + 1;
    }
    return pieces;
}

}  // namespace

std::shared_ptr<gfx::TextAttachment> DataURLAttachment::textAttachmentFromData(const net::URL& url) {
    if (url.scheme() != "data") return nullptr;
    std::string whole = url.absoluteString();
    // "data:image/png;base64,AAAA" is cut into "image/png" and "base64,AAAA", and the latter into
    // "base64" and "AAAA".
    std::string_view rest = std::string_view(whole).substr(whole.find(':') + 1);
    auto pieces = split(rest, ';');
    std::string_view mediaType = pieces.size() >= 2 ? pieces.front() : std::string_view("text/plain");
    auto parts = split(pieces.back(), ',');
    std::optional<base::Data> data;
    if (parts.front() == "base64") {
        data = base::Crypto::base64Decode(parts.back());
    } else {
        data = base::Data(std::string(pieces.back()));
    }
    if (!data || !mediaType.starts_with("image/")) return nullptr;
    auto attachment = std::make_shared<gfx::TextAttachment>();
    attachment->image = gfx::Image::decode(*data);
    return attachment;
}

}  // namespace murvel
