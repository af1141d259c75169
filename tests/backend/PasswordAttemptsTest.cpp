// The limits on wrong passwords and reset requests, on a set clock: a stranger's attempts do not lock the
// owner out, guesses spread over addresses or accounts meet a ceiling, and the counts stay bounded.
#include "PasswordAttempts.h"

#include <gtest/gtest.h>

#include <string>

namespace backendtest {
namespace {

using backend::PasswordAttempts;

int allowedOf(PasswordAttempts& attempts, int tries, const std::string& account, const std::string& address,
              std::int64_t now) {
    int allowed = 0;
    for (int i = 0; i < tries; ++i) allowed += attempts.reserve(account, address, now) ? 1 : 0;
    return allowed;
}

TEST(PasswordAttemptsTest, StrangersMeetTheirLimitsWhileTheOwnerStillLogsIn) {
    PasswordAttempts attempts;
    const std::int64_t now = 1'700'000'000;
    ASSERT_TRUE(attempts.reserve("owner@example.com", "10.0.0.1", now));
    attempts.succeeded("owner@example.com", "10.0.0.1", now);  // the owner's address, trusted from now on

    // One stranger's address: the account's limit there, nowhere else.
    EXPECT_EQ(allowedOf(attempts, 50, "owner@example.com", "10.0.0.66", now), PasswordAttempts::PairLimit);
    // Guesses spread over many addresses meet the account's ceiling.
    int spread = 0;
    for (int i = 0; i < 50; ++i)
        spread += allowedOf(attempts, 1, "owner@example.com", "10.1.0." + std::to_string(i), now);
    EXPECT_EQ(spread + PasswordAttempts::PairLimit, PasswordAttempts::AccountLimit);
    // One address over many accounts meets its own.
    int sprayed = 0;
    for (int i = 0; i < 50; ++i)
        sprayed += allowedOf(attempts, 1, "n" + std::to_string(i) + "@example.com", "10.0.0.1", now);
    EXPECT_EQ(sprayed, PasswordAttempts::AddressLimit);

    // The owner's own address is still heard, and a right password there takes its attempt back.
    EXPECT_TRUE(attempts.reserve("owner@example.com", "10.0.0.1", now));
    attempts.succeeded("owner@example.com", "10.0.0.1", now);
    // The owner's own wrong passwords are limited too.
    EXPECT_EQ(allowedOf(attempts, 50, "owner@example.com", "10.0.0.1", now), PasswordAttempts::PairLimit);

    // Every limit ends with its window (and with a clock set back).
    const std::int64_t later = now + PasswordAttempts::Window;
    EXPECT_TRUE(attempts.reserve("owner@example.com", "10.0.0.66", later));
    EXPECT_TRUE(attempts.reserve("n49@example.com", "10.0.0.1", later));
    EXPECT_TRUE(attempts.reserve("owner@example.com", "10.1.0.49", now - 10));

    // A reset ends the trust: the owner's address counts as a stranger's again.
    attempts.passwordReset("owner@example.com");
    const std::int64_t after = later + PasswordAttempts::Window;
    int again = 0;
    for (int i = 0; i < 50; ++i)
        again += allowedOf(attempts, 1, "m" + std::to_string(i) + "@example.com", "10.0.0.1", after);
    EXPECT_EQ(again, PasswordAttempts::AddressLimit);
    EXPECT_FALSE(attempts.reserve("owner@example.com", "10.0.0.1", after));
}

TEST(PasswordAttemptsTest, CountsStayBoundedWhateverTheNames) {
    PasswordAttempts attempts;
    const std::string longName(4000, 'x');
    for (int i = 0; i < 3 * static_cast<int>(PasswordAttempts::MostKept); ++i)
        attempts.reserve(longName + std::to_string(i),
                         "10.2." + std::to_string(i / 256) + "." + std::to_string(i % 256), 1000);
    EXPECT_LE(attempts.entries(), 3 * PasswordAttempts::MostKept);
}

TEST(PasswordAttemptsTest, ResetRequestsAreLimitedPerAccountAndPerAddress) {
    PasswordAttempts attempts;
    const std::int64_t now = 1'700'000'000;
    EXPECT_TRUE(attempts.resetRequest("acct", "10.0.0.1", now));
    EXPECT_FALSE(attempts.resetRequest("acct", "10.0.0.2", now + 1));
    EXPECT_TRUE(attempts.resetRequest("acct", "10.0.0.2", now + PasswordAttempts::ResetInterval));
    int fromOne = 0;
    for (int i = 0; i < 20; ++i)
        fromOne += attempts.resetRequest("a" + std::to_string(i), "10.0.0.3", now) ? 1 : 0;
    EXPECT_EQ(fromOne, PasswordAttempts::ResetAddressLimit);
}

}  // namespace
}  // namespace backendtest
