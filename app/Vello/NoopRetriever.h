#pragma once

#include "Vello/VelloRetriever.h"

namespace murvel {

// A request object that sends nothing: asked for the current backend URL.
class NoopRetriever : public VelloRetriever {
public:
    explicit NoopRetriever(Token t) : VelloRetriever(t) {}
    static std::shared_ptr<NoopRetriever> make() { return adopt(std::make_shared<NoopRetriever>(Token{})); }
    void fetch() override {}
    std::optional<std::string> requestPath() override { return std::nullopt; }
    void retrieveData(const base::Data&, const std::optional<std::string>&) override {}
};

}  // namespace murvel
