// The backend's JSON answers as the application reads them. The first byte picks the reader, the rest is the
// answer's text: 0 a query page into records, 1 a sign-in answer, 2 the preferences, 3 the people, tag and
// pinmark lists, 4 a reverse-geocoding answer.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "LoginController.h"
#include "base/DispatchQueue.h"
#include "base/Json.h"
#include "model/DeetSearchToken.h"
#include "model/Dent.h"
#include "model/PeopleCellData.h"
#include "model/Pinmark.h"
#include "model/PreferencesManager.h"
#include "model/QueryVelloRetriever.h"
#include "model/ReverseGeolocationLookup.h"
#include "model/TagCellData.h"

// Nothing the readers return is checked, so a fault shows only as a crash or a sanitizer report.
// Empty input and text that does not parse as JSON end before any reader runs.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Static, so the queue is switched once per process, on the first input and before any reader
    // can post work to it.
    static const bool quiet =
        (base::DispatchQueue::setDeterministicForTesting(true), true);  // nothing runs behind
    (void)quiet;
    if (size < 1) return 0;
    std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    auto answer = base::Json::parse(text);
    if (!answer) return 0;
    // The remainder lets every byte value reach a reader: 7 picks case 2, just as 2 does.
    switch (data[0] % 5) {
        case 0:
            // An answer of another shape, such as an object where a page is expected, is passed
            // over; the other list and object cases do the same.
            if (const auto* page = answer->getArray()) {
                for (const auto& dent : murvel::QueryVelloRetriever::dentsFromArray(*page)) {
                    (void)dent->title();
                    (void)dent->categories();
                    (void)dent->description();
                    (void)dent->dateDescription();
                }
            }
            break;
        case 1:
            (void)murvel::LoginController::sessionIdFromAnswer(*answer);
            break;
        case 2: {
            // One manager serves all inputs of the process, so whatever it keeps from one answer
            // is still there for the next.
            static auto preferences = murvel::PreferencesManager::make();
            (void)preferences->rawPreferencesFromResponse(*answer);
            for (const auto& group : preferences->preferenceGroupsFromJSON(*answer)) {
                for (const auto& item : group.preferences()) {
                    if (auto value = item.value()) (void)murvel::PreferencesManager::textValue(*value);
                }
            }
            break;
        }
        case 3:
            if (const auto* list = answer->getArray()) {
                (void)murvel::Pinmark::pinmarksFromArray(*list);
                (void)murvel::DeetSearchToken::searchTokensForItems(*list);
                // The two cell readers take one dictionary at a time, each its own copy; elements
                // of any other type are skipped.
                for (const auto& element : *list) {
                    if (const auto* entry = element.getDictionary()) {
                        (void)murvel::PeopleCellData::PeopleCellDataWithData(entry->copy());
                        (void)murvel::TagCellData::TagCellDataWithData(entry->copy());
                    }
                }
            }
            break;
        case 4:
            if (const auto* object = answer->getDictionary()) {
                (void)murvel::ReverseGeolocationLookup::pickTopicLocationName(
                    object->getDictionary("address"));
            }
            break;
    }
    // Work the readers queued is dropped here, so that it cannot run during a later input. The
    // early returns above need no such step, as no reader has run by then.
    base::DispatchQueue::discardPendingForTesting();
    return 0;
}
