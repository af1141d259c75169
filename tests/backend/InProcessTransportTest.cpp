// The stand-in backend in the same process answers on a manual clock as the network would: a request from the
// main queue on the main queue, later; one that another queue's work sends and waits for (a provider's
// upload) at once, since on a manual clock that work runs on the main thread.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "InProcessTransport.h"
#include "base/DispatchQueue.h"
#include "net/HttpSession.h"
#include "support/ManualClockFixture.h"

namespace backendtest {
namespace {

class InProcessTransportTest : public support::ManualClockFixture {
protected:
    void TearDown() override {
        transport.reset();
        std::filesystem::remove_all(folder);
    }
    net::Request info() const {
        net::Request request;
        request.method = "GET";
        request.url = *net::URL::parse(std::string(backend::InProcessTransport::Origin) + "/Vello/info");
        request.headers.set("X-Tarvik-Version", "13");
        return request;
    }

    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("murvel-in-process-" + std::to_string(::getpid()));
    std::shared_ptr<backend::InProcessTransport> transport =
        std::make_shared<backend::InProcessTransport>(folder.string());
    net::HttpSession session{"in-process", transport};
};

TEST_F(InProcessTransportTest, AnswersTheMainQueueLaterAndAWaitingQueueAtOnce) {
    std::optional<int> fromMain;
    transport->send(info(), [&](net::Result result) { fromMain = static_cast<int>(result.status()); });
    EXPECT_FALSE(fromMain) << "answered before the main queue ran";
    runUntilIdle();
    EXPECT_EQ(fromMain, 200);

    std::optional<int> fromQueue;
    base::DispatchQueue::serial("uploads")->async([&] {
        auto result = session.sendSynchronously(info(), 10);
        fromQueue = static_cast<int>(result.status());
    });
    runUntilIdle();
    EXPECT_EQ(fromQueue, 200);
}

}  // namespace
}  // namespace backendtest
