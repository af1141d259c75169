// JSON text: any bytes through the reader, whole and in two pieces through the stream parser. A document that
// reads must write back to text that reads to an equal value; its containers must copy, change and outlive
// it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "base/Json.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

// Copies texts and containers out of the tree, changes the tree and the copies, and lets the tree go first.
void useAfterTheDocument(base::Value tree) {
    base::Value first;
    base::Dictionary changed;
    if (const auto* array = tree.getArray()) {
        if (!array->empty()) first = array->front();
        base::Array shared = *array;  // the read array itself
        shared.push_back("grown");
        shared.removeAt(0);
    } else if (const auto* dictionary = tree.getDictionary()) {
        if (!dictionary->empty()) first = dictionary->begin()->second;
        changed = dictionary->copy();
        changed.set("added", base::Array{"x", tree});
        base::Dictionary shared = *dictionary;  // the read dictionary itself
        for (const auto& [key, value] : *dictionary) {
            base::String text = key;
            shared.set("added", base::Array{text, value});
            shared.remove(text.view());
            break;
        }
    }
    std::string before = first.description();
    tree = base::Value();
    check(first.description() == before);
    changed.set("again", first);
    changed.clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    base::JsonOptions options;
    options.allowFragments = size > 0 && data[0] % 2 == 0;
    options.maxDepth = 64;

    base::JsonError error;
    std::optional<base::Value> value = base::Json::parse(text, &error, options);
    std::optional<base::Value> fromString = base::Json::parse(std::string(text), nullptr, options);
    check(value.has_value() == fromString.has_value());

    // The stream parser, fed in two pieces, agrees with the whole-text reader.
    std::optional<base::Value> streamed;
    bool failed = false;
    base::JsonStreamParser parser(
        options, [&](base::Value v) { streamed = std::move(v); },
        [&](const base::JsonError&) { failed = true; });
    parser.feed(text.substr(0, size / 2));
    parser.feed(text.substr(size / 2));
    parser.finish();
    check(streamed.has_value() == value.has_value());
    check(!(failed && value));

    if (!value) return 0;
    check(*value == *fromString && *value == *streamed);
    std::string error2;
    std::optional<std::string> written = base::Json::write(*value, &error2);
    check(written.has_value());
    std::optional<base::Value> reread = base::Json::parse(*written, nullptr, options);
    check(reread && *reread == *value && reread->hash() == value->hash());
    useAfterTheDocument(std::move(*value));
    return 0;
}
