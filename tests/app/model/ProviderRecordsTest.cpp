// Provider-type and connected-account records: the statistics keys, the failing mark, the local selection.
#include <gtest/gtest.h>

#include "model/ProviderType.h"
#include "model/UserProvider.h"

namespace murvel {
namespace {

TEST(UserProviderTest, StatisticsKeysReadTheCountsByPosition) {
    UserProvider full(base::Dictionary{{"id", 7}, {"statistics", base::Array{120, 8, 1}}});
    EXPECT_EQ(full.customerStatisticsForKey("total"), base::Value(120));
    EXPECT_EQ(full.customerStatisticsForKey("week"), base::Value(8));
    EXPECT_EQ(full.customerStatisticsForKey("today"), base::Value(1));
    EXPECT_EQ(full.customerStatisticsForKey("month"), std::nullopt);

    UserProvider shortList(base::Dictionary{{"statistics", base::Array{120}}});
    EXPECT_EQ(shortList.customerStatisticsForKey("total"), base::Value(120));
    EXPECT_EQ(shortList.customerStatisticsForKey("week"), std::nullopt);

    UserProvider notAList(base::Dictionary{{"statistics", "120"}});
    EXPECT_FALSE(notAList.statistics().has_value());
    EXPECT_EQ(notAList.customerStatisticsForKey("total"), std::nullopt);
}

TEST(UserProviderTest, FailedMarkAndProviderType) {
    EXPECT_FALSE(UserProvider(base::Dictionary{{"id", 1}}).hasFailed());
    UserProvider failing(base::Dictionary{{"failed", true}, {"providerType", 12}});
    EXPECT_TRUE(failing.hasFailed());
    EXPECT_EQ(failing.providerType(), base::Value(12));
}

TEST(ProviderTypeTest, SelectionIsLocalAndNotCopied) {
    auto type = ProviderType::withDictionary(base::Dictionary{{"id", 3}, {"credentialType", 12}, {"dentId", 3}});
    EXPECT_EQ(type->credentialType(), base::Value(12));
    EXPECT_FALSE(type->isSelected());
    type->toggleSelected();
    EXPECT_TRUE(type->isSelected());
    EXPECT_FALSE(type->values().contains("selected"));
    type->toggleSelected();
    EXPECT_FALSE(type->isSelected());
    // A reload makes new objects: the mark does not carry over.
    type->setSelected(true);
    EXPECT_FALSE(ProviderType(type->values()).isSelected());
}

}  // namespace
}  // namespace murvel
