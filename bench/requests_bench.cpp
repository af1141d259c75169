// Record build against the bare parse of the same bytes (target: at most 1.5x), and a filter's path form
// against the compact JSON write of the same tree (target: at most 1.5x).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "base/Json.h"
#include "model/DentFilter.h"
#include "model/QueryVelloRetriever.h"

namespace {

// Builds a JSON array of `count` objects that differ only in the number n, which goes into the
// ids, the title, the image address and the person token's value. The text size therefore grows
// almost in step with `count`, and a count of 0 gives "[]".
std::string recordPage(int count) {
    std::string body = "[";
    for (int i = 0; i < count; ++i) {
        // The comma goes before each element but the first, since JSON allows none after the last:
        // a count of 2 gives "[{...},{...}]".
        if (i) body += ",";
        auto n = std::to_string(i);
        body +=
            R"({"id":)" + n + R"(,"dentId":)" + n +
            R"(,"date":1700000000.5,"lastUpdated":1700000100,)"
            R"("category":"mail","outbound":false,"contentType":"text/html","dentContentType":"message/rfc822",)"
            R"("title":"Re: the plans for the weekend )" +
            n +
            R"(","name":null,"displayName":null,)"
            R"("digest":"3q2+7w3q2+7w3q2+7w3q2+7w3q2+7w3q2+7w3q2+7w3q2+7w3q2+7w3q2+7w3q2+7w3q2+7w3q2+7w3q2+7w==",)"
            R"("imageURL":"https://store.example/objects/)" +
            n +
            R"(","aspectRatio":1.333,)"
            R"("location":{"latitude":59.3293,"longitude":18.0686},)"
            R"("searchTokens":[{"name":"person","value":"p)" +
            n +
            R"(","displayValue":"Ann Andersson","category":1},)"
            R"({"name":"tag","value":"t1","displayValue":"holiday","category":2}],"subdents":[1,2,3],"mentioned":true})";
    }
    return body + "]";
}

// What the paged query does with an answer body.
std::size_t buildRecords(const std::string& body) {
    // Stays 0 when the root is not an array, because only the array branch below assigns it.
    std::size_t built = 0;
    base::JsonOptions options;
    options.maxDepth = 32;
    // The callback writes to `built` by reference, which holds because the parser is a local that
    // dies before `built` does.
    base::JsonStreamParser parser(
        options,
        [&](base::Value root) {
            if (const auto* array = root.getArray())
                built = murvel::QueryVelloRetriever::dentsFromArray(*array).size();
        },
        [](const base::JsonError&) {});
    // The whole body goes in as one piece. `built` is read only after finish(), when the parser
    // has been told that no more input follows.
    parser.feed(body);
    parser.finish();
    return built;
}

