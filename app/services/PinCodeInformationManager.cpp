#include "services/PinCodeInformationManager.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>
#include <optional>

#include "Vello/AnswerDelivery.h"
#include "Vello/DataRetriever.h"
#include "Vello/RequestHelpers.h"
#include "Vello/Session.h"
#include "base/Clock.h"
#include "base/Crypto.h"
#include "base/DispatchQueue.h"
#include "base/Log.h"
#include "base/SharedSelf.h"
#include "base/Text.h"
#include "base/Timer.h"
#include "base/UserDefaults.h"
#include "model/BackendCommands.h"

namespace murvel {

namespace {

std::atomic<bool> processActivated{false};

// The flags of the registration and answer completions, by name.
constexpr bool PinRequestSucceeded = true, PinRequestFailed = false;
constexpr bool PinProtectionNotEnabled = false;
constexpr bool PinAnswerNotCorrect = false;
constexpr bool CountTheAnswer = true, DoNotCountTheAnswer = false;

// The background and activation times this process noted, on the monotonic clock (nothing when not noted).
struct MonotonicStamps {
    std::mutex mutex;
    std::optional<double> background, activated;
};
MonotonicStamps& stamps() {
    static MonotonicStamps instance;
    return instance;
}

base::UserDefaults& pinDefaults() {
    return base::UserDefaults::standard();
}
double wallNow() {
    return base::Clock::current().now();
}
double monotonicNow() {
    return base::Clock::current().monotonic();
}
// Stored times are compared in whole seconds.
double wholeSeconds(const char* key) {
    return std::trunc(pinDefaults().doubleForKey(key));
}

// How long the application has been away: the wall-clock difference of the stored time, but never less than
// the monotonic time this process measured. A wall clock that went back past the stored time tells nothing
// of the time away: the lock is then as due as can be.
double secondsAway(double now) {
    double away = now - wholeSeconds(PinCodeInformationManager::TimestampKey);
    if (away < 0) return std::numeric_limits<double>::infinity();
    std::lock_guard lock(stamps().mutex);
    if (stamps().background) away = std::max(away, monotonicNow() - *stamps().background);
    return away;
}

// Seconds since the activation, monotonic when this process noted it.
double secondsSinceActivation(double now, double activated) {
    std::lock_guard lock(stamps().mutex);
    return stamps().activated ? monotonicNow() - *stamps().activated : now - activated;
}

// The decoded challenge of an answer text: percent escapes removed, then strict base64; exactly 32 bytes.
std::optional<base::Data> decodeChallenge(const std::string& text) {
    auto unescaped = base::percentDecodeBytes(text);
    if (!unescaped) return std::nullopt;
    auto data = base::Crypto::base64Decode(*unescaped);
    if (!data || data->size() != 32) return std::nullopt;
    return data;
}

}  // namespace

std::shared_ptr<PinCodeInformationManager> PinCodeInformationManager::create() {
    return std::shared_ptr<PinCodeInformationManager>(new PinCodeInformationManager());
}

PinCodeInformationManager::~PinCodeInformationManager() {
    if (posterTimeout_) posterTimeout_->invalidate();
}

void PinCodeInformationManager::onMain(std::function<void(PinCodeInformationManager&)> task) {
    auto weak = base::weakSelf(this);
    base::DispatchQueue::main()->async([weak, task = std::move(task)] {
        if (auto self = weak.lock()) task(*self);
    });
}

// --- Digest and answer ---

base::Data PinCodeInformationManager::hashPinCode(int pinCode) {
    char text[16];
    std::snprintf(text, sizeof text, "%06d", pinCode);
    return base::Crypto::sha256(std::string_view(text, 6));
}

base::Data PinCodeInformationManager::answerForChallenge(const base::Data& challenge, int pinCode) {
    if (challenge.size() != 32) return base::Data();
    base::Data digest = hashPinCode(pinCode);
    std::vector<std::uint8_t> answer(32);
    for (std::size_t i = 0; i < 32; ++i) answer[i] = challenge.bytes()[i] ^ digest.bytes()[i];
    return base::Data(std::move(answer));
}

std::string PinCodeInformationManager::escapedBase64(const base::Data& bytes) {
    return stringByAddingPercentEscapesForNonASCIICharacters(base::Crypto::base64Encode(bytes.view()));
}

// --- Registration ---

void PinCodeInformationManager::hashAndRegisterPinCode(int pinCode, RegisterCompletion completion) {
    registerHashedPinCode(escapedBase64(hashPinCode(pinCode)), std::move(completion));
}

void PinCodeInformationManager::deregisterPinCodeWithCompletion(RegisterCompletion completion) {
    registerHashedPinCode(std::nullopt, std::move(completion));
}

void PinCodeInformationManager::registerHashedPinCode(const std::optional<std::string>& escapedDigest,
                                                      RegisterCompletion completion) {
    const bool enabled = escapedDigest.has_value();
    base::Dictionary keys;
    keys.set("secret", enabled ? base::Value(*escapedDigest) : base::Value());
    auto poster = CredentialsPost::post(Session::current().userUuid().value_or(""),
                                        CredentialsPost::PinRegistration, std::move(keys));
    // A replaced registration is answered now: it is no longer followed.
    if (posterCompletion_) {
        auto replaced = std::move(posterCompletion_);
        posterCompletion_ = nullptr;
        base::DispatchQueue::main()->async([replaced] { replaced(false); });
    }
    if (posterTimeout_) posterTimeout_->invalidate();
    const std::uint64_t generation = ++posterGeneration_;
    if (!poster) {
        base::DispatchQueue::main()->async([completion] {
            if (completion) completion(false);
        });
        return;
    }
    posterCompletion_ = std::move(completion);
    auto weak = base::weakSelf(this);
    posterTimeout_ = base::Timer::scheduledTimer(RegistrationTimeout, false, [weak, generation] {
        if (auto self = weak.lock())
            self->finishRegistration(generation, PinRequestFailed, PinProtectionNotEnabled);
    });
    poster_.request = poster;
    poster_.observation = deliverOnMain(
        poster, weak, &PinCodeInformationManager::poster_,
        [generation, enabled](PinCodeInformationManager& self, const std::shared_ptr<VelloPoster>& p) {
            self.finishRegistration(generation, p->response().has_value(), enabled);
        });
    poster->post();
}

void PinCodeInformationManager::finishRegistration(std::uint64_t generation, bool success, bool enabled) {
    if (generation != posterGeneration_ || !posterCompletion_) return;  // replaced, timed out or answered
    auto completion = std::move(posterCompletion_);
    posterCompletion_ = nullptr;
    poster_.reset();
    if (posterTimeout_) posterTimeout_->invalidate();
    posterTimeout_.reset();
    if (success) {
        // Only a change the backend accepted changes the lock's state.
        pinDefaults().setBool(ProtectionEnabledKey, enabled);
        pinDefaults().setInteger(RetryCountKey, 0);
        pinDefaults().setBool(ForcedKey, false);
    }
    if (completion) completion(success);
}

// --- Challenge and response ---

void PinCodeInformationManager::sendChallengeWithCompletion(ChallengeCompletion completion) {
    auto request = BackendCommands::authenticateChallenge();
    challengeRetriever_.observation.cancel();
    if (challengeRetrieverCompletion_) {
        auto replaced = std::move(challengeRetrieverCompletion_);
        base::DispatchQueue::main()->async([replaced] { replaced(false, std::nullopt); });
    }
    challengeRetriever_.request = request;
    challengeRetrieverCompletion_ = std::move(completion);
    auto weak = base::weakSelf(this);
    const void* key = request.get();
    // Every failure is the lock's own to tell: a 404 says that no PIN is set (a success without a challenge).
    request->setErrorHandler([](const RequestFailure&) { return FailureReport::byOwner; });
    // finishChallenge() hands over only the answer of the challenge still asked for.
    challengeRetriever_.observation = deliverOnMain(
        request, weak, anyAnswer,
        [key](PinCodeInformationManager& self, const std::shared_ptr<StringVelloRetriever>& r) {
            auto text = r->response();
            if (!text) {
                auto failure = r->failure();
                self.finishChallenge(key, failure && failure->status == 404, std::nullopt);
                return;
            }
            auto challenge = decodeChallenge(*text);
            if (!challenge) {
                // Not a 32-byte challenge: nothing to answer, and nothing to conclude about the lock.
                base::Log::warning("[PinCodeInformationManager]: the challenge is not 32 bytes of base64");
                self.finishChallenge(key, false, std::nullopt);
                return;
            }
            self.finishChallenge(key, true, std::move(challenge));
        });
    request->fetch();
}

void PinCodeInformationManager::finishChallenge(const void* request, bool success,
                                                std::optional<base::Data> challenge) {
    if (challengeRetriever_.request.get() != request || !challengeRetrieverCompletion_) return;
    auto completion = std::move(challengeRetrieverCompletion_);
    challengeRetrieverCompletion_ = nullptr;
    challengeRetriever_.observation.cancel();
    challengeRetriever_.request.reset();
    completion(success, challenge);
}

void PinCodeInformationManager::sendResponse(const base::Data& answer, ResponseCompletion completion) {
    responseRetriever_.observation.cancel();
    if (responseRetrieverCompletion_) {
        auto replaced = std::move(responseRetrieverCompletion_);
        base::DispatchQueue::main()->async([replaced] { replaced(PinRequestFailed, PinAnswerNotCorrect); });
    }
    responseRetrieverCompletion_ = std::move(completion);
    auto request = answer.size() == 32 ? BackendCommands::authenticateResponse(answer.toString()) : nullptr;
    responseRetriever_.request = request;
    if (!request) {
        auto weak = base::weakSelf(this);
        base::DispatchQueue::main()->async([weak] {
            if (auto self = weak.lock())
                self->finishResponse(nullptr, PinRequestFailed, PinAnswerNotCorrect, DoNotCountTheAnswer);
        });
        return;
    }
    auto weak = base::weakSelf(this);
    const void* key = request.get();
    // Every failure is the lock's own to tell; a 404 counts as done, the answer not correct and not counted.
    request->setErrorHandler([](const RequestFailure&) { return FailureReport::byOwner; });
    responseRetriever_.observation =
        deliverOnMain(request, weak, anyAnswer,
                      [key](PinCodeInformationManager& self, const std::shared_ptr<StringVelloRetriever>& r) {
                          auto text = r->response();
                          if (!text) {
                              auto failure = r->failure();
                              self.finishResponse(key, failure && failure->status == 404, PinAnswerNotCorrect,
                                                  DoNotCountTheAnswer);
                              return;
                          }
                          self.finishResponse(key, PinRequestSucceeded, *text == "true", CountTheAnswer);
                      });
    request->fetch();
}

void PinCodeInformationManager::finishResponse(const void* request, bool success, bool correct,
                                               bool countAnswer) {
    if (responseRetriever_.request.get() != request || !responseRetrieverCompletion_) return;
    auto completion = std::move(responseRetrieverCompletion_);
    responseRetrieverCompletion_ = nullptr;
    responseRetriever_.observation.cancel();
    responseRetriever_.request.reset();
    completion(success, correct);
    if (!countAnswer) return;
    if (correct) {
        pinDefaults().setInteger(RetryCountKey, 0);
        pinDefaults().setBool(ForcedKey, false);
    } else {
        pinDefaults().setInteger(RetryCountKey, pinDefaults().integerForKey(RetryCountKey) + 1);
    }
}

// --- The lock's state ---

bool PinCodeInformationManager::isPinCodeProtectionEnabled() {
    bool enabled = pinDefaults().boolForKey(ProtectionEnabledKey);
    updatePinCodeProtectionEnabled();
    return enabled;
}

void PinCodeInformationManager::updatePinCodeProtectionEnabled() {
    auto manager = create();
    manager->selfReference_ = manager;
    manager->sendChallengeWithCompletion([manager](bool success, const std::optional<base::Data>& challenge) {
        // A challenge shows a PIN is registered. No challenge (404) turns nothing off: only a removal made
        // from this device does, so a PIN removed behind its back leaves the lock on.
        if (success && challenge) pinDefaults().setBool(ProtectionEnabledKey, true);
        manager->selfReference_.reset();
    });
}

bool PinCodeInformationManager::pinCodeTimerExpired() {
    if (pinDefaults().boolForKey(ForcedKey)) return true;
    double activated = wholeSeconds(CheckActiveKey);
    if (activated == 0) return false;
    double now = wallNow();
    if (secondsSinceActivation(now, activated) > DecisionWindowSeconds) return false;
    return secondsAway(now) >= LockAfterSeconds;
}

void PinCodeInformationManager::resetPinCodeTimer(bool forced) {
    if (forced) pinDefaults().setBool(ForcedKey, true);
    pinDefaults().setDouble(TimestampKey, wallNow());
    std::lock_guard lock(stamps().mutex);
    stamps().background = monotonicNow();
}

void PinCodeInformationManager::activatePinCodeCheck() {
    double now = wallNow();
    pinDefaults().setDouble(CheckActiveKey, now);
    {
        std::lock_guard lock(stamps().mutex);
        stamps().activated = monotonicNow();
    }
    bool launch = !processActivated.exchange(true);
    if (launch && pinDefaults().loadedUnreadable()) {
        // What the lock's state was is lost: it may have been on.
        pinDefaults().setBool(ProtectionEnabledKey, true);
        pinDefaults().setBool(ForcedKey, true);
        return;
    }
    if (!pinDefaults().boolForKey(ProtectionEnabledKey)) return;
    // Decided now, so that a slow sign-in cannot let the decision window pass unlocked.
    if (launch || secondsAway(now) >= LockAfterSeconds) pinDefaults().setBool(ForcedKey, true);
}

std::int64_t PinCodeInformationManager::getPinCodeRetryCount() {
    return pinDefaults().integerForKey(RetryCountKey);
}

void PinCodeInformationManager::setPinCodeRetryCount(std::int64_t count) {
    pinDefaults().setInteger(RetryCountKey, count);
}

void PinCodeInformationManager::forgetAccountLock() {
    pinDefaults().setBool(ProtectionEnabledKey, false);
    pinDefaults().setBool(ForcedKey, false);
    pinDefaults().setInteger(RetryCountKey, 0);
}

void PinCodeInformationManager::resetProcessState() {
    processActivated.store(false);
    std::lock_guard lock(stamps().mutex);
    stamps().background.reset();
    stamps().activated.reset();
}

}  // namespace murvel
