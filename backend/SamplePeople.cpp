// The sample archive's people: the sixty the person knows best with their portraits and contact cards, and
// the wider circle of a few hundred more with their cards, messages and calls, some of them twice to merge.
#include "SampleGenerator.h"

#include "ContactCard.h"
#include "JpegWriter.h"

#include <cctype>
#include <iterator>

namespace backend::sample {

namespace {

const char* const kFirst[] = {"Anna",  "Erik",   "Maja", "Lars",   "Sofia",  "Johan",  "Elin",
                              "Oskar", "Ida",    "Nils", "Karin",  "Anders", "Linnea", "Per",
                              "Emma",  "Gustav", "Sara", "Henrik", "Frida",  "Olof"};
const char* const kLast[] = {"Berg",    "Lindqvist", "Holm",   "Sandberg", "Ek",
                             "Nyström", "Falk",      "Wallin", "Lund",     "Strand"};

}  // namespace

void Generator::persons() {
    for (int i = 0; i < 60; ++i) {
        Person p;
        p.id = "p";
        p.id += std::to_string(i + 1);
        // Every name once, but for the last five: the same people again under another address.
        p.name = std::string(kFirst[i % 20]) + " " + kLast[(i / 20 * 3 + i) % 10];
        if (i >= 55) p.name = people_[static_cast<std::size_t>(i - 55)].name;  // duplicates to merge
        std::string mailName = p.name;
        for (char& c : mailName)
            c = c == ' ' ? '.' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        p.email = mailName + (i >= 55 ? "@work.example" : "@example.com");
        p.phone = "+46 70 " + std::to_string(1000000 + i * 7919 % 8999999);
        std::string picture = JpegWriter::portrait(256, 7000u + static_cast<unsigned>(i));
        std::string digest = archive_.storeContent(picture, "image/jpeg");
        archive_.db()
            .prepare(
                "INSERT INTO persons(id, full_name, display_name, image_digest, phones, emails) "
                "VALUES(?1, ?2, ?2, ?3, ?4, ?5)")
            .bind(1, p.id)
            .bind(2, p.name)
            .bind(3, digest)
            .bind(4, "[\"" + p.phone + "\"]")
            .bind(5, "[\"" + p.email + "\"]")
            .run();
        pictures_.push_back(picture);
        people_.push_back(p);
    }
}

void Generator::contacts() {
    for (std::size_t i = 0; i < people_.size(); ++i) {
        addContact(people_[i], when(), pictures_[i], static_cast<int>(i));
    }
}

// A contact card: the jCard as the contacts provider writes it (name, phone, e-mail, a postal address for
// most), stored as the record's content; the record carries its readable lines inline.
void Generator::addContact(const Person& p, std::int64_t date, const std::string& picture, int n) {
    static const char* const streets[] = {"Storgatan", "Drottninggatan", "Kungsgatan", "Vasagatan",
                                          "Sveavägen", "Linnégatan",     "Hamngatan",  "Skolgatan"};
    static const Place* const towns[] = {&kPlaces[0], &kPlaces[1], &kPlaces[2]};
    static const char* const postcodes[] = {"111 22", "411 05", "753 10"};
    std::string properties = R"(["version",{},"text","4.0"],["fn",{},"text",)" + quoted(p.name) +
                             R"(],["tel",{"type":"cell"},"uri",)" + quoted("tel:" + p.phone) +
                             R"(],["email",{},"text",)" + quoted(p.email) + "]";
    if (n % 4 != 3) {
        int town = n % 3;
        properties += R"(,["adr",{"type":"home"},"text",["","",)" +
                      quoted(std::string(streets[n % 8]) + " " + std::to_string(1 + n * 7 % 60)) + "," +
                      quoted(towns[town]->name) + R"(,"",)" + quoted(postcodes[town]) + R"(,"Sweden"]])";
    }
    std::string jcard = R"(["vcard",[)" + properties + "]]";
    std::string lines = ContactCard::text(jcard).value_or(p.name);
    JsonDocument d = base("contact", date, p.name, "text/plain", 1);
    setText(d, "dentContentType", "application/vcard+json");
    setText(d, "content", ContentCipher::base64(lines));
    token(d, "person", p.id, p.name);
    setText(d, "name", p.name);
    setText(d, "displayName", p.name);
    if (!picture.empty()) {
        setText(d, "imageType", "image/jpeg");
        setText(d, "image", ContentCipher::base64(picture));
    }
    add(std::move(d), jcard, "application/vcard+json", lines);
}

// The wider circle: a few hundred more people, each with a contact card and a handful of messages and
// calls, most with a portrait and the rest with none (the application draws their initials), some of them
// the same person twice (another address, a nickname) to merge. Its own random sequence, so that the
// records above stay as they are.
void Generator::crowd() {
    static const char* const first[] = {
        "Agnes", "Bruno",   "Cecilia", "David",  "Ebba",   "Felix", "Greta",   "Hugo",   "Ingrid", "Jonas",
        "Klara", "Leo",     "Moa",     "Noah",   "Olivia", "Paula", "Quentin", "Rut",    "Simon",  "Tove",
        "Ulf",   "Vera",    "William", "Xavier", "Yasmin", "Zoe",   "Alice",   "Björn",  "Clara",  "Dennis",
        "Elsa",  "Fredrik", "Hanna",   "Isak",   "Julia",  "Kevin", "Lova",    "Magnus", "Nora",   "Otto"};
    static const char* const last[] = {
        "Andersson", "Bergman", "Carlsson",  "Dahl",     "Engström", "Forsberg", "Granlund",   "Hedlund",
        "Isaksson",  "Jansson", "Karlsson",  "Lindberg", "Mattsson", "Nordin",   "Olsson",     "Persson",
        "Rask",      "Sjöberg", "Törnqvist", "Vik",      "Wikström", "Åkesson",  "Zetterlund", "Quist",
        "Yngve",     "Ulander", "Blom",      "Ekman",    "Sundin",   "Holmberg"};
    std::mt19937 rng(4242);
    auto draw = [&rng](int n) {
        return static_cast<int>(static_cast<std::uint32_t>(rng()) % static_cast<std::uint32_t>(n));
    };
    auto at = [&] {
        return shift_ + kStart +
               static_cast<std::int64_t>(static_cast<std::uint32_t>(rng()) %
                                         static_cast<std::uint32_t>(kEnd - kStart));
    };
    struct Twin {
        int of;
        const char* name;  // nullptr: the same name
    };
    // Duplicates of crowd members: index of the original (in the crowd), and the name this card carries.
    const Twin twins[] = {{3, nullptr},   {17, nullptr},  {42, "Ebba F."}, {88, nullptr},
                          {120, nullptr}, {151, nullptr}, {205, nullptr}};
    std::vector<Person> crowdPeople;
    const int total = 260;
    for (int i = 0; i < total + static_cast<int>(std::size(twins)) + 2; ++i) {
        Person p;
        p.id = "p" + std::to_string(61 + i);
        bool twin = i >= total && i < total + static_cast<int>(std::size(twins));
        if (twin) {
            const Twin& t = twins[i - total];
            p.name = t.name ? t.name : crowdPeople[static_cast<std::size_t>(t.of)].name;
        } else if (i >= total) {
            p.name = i == total + static_cast<int>(std::size(twins)) ? "+46 70 555 01 01" : "112 Emergency";
        } else {
            p.name = std::string(first[i % 40]) + " " + last[(i * 7 + i / 40) % 30];
        }
        std::string mailName;
        for (char c : p.name) {
            if (std::isalnum(static_cast<unsigned char>(c)))
                mailName += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            else if (c == ' ')
                mailName += '.';
        }
        p.email = (mailName.empty() ? "someone" : mailName) + (twin ? "@work.example" : "@example.org");
        p.phone = "+46 73 " + std::to_string(2000000 + (i * 104729) % 7999999);
        std::string picture;
        if (!twin && i < total && draw(10) < 7)
            picture = JpegWriter::portrait(256, 7919u * static_cast<unsigned>(i + 1));
        std::string digest = picture.empty() ? std::string() : archive_.storeContent(picture, "image/jpeg");
        archive_.db()
            .prepare(
                "INSERT INTO persons(id, full_name, display_name, image_digest, phones, emails) "
                "VALUES(?1, ?2, ?2, NULLIF(?3, ''), ?4, ?5)")
            .bind(1, p.id)
            .bind(2, p.name)
            .bind(3, digest)
            .bind(4, "[\"" + p.phone + "\"]")
            .bind(5, "[\"" + p.email + "\"]")
            .run();

        addContact(p, at(), picture, 100 + i);

        // A few messages and calls: most people a couple, some many.
        int messages = draw(4) == 0 ? 4 + draw(12) : draw(3);
        for (int m = 0; m < messages; ++m) {
            std::int64_t date = at();
            if (m % 3 == 2) {
                const int type = 1 + draw(2);
                std::string text = callText(type, p.name, 30 + draw(600));
                JsonDocument c =
                    base("call", date, (type == 2 ? "To: " : "From: ") + p.phone, "text/plain", 15);
                set(c, "outbound", JsonValue(type == 2));
                token(c, "person", p.id, p.name);
                add(std::move(c), text, "text/plain", p.name, true);
            } else {
                static const char* const lines[] = {"See you tomorrow!", "Thanks, got it.",
                                                    "Lunch on Friday?", "Call you later", "Nice photos!"};
                std::string text = lines[draw(5)];
                JsonDocument c = base("sms", date, "From: " + p.phone, "text/plain", 15);
                set(c, "outbound", JsonValue(false));
                token(c, "person", p.id, p.name);
                add(std::move(c), text, "text/plain", text, true);
            }
        }
        if (!twin) crowdPeople.push_back(p);
    }
}

}  // namespace backend::sample
