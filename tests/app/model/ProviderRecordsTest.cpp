// Provider-type and connected-account records: the statistics keys, the failing mark, the local selection.
#include <gtest/gtest.h>

#include "app/Vello/VelloFixture.h"
#include "gfx/Image.h"
#include "model/ProviderType.h"
#include "model/UserProvider.h"

namespace murvel {
namespace {

TEST(UserProviderTest, StatisticsKeysReadTheCountsByPosition) {
    // The list is read as total, week and today in that order, so position 1 holds the 8 for the
    // week.
    UserProvider full(base::Dictionary{{"id", 7}, {"statistics", base::Array{120, 8, 1}}});
    EXPECT_EQ(full.customerStatisticsForKey("total"), base::Value(120));
    EXPECT_EQ(full.customerStatisticsForKey("week"), base::Value(8));
    EXPECT_EQ(full.customerStatisticsForKey("today"), base::Value(1));
    EXPECT_EQ(full.customerStatisticsForKey("month"), std::nullopt);

    UserProvider shortList(base::Dictionary{{"statistics", base::Array{120}}});
    EXPECT_EQ(shortList.customerStatisticsForKey("total"), base::Value(120));
    // A position past the end of the list gives no value, while the entries that are present can
    // still be read.
    EXPECT_EQ(shortList.customerStatisticsForKey("week"), std::nullopt);

    // Text is not taken as a list, even when it looks like a count.
    UserProvider notAList(base::Dictionary{{"statistics", "120"}});
    EXPECT_FALSE(notAList.statistics().has_value());
    EXPECT_EQ(notAList.customerStatisticsForKey("total"), std::nullopt);
}

TEST(UserProviderTest, FailedMarkAndProviderType) {
    // A record without the "failed" field counts as working.
    EXPECT_FALSE(UserProvider(base::Dictionary{{"id", 1}}).hasFailed());
    UserProvider failing(base::Dictionary{{"failed", true}, {"providerType", 12}});
    EXPECT_TRUE(failing.hasFailed());
    EXPECT_EQ(failing.providerType(), base::Value(12));
}

TEST(ProviderTypeTest, SelectionIsLocalAndNotCopied) {
    auto type =
        ProviderType::withDictionary(base::Dictionary{{"id", 3}, {"credentialType", 12}, {"dentId", 3}});
    EXPECT_EQ(type->credentialType(), base::Value(12));
    EXPECT_FALSE(type->isSelected());
    type->toggleSelected();
    EXPECT_TRUE(type->isSelected());
    // The mark is kept outside the record's values, which is why an object built from those values
    // below starts unselected.
    EXPECT_FALSE(type->values().contains("selected"));
    type->toggleSelected();
    EXPECT_FALSE(type->isSelected());
    // A reload makes new objects: the mark does not carry over.
    type->setSelected(true);
    EXPECT_FALSE(ProviderType(type->values()).isSelected());
}

// Gives the icon test the queue and the fake transport, so it can tell answers made at once from
// later ones and count requests.
class ProviderTypeIconTest : public VelloFixture {};

TEST_F(ProviderTypeIconTest, TheIconIsTheCarriedPictureOrTheFailure) {
    // A 1x1 PNG carried in the record.
    const char* png =
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";
    auto carried =
        ProviderType::withDictionary(base::Dictionary{{"id", 1}, {"imageType", "image/png"}, {"image", png}});
    // This record only names an address for its picture, which is not enough to give it an image.
    auto bare =
        ProviderType::withDictionary(base::Dictionary{{"id", 2}, {"imageURL", "https://store.example/icon"}});
    EXPECT_TRUE(carried->image());
    EXPECT_FALSE(bare->image());
    std::vector<std::string> events;
    // Both callbacks write into one list, so the order of successes and failures can be compared
    // as well as their number.
    auto note = [&](std::shared_ptr<gfx::Image> image, DentPtr type) {
        events.push_back(std::string(image ? "icon " : "none ") + type->identity().stringValue());
    };
    auto failed = [&](DentPtr type) { events.push_back("failure " + type->identity().stringValue()); };
    carried->requestProviderImageWithCompletion(note, failed);
    bare->requestProviderImageWithCompletion(note, failed);  // no digest: nothing to fetch
    EXPECT_EQ(events, std::vector<std::string>{"icon 1"});   // the carried icon at once
    runUntilIdle();
    // The failure is delivered through the main queue, after the call has returned, unlike the
    // carried icon.
    EXPECT_EQ(events, (std::vector<std::string>{"icon 1", "failure 2"}));
    // Neither path sent a request, not even for the record that has an image address.
    EXPECT_EQ(sent(), 0u);
}

}  // namespace
}  // namespace murvel
