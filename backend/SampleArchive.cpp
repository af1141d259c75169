// The sample archive's entry points, the order in which the generator makes the archive's parts, and the
// writing of one record (its dictionary, its search tokens and place, its content). The parts themselves are
// made in the Sample*.cpp files beside it (see SampleGenerator.h).
#include "SampleArchive.h"

#include "SampleGenerator.h"
#include "ServiceDefaults.h"

#include <ctime>
#include <fstream>

namespace backend::sample {

void Generator::run(int times) {
    archive_.batch([&] {
        persons();
        contacts();
        for (int round = 0; round < times; ++round) {
            mail();
            sms();
            calls();
            events();
            photos();
            documents();
            notes();
            stays();
            // The plays once only: the feed's query names the period of every listening session it leaves
            // out, and with ten times the sessions its target passes the 8 KB the service's HTTP library
            // takes.
            if (round == 0) music();
            serviceMade();
        }
        extras();
        crowd();
        listeningEvening();
    });
    // The records a batch adds are searchable only once it is committed: the pinmarks tag theirs after.
    archive_.batch([&] { tagByPinmarks(); });
    account();
    // The reference day the archive was made for, so that the same archive can be made again.
    std::ofstream(archive_.dataDir() + "/sample-reference-day") << moved(kEnd) << "\n";
}

JsonDocument Generator::base(const char* category, std::int64_t date, const std::string& title,
                             const std::string& contentType, int providerId) {
    JsonDocument d;
    d.SetObject();
    auto& a = d.GetAllocator();
    d.AddMember("category", Json::string(category, a), a);
    d.AddMember("date", JsonValue(static_cast<int64_t>(date)), a);
    d.AddMember("lastUpdated", JsonValue(static_cast<int64_t>(date)), a);
    d.AddMember("title", Json::string(title, a), a);
    d.AddMember("contentType", Json::string(contentType, a), a);
    d.AddMember("dentContentType", Json::string(contentType, a), a);
    if (providerId > 0) {
        const auto& k = ServiceDefaults::providerKinds()[static_cast<std::size_t>(providerId - 1)];
        d.AddMember("providerTypeName", Json::string(k.displayName, a), a);
        d.AddMember("providerTypeUuid", Json::string(k.uuid, a), a);
    }
    d.AddMember("searchTokens", JsonValue(rapidjson::kArrayType), a);
    return d;
}

void Generator::token(JsonDocument& d, const char* name, const std::string& value, const std::string& display,
                      int category) {
    auto& a = d.GetAllocator();
    JsonValue t(rapidjson::kObjectType);
    t.AddMember("name", Json::string(name, a), a);
    t.AddMember("value", Json::string(value, a), a);
    t.AddMember("displayValue", Json::string(display, a), a);
    t.AddMember("category", category, a);
    d["searchTokens"].PushBack(t, a);
}

void Generator::location(JsonDocument& d, double lat, double lon) {
    auto& a = d.GetAllocator();
    JsonValue l(rapidjson::kObjectType);
    l.AddMember("latitude", lat, a);
    l.AddMember("longitude", lon, a);
    d.AddMember("location", l, a);
}

std::int64_t Generator::add(JsonDocument d, std::optional<std::string> content,
                            const std::string& contentType, const std::string& bodyText, bool inline_,
                            bool isPicture) {
    if (inline_ && content) setText(d, "content", ContentCipher::base64(*content));
    Archive::NewRecord nr;
    nr.dictionary.Swap(d);
    nr.content = std::move(content);
    nr.contentType = contentType;
    nr.bodyText = bodyText;
    nr.imageDigestFromContent = isPicture;
    ++count_;
    return archive_.addRecord(std::move(nr));
}

// `text` as a JSON string.
std::string Generator::quoted(const std::string& text) {
    JsonDocument d;
    return Json::write(Json::string(text, d.GetAllocator()));
}

}  // namespace backend::sample

namespace backend {

std::int64_t SampleArchive::referenceDay(std::int64_t at) {
    if (at <= 0) at = static_cast<std::int64_t>(std::time(nullptr));
    return at - ((at % sample::kDay) + sample::kDay) % sample::kDay;
}

std::string SampleArchive::demoAccountId(Commands& commands) {
    const char* name = Commands::DemoAccountName;
    {
        auto st = commands.archive().db().prepare("SELECT account_id FROM accounts WHERE name = ?1");
        st.bind(1, std::string(name));
        if (st.step()) return st.text(0);
    }
    // Empty when the name could not be taken (another fill made it at the same moment).
    return commands.createAccount(name, ContentCipher::hex(ContentCipher::randomBytes(16))).value_or("");
}

void SampleArchive::fill(Commands& commands, int times, std::int64_t reference) {
    sample::Generator(commands, referenceDay(reference)).run(times < 1 ? 1 : times);
}

}  // namespace backend
