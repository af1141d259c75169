// A mail: any bytes into its page (MIME structure, header table, encoded words, charsets), then the page laid
// out and drawn as HTML.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ViewControllers/viewers/MailDentViewController.h"
#include "gfx/HtmlRenderer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string page = murvel::MailDentViewController::pageForMessage(base::Data(data, size));
    gfx::HtmlRenderer renderer;
    if (renderer.load(page)) {
        renderer.layout(size % 2 ? 390 : 40);
        renderer.snapshot(gfx::Size{100, 100}, 1);
        renderer.linkAt(gfx::Point{10, 10});
    }
    return 0;
}
