// What an answer may cost: a body past the size limit, or one that expands far past what came over the wire,
// fails with a clear error, and the transport never holds more than the limit.
#include <gtest/gtest.h>
#include <zlib.h>

#include <future>

#include "net/CurlTransport.h"
#include "net/HttpSession.h"
#include "support/TlsTestServer.h"

namespace net {
namespace {

// `size` zero bytes, gzip-compressed (about a thousandth of their size).
std::string gzipOfZeros(std::size_t size) {
    z_stream z{};
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    std::string zeros(1 << 20, '\0'), out;
    char buffer[1 << 16];
    for (std::size_t done = 0; done < size;) {
        std::size_t n = std::min(zeros.size(), size - done);
        done += n;
        z.next_in = reinterpret_cast<Bytef*>(zeros.data());
        z.avail_in = static_cast<uInt>(n);
        int flush = done == size ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof buffer;
            deflate(&z, flush);
            out.append(buffer, sizeof buffer - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return out;
}

class AnswerLimitsTest : public ::testing::Test {
protected:
    void SetUp() override {
        HttpSession::setExtraCAFile(server.certificates().caFile);
        server.http().Get("/plain", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(plainText, "application/octet-stream");
        });
        server.http().Get("/bomb", [this](const httplib::Request&, httplib::Response& res) {
            res.set_header("Content-Encoding", "gzip");
            res.set_content(bomb, "application/json");
        });
        server.http().Get("/packed", [this](const httplib::Request&, httplib::Response& res) {
            res.set_header("Content-Encoding", "gzip");
            res.set_content(packed, "application/json");
        });
        server.start();
    }
    void TearDown() override {
        CurlTransport::setMaxAnswerBytes(0);
        HttpSession::setExtraCAFile("");
    }

    Result get(const char* path) {
        std::promise<Result> promise;
        Request r;
        r.url = server.url(path);
        session.dataTask(r, [&](Result result) { promise.set_value(std::move(result)); });
        auto future = promise.get_future();
        EXPECT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        return future.get();
    }

    // 3 MB that do not compress, of a type the server sends as they are (compressing them, to no gain, cost
    // the test most of its time).
    std::string plainText = [] {
        std::string text(3 << 20, '\0');
        std::uint32_t x = 12345;
        for (auto& c : text) c = static_cast<char>((x = x * 1103515245 + 12345) >> 24);
        return text;
    }();
    std::string bomb = gzipOfZeros(std::size_t{1} << 28);    // 256 MB from about 256 KB
    std::string packed = gzipOfZeros(std::size_t{1} << 19);  // below the ratio-free first megabyte
    support::TlsTestServer server;
    HttpSession session{"test.limits"};
};

TEST_F(AnswerLimitsTest, OversizedOrOverCompressedAnswersAreRefused) {
    CurlTransport::setMaxAnswerBytes(2 << 20);
    auto big = get("/plain");
    ASSERT_TRUE(big.error.has_value());
    EXPECT_EQ(big.error->code, base::Error::DataLengthExceedsMaximum);
    EXPECT_NE(big.error->description.find("larger"), std::string::npos) << big.error->description;
    EXPECT_FALSE(big.response.has_value());

    CurlTransport::setMaxAnswerBytes(0);  // the default: 64 MB
    auto expanded = get("/bomb");
    ASSERT_TRUE(expanded.error.has_value());
    EXPECT_EQ(expanded.error->code, base::Error::DataLengthExceedsMaximum);
    EXPECT_NE(expanded.error->description.find("expands"), std::string::npos) << expanded.error->description;

    // Within the limits, compressed or not, answers arrive whole.
    auto small = get("/packed");
    ASSERT_TRUE(small.ok());
    EXPECT_EQ(small.response->body.size(), std::size_t{1} << 19);
    auto plain = get("/plain");
    ASSERT_TRUE(plain.ok());
    EXPECT_EQ(plain.response->body.size(), std::size_t{3} << 20);
}

}  // namespace
}  // namespace net
