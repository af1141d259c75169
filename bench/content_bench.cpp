// Decryption of a 5 MB object by the content store (digest decoded, key and IV taken from it, AES-256-CBC)
// against a bare OpenSSL EVP decrypt of the same bytes with the same key (target: at most 1.3x).
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <chrono>
#include <string>

#include "Vello/ContentRetriever.h"
#include "base/Crypto.h"

namespace {

struct Object {
    std::string digest;
    std::string key, iv;
    std::string cipher;
};

const Object& object() {
    static const Object o = [] {
        Object o;
        std::string raw(64, '\0');
        for (int i = 0; i < 64; ++i) raw[static_cast<std::size_t>(i)] = static_cast<char>(i * 7 + 3);
        o.digest = base::Crypto::base64UrlEncode(raw);
        o.iv = raw.substr(16, 16);
        o.key = raw.substr(32, 32);
        std::string plain(5 * 1024 * 1024, '\0');
        for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<char>((i * 2654435761u) >> 13);
        o.cipher = base::Crypto::aes256CbcEncrypt(o.key, o.iv, plain)->toString();
        return o;
    }();
    return o;
}

std::size_t bareDecrypt(const Object& o, std::string& out) {
    out.resize(o.cipher.size() + 16);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int n1 = 0, n2 = 0;
    EVP_DecryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, reinterpret_cast<const unsigned char*>(o.key.data()),
                       reinterpret_cast<const unsigned char*>(o.iv.data()));
    EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n1,
                      reinterpret_cast<const unsigned char*>(o.cipher.data()),
                      static_cast<int>(o.cipher.size()));
    EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + n1, &n2);
    EVP_CIPHER_CTX_free(ctx);
    return static_cast<std::size_t>(n1 + n2);
}

void BM_BareEvpDecrypt(benchmark::State& state) {
    const auto& o = object();
    std::string out;
    for (auto _ : state) benchmark::DoNotOptimize(bareDecrypt(o, out));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * o.cipher.size()));
}

void BM_ContentStoreDecrypt(benchmark::State& state) {
    const auto& o = object();
    for (auto _ : state)
        benchmark::DoNotOptimize(murvel::ContentRetriever::decryptedData(o.cipher, o.digest));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * o.cipher.size()));
}

// Both sides interleaved in one loop, so that a busy machine slows both alike; "ratio" is the content
// store's time over the bare decrypt's.
void BM_ContentStoreOverBareEvp(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const auto& o = object();
    std::string out;
    Clock::duration bare{}, store{};
    for (auto _ : state) {
        auto t0 = Clock::now();
        benchmark::DoNotOptimize(bareDecrypt(o, out));
        auto t1 = Clock::now();
        benchmark::DoNotOptimize(murvel::ContentRetriever::decryptedData(o.cipher, o.digest));
        auto t2 = Clock::now();
        bare += t1 - t0;
        store += t2 - t1;
    }
    state.counters["ratio"] = std::chrono::duration<double>(store) / std::chrono::duration<double>(bare);
}

BENCHMARK(BM_BareEvpDecrypt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContentStoreDecrypt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContentStoreOverBareEvp)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
