// The sample archive's documents: PDF documents of a few kinds and the receipts mail carries, notes, stays as
// the location provider uploads them (GPX), and the pages a service makes.
#include "SampleGenerator.h"

#include "PdfWriter.h"

#include <cstdio>
#include <ctime>

namespace backend::sample {

// Makes the archive's PDF documents, notes, location stays and service pages, and renders the PDF
// receipts that mail attaches. Each loop draws its choices and date from the generator's shared
// random sequence, builds the content, starts a dictionary with base() and hands both to add().
// document() and receipt() take no draws: their text follows from their arguments alone. A draw
// added, dropped or moved in a loop changes the records made after it. Only notes() asks add() to
// copy the content into the dictionary as well.
void Generator::documents() {
    const char* names[] = {"Lease agreement", "Tax return", "Insurance policy", "Travel itinerary",
                           "Car registration"};
    for (int i = 0; i < 80; ++i) {
        // The year in the title and the record's date are separate draws, so a tax return for one
        // year may be dated in another.
        int kind = pick(5);
        int year = 2019 + pick(6);
        std::int64_t date = when();
        // With a reference day in 2027 the shift is 2027 - 2025 = 2, so the drawn 2019 to 2024
        // become 2021 to 2026.
        year += yearOf(moved(kEnd)) - yearOf(kEnd);  // the year moves with the archive
        std::string title = std::string(names[kind]) + " " + std::to_string(year);
        std::string pdf = document(kind, title, year, i);
        JsonDocument d = base("document", date, title, "application/pdf", 8);
        setText(d, "name", title + ".pdf");
        tagSome(d);
        add(std::move(d), pdf, "application/pdf", title);
    }
}

// A document of its kind: a page or three of text in the words such a document uses.
std::string Generator::document(int kind, const std::string& title, int year, int n) {
    // n is the loop index of documents(): n = 2 gives number 10074, and steps of 37 keep the
    // numbers of one round apart. The lease and the car registration don't print it.
    const std::string y = std::to_string(year), number = std::to_string(10000 + n * 37);
    std::vector<PdfWriter::Page> pages;
    // The case numbers follow the order of the names in documents(), which builds the title from
    // the same index. Moving a name there without its case would put a title over the wrong text.
    switch (kind) {
        case 0:
            pages.push_back({title,
                             {"Between Sam Lindqvist (tenant) and Stadsholm Fastigheter AB (landlord).",
                              "Flat 1204, Storgatan 12, 111 22 Stockholm. Three rooms and a kitchen, 74 "
                              "square metres.",
                              "The lease runs from 1 October " + y + " until further notice.", "",
                              "Monthly rent: 12 450 SEK, due on the last weekday of the month before."}});
            pages.push_back({"Terms",
                             {"1. Notice of termination is three months, to the end of a month.",
                              "2. The tenant keeps the flat in good order and reports damage without delay.",
                              "3. Subletting needs the landlord's written consent.", "",
                              "Signed in Stockholm, " + y + "."}});
            break;
        case 1:
            pages.push_back({title,
                             {"Income tax return for the year " + y + ", reference " + number + ".",
                              "Income from employment: 512 300 SEK", "Interest income: 1 240 SEK",
                              "Deductions for travel to work: 8 400 SEK", "", "Tax to pay: 2 115 SEK"}});
            break;
        case 2:
            pages.push_back({title,
                             {"Home insurance, policy number " + number + ".",
                              "Insured: Sam Lindqvist, Storgatan 12, Stockholm.",
                              "Cover: contents up to 1 000 000 SEK, liability and legal protection.",
                              "Excess: 1 500 SEK. Period: 1 January to 31 December " + y + "."}});
            pages.push_back({"What is covered",
                             {"Fire, water damage, theft and burglary at home.",
                              "Belongings while travelling, up to 45 days.", "Assault and legal costs."}});
            pages.push_back({"How to claim",
                             {"Report a claim online or by phone within a year of the event.",
                              "Keep receipts and photos of what was damaged."}});
            break;
        case 3:
            pages.push_back(
                {title,
                 {"Booking reference " + number + ".", "Outbound: Stockholm Arlanda 07:05 - Barcelona 10:45.",
                  "Return: Barcelona 18:20 - Stockholm Arlanda 22:10.",
                  "Hotel: Casa Mar, four nights, breakfast included.", "",
                  "Check-in opens two hours before departure."}});
            break;
        // Kind 4 and any value outside 0 to 3 end here, so there is at least one page to write.
        // The plate is the one some mails mention, so a search for it can meet both.
        default:
            pages.push_back(
                {title,
                 {"Vehicle: Volvo V60, registration number ABC123.",
                  "Owner: Sam Lindqvist, Storgatan 12, 111 22 Stockholm.", "First registered: 12 March 2017.",
                  "Vehicle tax for " + y + ": 1 620 SEK, paid.", "", "Next inspection due before 31 July."}});
            break;
    }
    return PdfWriter::write(title, pages);
}

// The receipt attached to a mail.
std::string Generator::receipt(int n) {
    // The remainder is taken before the sum, so amounts run from 120 to 1019: n = 55 gives 935 %
    // 900 = 35, and so 155 SEK.
    std::string amount = std::to_string(120 + n * 17 % 900);
    return PdfWriter::write("Receipt",
                            {{"Receipt",
                              {"Order " + std::to_string(5000 + n) + ".", "1 x item: " + amount + " SEK",
                               "VAT included: 25 %", "", "Paid by card. Thank you for your order."}}});
}

void Generator::notes() {
    const char* titles[] = {"Shopping list", "Gift ideas", "Recipe: pancakes", "Packing list", "Book notes"};
    for (int i = 0; i < 80; ++i) {
        std::string title = titles[pick(5)];
        // Notes keep their lines in divisions, as note services write them.
        std::string html = "<html><body><div><b>" + title + "</b></div><div>Note " + std::to_string(i) +
                           (i % 9 == 0 ? ": the gym card is in the blue wallet" : ": remember the details") +
                           "</div></body></html>";
        JsonDocument d = base("note", when(), title, "text/html", 9);
        tagSome(d);
        // The final true makes add() store the HTML in the dictionary too, in base64 under
        // "content". The body text keeps the HTML's tags.
        add(std::move(d), html, "text/html", title + " " + html, true);
    }
}

// A stay as the location provider uploads it: a GPX document with its first and its latest fix.
void Generator::stays() {
    for (int i = 0; i < 200; ++i) {
        // The 7 is the number of entries in kPlaces and has to change with it; a larger number
        // would read past the array.
        const Place& place = kPlaces[pick(7)];
        // The offset is -100 to 99 over 20000, at most 0.005 degrees, or about 550 m north or
        // south.
        double lat = place.lat + (pick(200) - 100) / 20000.0, lon = place.lon + (pick(200) - 100) / 20000.0;
        // A stay lasts 1800 to 21799 seconds, from half an hour to just over six hours.
        std::int64_t start = when(), end = start + 1800 + pick(20000);
        auto iso = [](std::int64_t at) {
            // The parts are in UTC, as the Z in the format states.
            std::tm parts = utc(at);
            char text[32];
            std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
            return std::string(text);
        };
        char gpx[1024];
        // Both points have the same coordinates and differ only in their time. The filled text is
        // about 350 characters, well within the buffer.
        std::snprintf(gpx, sizeof gpx,
                      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?><gpx "
                      "xmlns=\"http://www.topografix.com/GPX/1/1\" "
                      "creator=\"Murvel\" version=\"1.0\">    <wpt lat=\"%.9f\" lon=\"%.9f\">        "
                      "<time>%s</time>    </wpt>"
                      "    <wpt lat=\"%.9f\" lon=\"%.9f\">        <time>%s</time>    </wpt></gpx>",
                      lat, lon, iso(start).c_str(), lat, lon, iso(end).c_str());
        JsonDocument d =
            base("document", start, "Stay in " + std::string(place.name), "application/gpx+xml", 4);
        location(d, lat, lon);
        set(d, "duration", JsonValue(static_cast<int64_t>(end - start)));
        // The GPX text doesn't name the place; the title, this token and the body text do.
        token(d, "location", place.name, place.name);
        add(std::move(d), std::string(gpx), "application/gpx+xml", place.name);
    }
}

void Generator::serviceMade() {
    for (int i = 0; i < 20; ++i) {
        std::string title = "Your month in review #" + std::to_string(i + 1);
        std::string xhtml = "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><h1>" + title +
                            "</h1><p>You took photos in 3 places.</p></body></html>";
        // Provider 0 makes base() leave out the provider's name and uuid. Titles restart at #1 in
        // each round, so only the dates differ between rounds.
        JsonDocument d = base("document", when(), title, "application/xhtml+xml", 0);
        add(std::move(d), xhtml, "application/xhtml+xml", title);
    }
}

}  // namespace backend::sample
