// "getdemouuid": asks the backend for the demo account.
#pragma once

#include "Vello/JSONVelloRetriever.h"

namespace murvel {

class DemoVelloRetriever : public JSONVelloRetriever {
public:
    using Ptr = std::shared_ptr<DemoVelloRetriever>;

    explicit DemoVelloRetriever(Token t) : JSONVelloRetriever(t, "getdemouuid", std::nullopt) {}
    static Ptr make() { return adopt(std::make_shared<DemoVelloRetriever>(Token{})); }
};

}  // namespace murvel
