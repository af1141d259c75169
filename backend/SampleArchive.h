// The generated sample archive of one person over several years (deterministic: the same records every
// time): contacts with pictures and duplicates, mail with HTML, attachments and inline pictures, SMS,
// calls, events, photos with places and near-duplicates, documents, notes, location stays, music plays,
// service-made records; tags, pinmarks, topics, two connected accounts and unread messages.
#pragma once

#include "Commands.h"

#include <cstdint>
#include <string>

namespace backend {

class SampleArchive {
public:
    // `times`: how many rounds of the person's own records (mail, messages, calls, events, photos, documents,
    // notes, stays, service-made pages) to make; later rounds continue the random sequence, so their records
    // are new ones. People, the wider circle, music plays, tags, topics and accounts are made once.
    //
    // The records span six years ending at the start of the reference day (UTC) of `reference` (seconds since
    // 1970; 0: now), so that the archive reaches the present; the same reference day gives the same archive.
    static void fill(Commands& commands, int times = 1, std::int64_t reference = 0);
    // The start (00:00 UTC) of the day of `at` (0: now).
    static std::int64_t referenceDay(std::int64_t at = 0);
    // The demo account that demo mode signs in to (made on first use; nobody signs in to it with a password):
    // its account id.
    static std::string demoAccountId(Commands& commands);
};

}  // namespace backend