// The page is made before the loop, so its construction is not timed. DoNotOptimize keeps the
// compiler from dropping a parse whose result nobody reads.
void BM_BareParse(benchmark::State& state) {
    auto body = recordPage(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(base::Json::parse(body));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}

void BM_RecordBuild(benchmark::State& state) {
    auto body = recordPage(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(buildRecords(body));
    // Counts the same input bytes per iteration as the bare parse does, so the two throughput
    // figures can be compared directly.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}

// Each Arg reaches the function as state.range(0), the number of records: one run with a short
// page and one with a long page.
BENCHMARK(BM_BareParse)->Arg(40)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecordBuild)->Arg(40)->Arg(5000)->Unit(benchmark::kMicrosecond);

// A filter of 50 nodes: an "and" of 49 record tests of every kind.
murvel::DentFilterPtr fiftyNodeFilter() {
    // The 49 tests and the "and" around them make the 50 nodes. With i from 0 to 48, i % 5 picks
    // each of the first four kinds ten times and the default kind nine times.
    base::Array conjuncts;
    for (int i = 0; i < 49; ++i) {
        auto n = std::to_string(i);
        switch (i % 5) {
            case 0:
                conjuncts.push_back(base::Dictionary{{"operation", "inCategories"},
                                                     {"categories", base::Array{"event", "message"}}});
                break;
            case 1:
                // The start moves with i, from 1500000001 at i = 1 to 1500000046 at i = 46, and so
                // stays below the fixed end.
                conjuncts.push_back(
                    base::Dictionary{{"operation", "inPeriod"}, {"from", 1.5e9 + i}, {"to", 1.7e9}});
                break;
            case 2:
                // The display value holds letters outside ASCII, so the writers are measured on
                // more than plain text.
                conjuncts.push_back(base::Dictionary{
                    {"operation", "inSearchTokens"},
                    {"tokens", base::Array{base::Dictionary{{"name", "person"},
                                                            {"value", "p" + n},
                                                            {"displayValue", "Åsa Öberg " + n},
                                                            {"category", 1}}}},
                    {"fromSearchField", false}});
                break;
            case 3:
                conjuncts.push_back(base::Dictionary{{"operation", "inTextTokens"},
                                                     {"tokens", base::Array{"beach house " + n}},
                                                     {"fromSearchField", false}});
                break;
            default:
                conjuncts.push_back(base::Dictionary{{"operation", "inArea"},
                                                     {"minLatitude", 59.1},
                                                     {"minLongitude", 17.9},
                                                     {"latitudeSpan", 0.5},
                                                     {"longitudeSpan", 0.75}});
                break;
        }
    }
    return murvel::DentFilter::withAndConjuncts(std::move(conjuncts));
}

void BM_FilterCompactJSON(benchmark::State& state) {
    auto filter = fiftyNodeFilter();
    // The tree is taken out once, before timing starts, so the loop measures the write alone. The
    // dereference relies on the filter having a tree, which the 49 conjuncts give it.
    base::Value tree(*filter->filter());
    for (auto _ : state) benchmark::DoNotOptimize(base::Json::write(tree));
}

void BM_FilterURLRepresentation(benchmark::State& state) {
    auto filter = fiftyNodeFilter();
    for (auto _ : state) benchmark::DoNotOptimize(filter->urlRepresentation());
}

BENCHMARK(BM_FilterCompactJSON)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FilterURLRepresentation)->Unit(benchmark::kMicrosecond);

// The two sides of each comparison interleaved in one loop, so that a busy machine slows both alike;
// "ratio" is the time of the second side over the first.
template <class A, class B>
void interleaved(benchmark::State& state, A first, B second) {
    using Clock = std::chrono::steady_clock;
    // The braces start both sums at zero; without them the durations would hold indeterminate
    // values.
    Clock::duration a{}, b{};
    for (auto _ : state) {
        auto t0 = Clock::now();
        first();
        // One reading both ends the first side and starts the second, so no time falls between
        // them uncounted.
        auto t1 = Clock::now();
        second();
        auto t2 = Clock::now();
        a += t1 - t0;
        b += t2 - t1;
    }
    // Divides the totals, not the single rounds: 2 ms against 3 ms gives 1.5. The conversion to
    // double matters, as dividing two integer durations would cut that to 1.
    state.counters["ratio"] = std::chrono::duration<double>(b) / std::chrono::duration<double>(a);
}

// The order of the two lambdas sets the meaning of the ratio: the bare parse comes first and is
// the divisor. Swapping them would invert the figure.
void BM_RecordsOverBareParse(benchmark::State& state) {
    auto body = recordPage(static_cast<int>(state.range(0)));
    interleaved(
        state, [&] { benchmark::DoNotOptimize(base::Json::parse(body)); },
        [&] { benchmark::DoNotOptimize(buildRecords(body)); });
}

void BM_PathFormOverCompactJSON(benchmark::State& state) {
    auto filter = fiftyNodeFilter();
    base::Value tree(*filter->filter());
    interleaved(
        state, [&] { benchmark::DoNotOptimize(base::Json::write(tree)); },
        [&] { benchmark::DoNotOptimize(filter->urlRepresentation()); });
}

BENCHMARK(BM_RecordsOverBareParse)->Arg(40)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PathFormOverCompactJSON)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
