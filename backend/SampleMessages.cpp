// The sample archive's messages and calendar: mail with HTML, inline pictures and receipts attached, SMS,
// calls, and events at the archive's places.
#include "SampleGenerator.h"

#include "EventCard.h"
#include "JpegWriter.h"

namespace backend::sample {

// Makes the archive's mails, text messages, calls and calendar events. Each loop draws a person
// and other choices from the shared random sequence, composes the content, fills a dictionary from
// base() and passes both to add(). Traits such as attachments, structured forms and empty notes
// follow the loop index instead, so their numbers are fixed. Mail takes one step more: its picture
// and receipt are linked to the record by the id that add() returns. The number and order of draws
// decide the records that follow.
void Generator::mail() {
    const char* subjects[] = {"Dinner on Friday?",   "Invoice attached",       "Photos from the trip",
                              "Meeting notes",       "Your order has shipped", "Weekend plans",
                              "Re: the car service", "Welcome to the club"};
    for (int i = 0; i < 400; ++i) {
        const Person& p = somebody();
        bool outbound = pick(4) == 0;
        // Of 400 mails, 100 have an inline picture and 80 a receipt; multiples of 20 have both.
        bool picture = i % 4 == 0, attachment = i % 5 == 0;
        std::string subject = subjects[pick(8)];
        std::string cid = "img-" + std::to_string(i) + "@murvel.local";
        std::string att = "att-" + std::to_string(i) + "@murvel.local";
        // For a name without a space find() returns npos, and substr() then keeps the whole name.
        std::string text = "Hi " + p.name.substr(0, p.name.find(' ')) + ",\r\nthis is message number " +
                           std::to_string(i) + ".\r\n" +
                           (i % 6 == 0 ? "The Volvo ABC123 needs a service soon.\r\n" : "") + "Best regards";
        // The street is the one the lease names. At i = 42, a multiple of 6 and 7, a mail mentions
        // both the car and the address.
        if (i % 7 == 0) text += "\r\nSee you at Storgatan 12 later.";
        // The block stops short of the blank line that ends mail headers, because full and
        // summaryPart each append their own Content-Type first.
        std::string headers =
            std::string(outbound ? "" : "Delivered-To: sam@murvel.local\r\n") +
            "From: " + (outbound ? "Sam Lindqvist <sam@murvel.local>" : p.name + " <" + p.email + ">") +
            "\r\nTo: " + (outbound ? p.name + " <" + p.email + ">" : "Sam Lindqvist <sam@murvel.local>") +
            "\r\nSubject: " + subject + "\r\nMIME-Version: 1.0\r\n";
        // Only the greeting is taken from the text, up to its first line break. The cid: link must
        // equal the Content-ID of the picture's part below.
        std::string html = "<html><body><p>" + text.substr(0, text.find("\r\n")) + "</p><p>Message " +
                           std::to_string(i) + "</p>" + (picture ? "<img src=\"cid:" + cid + "\">" : "") +
                           "</body></html>";
        // The inner boundaries put a letter in front of this one. A letter at the end would make
        // "--mixed-1" the beginning of an inner delimiter, and a reader could take one for the
        // other.
        std::string b = "mixed-" + std::to_string(i);
        // The parts nest as mixed, related, alternative. The alternative part, with the plain text
        // and the HTML, is closed here; the other two stay open for the picture and the receipt.
        std::string full = headers + "Content-Type: multipart/mixed; boundary=\"" + b + "\"\r\n\r\n--" + b +
                           "\r\nContent-Type: multipart/related; boundary=\"r" + b + "\"\r\n\r\n--r" + b +
                           "\r\nContent-Type: multipart/alternative; boundary=\"a" + b + "\"\r\n\r\n--a" + b +
                           "\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + text + "\r\n--a" + b +
                           "\r\nContent-Type: text/html; charset=utf-8\r\n\r\n" + html + "\r\n--a" + b +
                           "--\r\n";
        std::string image = JpegWriter::gradient(48, 32, 9000u + static_cast<unsigned>(i));
        std::string pdf = attachment ? receipt(i) : std::string();
        if (picture) {
            full += "--r" + b + "\r\nContent-Type: image/jpeg\r\nContent-ID: <" + cid +
                    ">\r\nContent-Transfer-Encoding: base64\r\n\r\n" + ContentCipher::base64(image) + "\r\n";
        }
        // The related part closes after the picture and before the receipt, so the picture belongs
        // with the HTML while the receipt is an attachment of the whole mail.
        full += "--r" + b + "--\r\n";
        if (attachment) {
            full += "--" + b +
                    "\r\nContent-Type: application/pdf; name=\"receipt.pdf\"\r\nContent-Disposition: "
                    "attachment; "
                    "filename=\"receipt.pdf\"\r\nContent-ID: <" +
                    att + ">\r\nContent-Transfer-Encoding: base64\r\n\r\n" + ContentCipher::base64(pdf) +
                    "\r\n";
        }
        full += "--" + b + "--\r\n";
        // A one-part version of the mail, with the same headers but only the plain text. It
        // becomes the dictionary's "content", while the full message is the record's own content.
        std::string summaryPart = headers + "Content-Type: text/plain; charset=utf-8\r\n\r\n" + text + "\r\n";

        JsonDocument d = base("mail", when(), subject, "message/rfc822", i % 2 ? 5 : 7);
        set(d, "outbound", JsonValue(outbound));
        token(d, "person", p.id, p.name);
        tagSome(d);
        if (attachment) token(d, "tag", "receipts", "receipts");
        setText(d, "content", ContentCipher::base64(summaryPart));
        // inline_ stays false here; otherwise add() would set "content" to the whole message in
        // place of the short one.
        std::int64_t id = add(std::move(d), full, "message/rfc822", subject + " " + text);
        // The key is the bare cid, as in the HTML's link, without the angle brackets of the
        // Content-ID header.
        if (picture)
            archive_.addSubContent(id, cid, archive_.storeContent(image, "image/jpeg"), "image/jpeg");
        if (attachment)
            archive_.addSubContent(id, att, archive_.storeContent(pdf, "application/pdf"), "application/pdf");
    }
}

void Generator::sms() {
    const char* lines[] = {"On my way!",          "Can you buy milk?",   "Happy birthday!!",
                           "Running 10 min late", "Where are the keys?", "See you at the station",
                           "Great game yesterday"};
    const char* followUps[] = {"Call me when you are free.",
                               "The train is delayed again, so start without me.",
                               "Don't forget the tickets for Saturday, they are on the kitchen table.",
                               "Thanks for yesterday, it was lovely to see everyone."};
    for (int i = 0; i < 350; ++i) {
        const Person& p = somebody();
        bool inbound = pick(2) == 0;
        std::string text = lines[pick(7)];
        // Every fourth message gets a second sentence, taken in turn and without a draw: i = 1, 5,
        // 9 and 13 use entries 0 to 3, and i = 17 starts again at 0.
        if (i % 4 == 1) text += std::string(" ") + followUps[(i / 4) % 4];
        std::string contentType = keepsStructuredForm(i) ? "application/x.sms" : "text/plain";
        // The JSON is joined by hand, which holds because the phrases above have no double quote
        // or backslash.
        std::string content = keepsStructuredForm(i) ? R"({"content":")" + text + R"(","inbound":)" +
                                                           (inbound ? "true" : "false") + "}"
                                                     : text;
        JsonDocument d = base("sms", when(), (inbound ? "From: " : "To: ") + p.phone, contentType, 15);
        set(d, "outbound", JsonValue(!inbound));
        token(d, "person", p.id, p.name);
        // The body text is the plain message in both forms, so the JSON around it stays out.
        add(std::move(d), content, contentType, text, true);
    }
}

std::string Generator::callText(int type, const std::string& peer, int seconds) {
    if (type == 3) return "Missed call from " + peer;
    // Whole minutes are rounded down: 59 gives "59 s" and 119 gives "1 min".
    std::string length =
        seconds < 60 ? std::to_string(seconds) + " s" : std::to_string(seconds / 60) + " min";
    return (type == 2 ? "Outgoing call to " : "Incoming call from ") + peer + ", " + length;
}

void Generator::calls() {
    for (int i = 0; i < 250; ++i) {
        const Person& p = somebody();
        int type = 1 + pick(3);
        // A missed call takes no draw for its length, so calls use differing numbers of draws. The
        // others last 20 to 919 seconds.
        int seconds = type == 3 ? 0 : 20 + pick(900);
        std::string contentType = keepsStructuredForm(i) ? "application/x.call-log" : "text/plain";
        // The structured form identifies the other side by phone number, the readable one by name.
        std::string content = keepsStructuredForm(i)
                                  ? R"({"type":)" + std::to_string(type) + R"(,"peer":")" + p.phone +
                                        R"(","duration":)" + std::to_string(seconds) + "}"
                                  : callText(type, p.name, seconds);
        JsonDocument d = base("call", when(), (type == 2 ? "To: " : "From: ") + p.phone, contentType, 15);
        set(d, "outbound", JsonValue(type == 2));
        token(d, "person", p.id, p.name);
        add(std::move(d), content, contentType, p.name, true);
    }
}

