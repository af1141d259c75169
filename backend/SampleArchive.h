// The generated sample archive of one person over several years (deterministic: the same records every
// time): contacts with pictures and duplicates, mail with HTML, attachments and inline pictures, SMS,
// calls, events, photos with places and near-duplicates, documents, notes, location stays, music plays,
// service-made records; tags, pinmarks, topics, two connected accounts and unread messages.
#pragma once

#include "Commands.h"

namespace backend {

class SampleArchive {
public:
    static void fill(Commands& commands);
};

}  // namespace backend
