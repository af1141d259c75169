// The generated sample archive of one person over several years (deterministic: the same records every
// time): contacts with pictures and duplicates, mail with HTML, attachments and inline pictures, SMS,
// calls, events, photos with places and near-duplicates, documents, notes, location stays, music plays,
// service-made records; tags, pinmarks, topics, two connected accounts and unread messages.
#pragma once

#include "Commands.h"

namespace backend {

class SampleArchive {
public:
    // `times`: how many rounds of the person's own records (mail, messages, calls, events, photos, documents,
    // notes, stays, service-made pages) to make; later rounds continue the random sequence, so their records are
    // new ones. People, the wider circle, music plays, tags, topics and accounts are made once.
    static void fill(Commands& commands, int times = 1);
};

}  // namespace backend
