#include "platform/foundation/Json.hpp"

#include <simdjson.h>

#include <algorithm>
#include <memory>
#include <string>
#include <tuple>

namespace platform::json {

static_assert(kPadding >= simdjson::SIMDJSON_PADDING);

namespace {

using nlohmann::json;

// The parser keeps its buffers between replies; one that grew for a very
// large reply lets them go.
constexpr std::size_t kKeptCapacity = 1 << 20;

struct Reader {
    simdjson::dom::parser parser;
    std::unique_ptr<char[]> copy;  // unpadded texts are copied here
    std::size_t copySize = 0;
    bool ready = false;  // the parser holds the depth bound; else nlohmann reads

    Reader() { reset(); }

    void reset() {
        parser = simdjson::dom::parser();
        ready = parser.allocate(64 * 1024, kMaxDepth) == simdjson::SUCCESS;
    }
};

Reader& reader() {
    thread_local Reader r;
    return r;
}

// Builds `out` (null) in place from a simdjson value. nlohmann reads a
// non-negative integer as unsigned, a negative one as signed; the values
// are kept of the same kinds. The depth is at most kMaxDepth, so the
// recursion is bounded.
void build(simdjson::dom::element e, json& out) {
    using simdjson::dom::element_type;
    switch (e.type()) {
        case element_type::OBJECT: {
            out = json::object();
            auto& object = out.get_ref<json::object_t&>();
            for (auto field : simdjson::dom::object(e)) {
                // Keys mostly come sorted (nlohmann writes them so): the end
                // is the right place, found with one comparison. A repeated
                // key finds its first value, which is then overwritten: the
                // last one stays, as with nlohmann.
                auto it = object.emplace_hint(object.end(), std::piecewise_construct,
                                              std::forward_as_tuple(field.key), std::forward_as_tuple());
                build(field.value, it->second);
            }
            return;
        }
        case element_type::ARRAY: {
            simdjson::dom::array items(e);
            out = json::array();
            auto& array = out.get_ref<json::array_t&>();
            array.reserve(items.size());
            for (auto item : items) build(item, array.emplace_back());
            return;
        }
        case element_type::STRING:
            out = std::string_view(e);
            return;
        case element_type::INT64: {
            std::int64_t v = int64_t(e);
            if (v >= 0) out = static_cast<std::uint64_t>(v);
            else out = v;
            return;
        }
        case element_type::UINT64:
            out = uint64_t(e);
            return;
        case element_type::DOUBLE:
            out = double(e);
            return;
        case element_type::BOOL:
            out = bool(e);
            return;
        case element_type::NULL_VALUE:
            return;
    }
}

// The slow road, for texts simdjson refuses: nlohmann decides.
json parseSlowly(std::string_view text) {
    if (nestingDepth(text) > kMaxDepth) return json(json::value_t::discarded);
    return json::parse(text, nullptr, /*allow_exceptions=*/false);
}

json read(Reader& r, const char* data, std::size_t size, std::string_view text) {
    simdjson::dom::element root;
    auto error = r.ready ? r.parser.parse(data, size, /*realloc_if_needed=*/false).get(root) : simdjson::MEMALLOC;
    if (error == simdjson::MEMALLOC) r.ready = false;  // made anew below
    json out;
    if (error) out = parseSlowly(text);
    else build(root, out);
    if (!r.ready || r.parser.capacity() > kKeptCapacity) {
        r.reset();
    }
    if (r.copySize > kKeptCapacity) {
        r.copy.reset();
        r.copySize = 0;
    }
    return out;
}

}  // namespace

int nestingDepth(std::string_view text) {
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        switch (c) {
            case '"':
                inString = true;
                break;
            case '[':
            case '{':
                deepest = std::max(deepest, ++depth);
                break;
            case ']':
            case '}':
                --depth;
                break;
            default:
                break;
        }
    }
    return deepest;
}

json parse(std::string_view text, std::size_t readable) {
    Reader& r = reader();
    if (readable >= text.size() + simdjson::SIMDJSON_PADDING) return read(r, text.data(), text.size(), text);
    if (r.copySize < text.size() + simdjson::SIMDJSON_PADDING) {
        r.copySize = std::max<std::size_t>(text.size() + simdjson::SIMDJSON_PADDING, 4096);
        r.copy = std::make_unique_for_overwrite<char[]>(r.copySize);
    }
    std::copy(text.begin(), text.end(), r.copy.get());
    std::fill_n(r.copy.get() + text.size(), simdjson::SIMDJSON_PADDING, '\0');
    return read(r, r.copy.get(), text.size(), text);
}

json parse(std::string_view text) { return parse(text, text.size()); }

std::size_t valueCount(std::string_view text) {
    // Each value but the first follows a ',' or opens after '[' or ':';
    // counting the openings and commas (and one) never counts fewer.
    std::size_t count = 0;
    bool any = false;
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        char c = *p++;
        switch (c) {
            case '"':
                while (p < end) {
                    char d = *p++;
                    if (d == '\\') {
                        ++p;
                    } else if (d == '"') {
                        break;
                    }
                }
                any = true;
                break;
            case '[':
            case '{':
            case ',':
                ++count;
                any = true;
                break;
            case ' ':
            case '\n':
            case '\r':
            case '\t':
                break;
            default:
                any = true;
                break;
        }
    }
    return count + (any ? 1 : 0);
}

std::atomic<std::size_t> BuildShare::inUse_{0};

BuildShare::~BuildShare() {
    if (bytes_) inUse_.fetch_sub(bytes_);
}

bool BuildShare::take(std::string_view text) {
    const std::size_t values = valueCount(text);
    const std::size_t cost = text.size() > kBuildBudgetBytes || values > (kBuildBudgetBytes - text.size()) / kValueBytes
                                 ? kBuildBudgetBytes + 1
                                 : values * kValueBytes + text.size();
    std::size_t used = inUse_.load();
    do {
        if (cost > kBuildBudgetBytes - used) return false;
    } while (!inUse_.compare_exchange_weak(used, used + cost));
    bytes_ += cost;
    return true;
}

std::size_t BuildShare::inUse() { return inUse_.load(); }


}  // namespace platform::json
