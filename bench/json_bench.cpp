// JSON: our parse-and-build of base::Value against RapidJSON's own Document parse of the same bytes,
// for a ~20 MB array of record-like objects and for a 40-record page; and compact write throughput.
// Each timed round reads the document and frees it again, on both sides. *_OursOverDocument read both in
// every iteration and give the median ratio: the figure to compare on a shared machine. Targets, in the build
// the programs ship with: the 20 MB document no slower than the Document (at least 1.0x), the 40-record page
// at least 1.1x faster.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

// RapidJSON at its best: with its vector scans, as our reader uses them.
#if defined(__SSE2__)
#define RAPIDJSON_SSE2
#endif
#include <rapidjson/document.h>

#include "base/Json.h"

namespace {

std::string randomWord(std::mt19937& random, int minLength, int maxLength) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz      ";
    std::uniform_int_distribution<int> length(minLength, maxLength), letter(0, sizeof letters - 2);
    std::string s(static_cast<std::size_t>(length(random)), ' ');
    for (char& c : s) c = letters[letter(random)];
    return s;
}

base::Value makeRecord(std::mt19937& random, int index) {
    std::uniform_int_distribution<int> deetCount(2, 5);
    base::Array deets;
    int n = deetCount(random);
    for (int i = 0; i < n; ++i)
        deets.push_back(base::Dictionary{
            {"type", i % 2 ? "tag" : "person"}, {"value", randomWord(random, 4, 24)}, {"weight", 0.125 * i}});
    return base::Dictionary{
        {"dentId", std::to_string(1000000000 + index)
                       .insert(0, 1, 'D')
                       .append(1, '-')
                       .append(randomWord(random, 12, 12))},
        {"uuid", "6F9619FF-8B86-D011-B42D-00C04FC9" + std::to_string(1000 + index % 9000)},
        {"created", std::int64_t(1600000000000) + index * 3217},
        {"modified", 1600000000.5 + index * 1.75},
        {"category", index % 3 ? "mail" : "photo"},
        {"title", randomWord(random, 10, 40)},
        {"summary", randomWord(random, 40, 160)},
        {"size", index * 37 % 100000},
        {"score", 1.0 / (index + 3)},
        {"flagged", index % 7 == 0},
        {"parent", nullptr},
        {"deets", deets},
    };
}

std::string makeDocument(std::size_t minimumBytes, std::size_t maximumRecords) {
    std::mt19937 random(42);
    base::Array records;
    std::size_t bytes = 0;
    for (int i = 0; bytes < minimumBytes && records.size() < maximumRecords; ++i) {
        records.push_back(makeRecord(random, i));
        bytes += base::Json::write(records.back())->size() + 1;
    }
    return *base::Json::write(records);
}

const std::string& largeDocument() {
    static const std::string text = makeDocument(20u << 20, SIZE_MAX);
    return text;
}

const std::string& pageDocument() {
    static const std::string text = makeDocument(SIZE_MAX, 40);
    return text;
}

void parseOurs(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        auto value = base::Json::parse(text);
        if (!value) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

template <unsigned Flags>
void parseDocument(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        rapidjson::Document document;
        document.Parse<Flags>(text.data(), text.size());
        if (document.HasParseError()) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

constexpr unsigned kStrict = rapidjson::kParseValidateEncodingFlag | rapidjson::kParseFullPrecisionFlag;

void BM_Large_Ours(benchmark::State& state) {
    parseOurs(state, largeDocument());
}
void BM_Large_RapidJsonDocument(benchmark::State& state) {
    parseDocument<rapidjson::kParseDefaultFlags>(state, largeDocument());
}
void BM_Large_RapidJsonDocumentStrict(benchmark::State& state) {
    parseDocument<kStrict>(state, largeDocument());
}
void BM_Page_Ours(benchmark::State& state) {
    parseOurs(state, pageDocument());
}
void BM_Page_RapidJsonDocument(benchmark::State& state) {
    parseDocument<rapidjson::kParseDefaultFlags>(state, pageDocument());
}
void BM_Page_RapidJsonDocumentStrict(benchmark::State& state) {
    parseDocument<kStrict>(state, pageDocument());
}

double medianOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Ours and the Document back to back in every iteration (in turn first), so that both meet the same load on a
// shared machine: the medians of each ("ours_ms", "document_ms") and of the iterations' ratios of the
// Document's time to ours ("document_over_ours", above 1 where ours is faster). `rounds` reads of each side
// an iteration.
void oursOverDocument(benchmark::State& state, const std::string& text, int rounds) {
    std::vector<double> ours, documents, ratios;
    auto time = [&](auto&& read) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < rounds; ++i) read();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
               rounds;
    };
    auto readOurs = [&] {
        auto value = base::Json::parse(text);
        if (!value) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(value);
    };
    auto readDocument = [&] {
        rapidjson::Document document;
        document.Parse(text.data(), text.size());
        if (document.HasParseError()) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(document);
    };
    for (auto _ : state) {
        const bool oursFirst = ours.size() % 2 == 0;
        double first = time([&] { oursFirst ? readOurs() : readDocument(); });
        double second = time([&] { oursFirst ? readDocument() : readOurs(); });
        ours.push_back(oursFirst ? first : second);
        documents.push_back(oursFirst ? second : first);
        ratios.push_back(documents.back() / ours.back());
    }
    state.counters["ours_ms"] = medianOf(ours);
    state.counters["document_ms"] = medianOf(documents);
    state.counters["document_over_ours"] = medianOf(ratios);
}

void BM_Large_OursOverDocument(benchmark::State& state) {
    oursOverDocument(state, largeDocument(), 1);
}
void BM_Page_OursOverDocument(benchmark::State& state) {
    oursOverDocument(state, pageDocument(), 100);
}

void writeOurs(benchmark::State& state, const std::string& text) {
    base::Value value = base::Json::parse(text).value();
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto out = base::Json::write(value);
        bytes += out->size();
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void BM_Large_WriteCompact(benchmark::State& state) {
    writeOurs(state, largeDocument());
}
void BM_Page_WriteCompact(benchmark::State& state) {
    writeOurs(state, pageDocument());
}

}  // namespace

BENCHMARK(BM_Large_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Large_RapidJsonDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Large_RapidJsonDocumentStrict)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Page_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Page_RapidJsonDocument)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Page_RapidJsonDocumentStrict)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Large_OursOverDocument)->Iterations(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Page_OursOverDocument)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Large_WriteCompact)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Page_WriteCompact)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
