/*
 * Turns one signed URL into a single network task and its reply into an OAuth1TokenAnswer. The
 * task's callback copies the body first, then fills either the fields through formFields or the
 * failure text, and hands the answer over by move. Nothing is kept between calls, so requests do
 * not affect each other.
 */
#include "services/OAuth1TokenRequest.h"

#include "base/Format.h"

namespace murvel {

base::Dictionary formFields(std::string_view text) {
    base::Dictionary fields;
    // The plus signs must become spaces before the percent escapes are removed: "a+b%2Bc" gives "a
    // b+c", while the other order would turn the escaped plus into a space too.
    auto decode = [](std::string_view part) {
        std::string spaced(part);
        for (auto& c : spaced)
            if (c == '+') c = ' ';
        return net::URL::percentDecode(spaced);
    };
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = text.find('&', begin);
        if (end == std::string_view::npos) end = text.size();
        std::string_view part = text.substr(begin, end - begin);
        if (!part.empty()) {
            // Only the first "=" separates, so "k=a=b" gives "k" the value "a=b"; a part without
            // one becomes a name with an empty value, and empty parts, as in "a=1&&b=2", are
            // skipped.
            std::size_t equals = part.find('=');
            if (equals == std::string_view::npos)
                fields.set(decode(part), "");
            else
                fields.set(decode(part.substr(0, equals)), decode(part.substr(equals + 1)));
        }
        begin = end + 1;
    }
    return fields;
}

net::HttpSession::TaskId sendOAuth1TokenRequest(const std::shared_ptr<net::HttpSession>& session,
                                                const std::string& method, const std::string& signedURL,
                                                std::function<void(OAuth1TokenAnswer)> completion) {
    auto url = net::URL::parse(signedURL);
    if (!url) {
        // Cannot happen with a URL built from settings that parse; answer on the session's queue all the
        // same.
        session->callbackQueue()->async([completion = std::move(completion)] {
            completion({std::nullopt, {}, "Failed with (null), 0, bad token URL"});
        });
        // No task was started, so 0 is returned in place of a task's id.
        return 0;
    }
    net::Request request;
    request.method = method;
    request.url = *url;
    request.timeout = 30;
    return session->dataTask(std::move(request), [completion = std::move(completion)](net::Result result) {
        OAuth1TokenAnswer answer;
        if (result.response) answer.body = std::string(result.response->body.view());
        if (result.ok() && result.status() == 200) {
            answer.fields = formFields(answer.body);
        } else {
            answer.failure = base::format("Failed with %@, %d, %@",
                                          result.error ? result.error->description : std::string("(null)"),
                                          static_cast<int>(result.status()), answer.body);
        }
        completion(std::move(answer));
    });
}

}  // namespace murvel
