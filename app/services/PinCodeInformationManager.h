// The PIN lock: the one class that speaks the PIN protocol with the backend, and the keeper of the lock's
// local state.
//
// The PIN itself is never stored: its SHA-256 digest (of the six ASCII digits, "%06d") is registered with the
// backend through a "credentials" post of type -3, and knowledge of it is proven by answering a challenge
// ("authenticate" "challenge" / "response"): the answer is the challenge XOR the digest, byte by byte.
//
// The instance methods send the requests (one exchange of each kind at a time per instance; a new one
// replaces the held one, whose answer is then ignored). Every completion runs exactly once, on the main
// queue. The class methods read and write the lock's user-defaults flags and decide whether the lock is due.
//
// The lock fails closed: a protection flag is written only after the backend accepted the change, an answer
// that is not a 32-byte challenge is a failure (the flags stay), a registration that gets no answer fails
// after RegistrationTimeout, and a lock that became due at an activation stays pending until a correct
// answer, however long the sign-in takes. Whether the lock is due is measured on the monotonic clock while
// the process lives (a wall clock set back cannot shorten the time away), and lock state that could not be
// read at launch counts as protection on with a lock pending. Only a removal this device made turns
// protection off: a challenge answered 404 does not.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Vello/AnswerDelivery.h"
#include "base/Subscription.h"
#include "base/Value.h"

namespace base {
class Timer;
}

namespace murvel {

class StringVelloRetriever;
class VelloPoster;

class PinCodeInformationManager : public std::enable_shared_from_this<PinCodeInformationManager> {
public:
    static constexpr const char* ProtectionEnabledKey = "PinCodeProtectionEnabled";
    static constexpr const char* ForcedKey = "PinCodeForcedKey";
    static constexpr const char* TimestampKey = "PinCodeTimestampKey";
    static constexpr const char* CheckActiveKey = "PinCodeCheckActiveKey";
    static constexpr const char* RetryCountKey = "PinCodeRetryCount";
    static constexpr double LockAfterSeconds = 300;
    static constexpr double DecisionWindowSeconds = 3;
    static constexpr double RegistrationTimeout = 30;

    using RegisterCompletion = std::function<void(bool success)>;
    using ChallengeCompletion = std::function<void(bool success, const std::optional<base::Data>& challenge)>;
    using ResponseCompletion = std::function<void(bool success, bool correct)>;

    static std::shared_ptr<PinCodeInformationManager> create();
    ~PinCodeInformationManager();

    void hashAndRegisterPinCode(int pinCode, RegisterCompletion completion);
    // `escapedDigest`: the escaped base64 text of a digest, or nothing to remove the PIN.
    void registerHashedPinCode(const std::optional<std::string>& escapedDigest,
                               RegisterCompletion completion);
    void deregisterPinCodeWithCompletion(RegisterCompletion completion);
    void sendChallengeWithCompletion(ChallengeCompletion completion);
    void sendResponse(const base::Data& answer, ResponseCompletion completion);

    // The digest of the PIN's six-digit text (32 bytes).
    static base::Data hashPinCode(int pinCode);
    // The answer to a challenge: challenge XOR digest, byte by byte (32 bytes); empty for another length.
    static base::Data answerForChallenge(const base::Data& challenge, int pinCode);
    // Standard base64 passed through the path-component escaper.
    static std::string escapedBase64(const base::Data& bytes);

    static bool isPinCodeProtectionEnabled();  // the stored flag; then refreshes it in the background
    static void updatePinCodeProtectionEnabled();
    static bool pinCodeTimerExpired();
    static void resetPinCodeTimer(bool forced);
    // Notes the activation time; with protection on, a lock that is due now (300 s in the background, or the
    // first activation of the process) becomes a pending lock. At the first activation, settings that could
    // not be read turn protection on with a lock pending.
    static void activatePinCodeCheck();
    static std::int64_t getPinCodeRetryCount();
    static void setPinCodeRetryCount(std::int64_t count);
    // The account left: its lock is no longer this device's (protection off, nothing pending, count 0).
    static void forgetAccountLock();
    // Forget that this process has been activated and the times it noted (tests).
    static void resetProcessState();

private:
    PinCodeInformationManager() = default;
    void finishRegistration(std::uint64_t generation, bool success, bool enabled);
    void finishChallenge(const void* request, bool success, std::optional<base::Data> challenge);
    void finishResponse(const void* request, bool success, bool correct, bool countAnswer);
    void onMain(std::function<void(PinCodeInformationManager&)> task);

    RequestSlot<VelloPoster> poster_;
    RegisterCompletion posterCompletion_;
    std::shared_ptr<base::Timer> posterTimeout_;
    std::uint64_t posterGeneration_ = 0;
    RequestSlot<StringVelloRetriever> challengeRetriever_;
    ChallengeCompletion challengeRetrieverCompletion_;
    RequestSlot<StringVelloRetriever> responseRetriever_;
    ResponseCompletion responseRetrieverCompletion_;
    std::shared_ptr<PinCodeInformationManager> selfReference_;
};

}  // namespace murvel
