// The generator of the sample archive, shared by the files that make its parts: SampleArchive.cpp (the run
// and the writing of a record), SamplePeople.cpp (people, contact cards, the wider circle),
// SampleMessages.cpp (mail, SMS, calls, events), SampleDocuments.cpp (documents, notes, stays, service-made
// pages), SampleMedia.cpp (photos and music plays), SampleTags.cpp (the person's tags) and
// SampleSideTables.cpp (pinmarks, connected accounts, messages, topics, the sample account). Nothing else
// includes it.
#pragma once

#include "Commands.h"

#include <cstdint>
#include <ctime>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace backend::sample {

// The span of six years that the archive covers, drawn as from 2019-01-01 to 2025-01-01 (UTC) and then moved
// as a whole so that it ends on the reference day: the draws stay the same whatever the day.
constexpr std::int64_t kStart = 1546300800;  // 2019-01-01 00:00 UTC
constexpr std::int64_t kEnd = 1735689600;    // 2025-01-01 00:00 UTC
constexpr std::int64_t kDay = 86400;
// The size of the photos: about what a phone's screen shows of a picture.
constexpr int kPhotoWidth = 1024, kPhotoHeight = 768;

// The places of the archive: where contacts live, events happen, photos are taken and stays are.
struct Place {
    const char* name;
    double lat, lon;
};
inline constexpr Place kPlaces[] = {{"Stockholm", 59.3293, 18.0686}, {"Gothenburg", 57.7089, 11.9746},
                                    {"Uppsala", 59.8586, 17.6389},   {"Barcelona", 41.3874, 2.1686},
                                    {"New York", 40.7128, -74.0060}, {"Tokyo", 35.6762, 139.6503},
                                    {"Åre", 63.3990, 13.0815}};

class Generator {
public:
    Generator(Commands& commands, std::int64_t referenceDay)
        : commands_(commands), archive_(commands.archive()), rng_(20190101), shift_(referenceDay - kEnd) {}

    void run(int times);

private:
    std::uint32_t next() { return static_cast<std::uint32_t>(rng_()); }
    int pick(int n) { return static_cast<int>(next() % static_cast<std::uint32_t>(n)); }
    std::int64_t when() {
        return shift_ + kStart +
               static_cast<std::int64_t>(next() % static_cast<std::uint32_t>(kEnd - kStart));
    }
    // A time of the drawn span moved onto the archive's own.
    std::int64_t moved(std::int64_t drawn) const { return drawn + shift_; }
    static std::tm utc(std::int64_t at) {
        std::time_t t = static_cast<std::time_t>(at);
        std::tm parts{};
        gmtime_r(&t, &parts);
        return parts;
    }
    static int yearOf(std::int64_t at) { return utc(at).tm_year + 1900; }
    static std::int64_t yearStart(int year) {
        std::tm parts{};
        parts.tm_year = year - 1900;
        parts.tm_mday = 1;
        return static_cast<std::int64_t>(timegm(&parts));
    }

    struct Person {
        std::string id, name, email, phone;
    };

    // The writing of a record (SampleArchive.cpp).
    JsonDocument base(const char* category, std::int64_t date, const std::string& title,
                      const std::string& contentType, int providerId);
    static void token(JsonDocument& d, const char* name, const std::string& value, const std::string& display,
                      int category = 1);
    static void location(JsonDocument& d, double lat, double lon);
    static void set(JsonDocument& d, const char* key, JsonValue v) {
        Json::set(d, key, std::move(v), d.GetAllocator());
    }
    static void setText(JsonDocument& d, const char* key, const std::string& v) {
        set(d, key, Json::string(v, d.GetAllocator()));
    }
    std::int64_t add(JsonDocument d, std::optional<std::string> content, const std::string& contentType,
                     const std::string& bodyText, bool inline_ = false, bool isPicture = false);
    static std::string quoted(const std::string& text);

    const Person& somebody() {
        return people_[static_cast<std::size_t>(pick(static_cast<int>(people_.size())))];
    }
    void tagSome(JsonDocument& d);  // SampleTags.cpp

    // SamplePeople.cpp
    void persons();
    void contacts();
    void addContact(const Person& p, std::int64_t date, const std::string& picture, int n);
    void crowd();

    // SampleMessages.cpp
    void mail();
    // Most messages, calls and events come from their services as readable text; every fifth message and call
    // keeps the structured form that a phone's export writes.
    static bool keepsStructuredForm(int i) { return i % 5 == 0; }
    void sms();
    static std::string callText(int type, const std::string& peer, int seconds);
    void calls();
    void events();

    // SampleDocuments.cpp
    void documents();
    static std::string document(int kind, const std::string& title, int year, int n);
    static std::string receipt(int n);
    void notes();
    void stays();
    void serviceMade();

    // SampleMedia.cpp
    void photos();
    void music();
    void play(std::int64_t t, const std::string& artist, const std::string& album, const std::string& track,
              const std::string& uriSeed, const std::string& playlist, const std::string& cover);
    void listeningEvening();

    // SampleSideTables.cpp
    void tagByPinmarks();
    void extras();
    void topics();
    void account();

    Commands& commands_;
    Archive& archive_;
    std::mt19937 rng_;
    std::int64_t shift_;  // from the drawn span to the archive's own
    std::mt19937 tagRng_{20240601};
    std::vector<Person> people_;
    std::vector<std::string> pictures_;
    int count_ = 0;
};

}  // namespace backend::sample