void Generator::events() {
    const char* names[] = {"Dentist", "Team meeting",     "Birthday party",
                           "Flight",  "Parents' evening", "Football"};
    // Matched to names by index, so both arrays must keep the same order and length, and pick(6)
    // must fit them.
    const char* notes[] = {"Check-up at the clinic. Bring the insurance card.",
                           "Quarterly planning in room 4B.",
                           "Bring a present and the cake.",
                           "Check-in opens two hours before departure.",
                           "Ask about the school trip in the spring.",
                           "Kick-off on the north pitch, bring water."};
    for (int i = 0; i < 150; ++i) {
        int kind = pick(6);
        std::string summary = names[kind];
        const Place& place = kPlaces[pick(7)];
        std::int64_t start = when();
        // Lengths go round 30, 60, 90 and 120 minutes. The notes are left out where i % 5 is 4,
        // which is 30 of the 150 events.
        int minutes = 30 * (1 + i % 4);
        // Some calendars leave the notes empty.
        std::string text = EventCard::when(start, start + minutes * 60) + "\n" + place.name +
                           (i % 5 == 4 ? "" : std::string("\n") + notes[kind]);
        JsonDocument d = base("event", start, summary, "text/plain", 3);
        token(d, "location", place.name, place.name);
        const Person& who = somebody();
        token(d, "person", who.id, who.name);
        tagSome(d);
        // The body text has the summary and the place but not the notes, which are only in the
        // content.
        add(std::move(d), text, "text/plain", summary + " " + place.name, true);
    }
}

}  // namespace backend::sample
