// Turns a "data" URL that holds an image into a text attachment (a contact's photo inside the styled text of
// its details).
#pragma once

#include <memory>

#include "gfx/AttributedString.h"
#include "net/URL.h"

namespace murvel {

class DataURLAttachment {
public:
    // nullptr unless the scheme is "data", there is data and the media type begins with "image/". The
    // attachment's image is empty when the data is no image.
    static std::shared_ptr<gfx::TextAttachment> textAttachmentFromData(const net::URL& url);
};

}  // namespace murvel
