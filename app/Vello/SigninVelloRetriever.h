// The bare "signin" request. Its own answer causes the session notifications, so they never send it again.
#pragma once

#include "Vello/JSONVelloRetriever.h"

namespace murvel {

class SigninVelloRetriever : public JSONVelloRetriever {
public:
    using Ptr = std::shared_ptr<SigninVelloRetriever>;

    SigninVelloRetriever(Token t, std::vector<std::string> query)
        : JSONVelloRetriever(t, std::nullopt, std::move(query)) {}
    static Ptr withQuery(std::vector<std::string> query) {
        return adopt(std::make_shared<SigninVelloRetriever>(Token{}, std::move(query)));
    }
    void updatedCredentials(const std::string&) override {}
};

}  // namespace murvel
