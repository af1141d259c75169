// XML from outside (markup texts, feeds): any bytes through the event-driven parser, with a delegate that
// hears every event and, driven by the input, aborts midway.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/XmlParser.h"

namespace {

class Listener : public base::XmlParserDelegate {
public:
    explicit Listener(std::size_t abortAfter) : abortAfter_(abortAfter) {}
    void didStartElement(base::XmlParser& parser, const std::string& name, const std::string&,
                         const std::string&, const base::XmlAttributes&) override {
        depth_ += name.size() > 0;
        count(parser);
    }
    void didEndElement(base::XmlParser& parser, const std::string&, const std::string&,
                       const std::string&) override {
        count(parser);
    }
    void foundCharacters(base::XmlParser& parser, const std::string& text) override {
        characters_ += text.size();
        count(parser);
    }
    void foundCDATA(base::XmlParser& parser, const std::string&) override { count(parser); }
    void foundComment(base::XmlParser& parser, const std::string&) override { count(parser); }

private:
    void count(base::XmlParser& parser) {
        if (++events_ == abortAfter_) parser.abortParsing();
    }
    std::size_t abortAfter_, events_ = 0, depth_ = 0, characters_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    Listener listener(data[0] < 8 ? data[0] : 0);  // a few inputs abort after that many events
    base::XmlParser parser(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    parser.setDelegate(&listener);
    bool ok = parser.parse();
    (void)parser.parserError();
    (void)ok;
    return 0;
}
