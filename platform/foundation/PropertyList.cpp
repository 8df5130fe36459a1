/*
 * Converts between Value trees and property list bytes through libplist, shielding libplist from
 * input it would abort on or recurse through without bound. parse first checks the raw bytes
 * (BinaryCheck for the binary form, xmlIsSafe for XML), then lets libplist build its tree,
 * converts that tree with fromNode and frees it; every failure becomes nullopt. toXml goes the
 * other way through toNode. readFile and writeFileAtomically join these with the file helpers.
 */
#include "platform/foundation/PropertyList.hpp"

#include <plist/plist.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/foundation/Files.hpp"

namespace platform::plist {

namespace {

// Deeper property lists are unreadable: nothing the app stores comes close,
// and libplist recurses per level.
constexpr int kMaxDepth = 512;

// libplist 2.2 counts dates from 2001-01-01.
constexpr double kAppleEpochOffset = 978307200.0;

// Recurses over a Value built in memory; the depth is not checked here.
plist_t toNode(const Value& v) {
    const auto& s = v.storage();
    if (auto b = std::get_if<bool>(&s)) return plist_new_bool(*b ? 1 : 0);
    // A signed integer is stored as its 64-bit pattern, and fromNode casts it back to a signed
    // value.
    if (auto i = std::get_if<std::int64_t>(&s)) return plist_new_uint(static_cast<uint64_t>(*i));
    if (auto d = std::get_if<double>(&s)) return plist_new_real(*d);
    if (auto str = std::get_if<std::string>(&s)) return plist_new_string(str->c_str());
    if (auto data = std::get_if<Data>(&s)) {
        return plist_new_data(reinterpret_cast<const char*>(data->data()), data->size());
    }
    if (auto date = std::get_if<Date>(&s)) {
        // libplist 2.2 keeps 32-bit seconds: clamp rather than overflow.
        double since2001 = date->seconds - kAppleEpochOffset;
        // NaN is the only value unequal to itself; it is written as 0 seconds.
        if (!(since2001 == since2001)) since2001 = 0;
        // Kept within int32_t range, so an infinite date is clamped too.
        since2001 = std::clamp(since2001, -2147483648.0, 2147483647.0);
        // floor, not truncation, keeps the fraction non-negative: -1.25 gives whole -2 and 750000
        // microseconds.
        double whole = std::floor(since2001);
        return plist_new_date(static_cast<int32_t>(whole),
                              static_cast<int32_t>(std::lround((since2001 - whole) * 1e6)));
    }
    if (auto arr = std::get_if<Array>(&s)) {
        plist_t node = plist_new_array();
        // The child node passes to the container and is freed along with it.
        for (auto& e : *arr) plist_array_append_item(node, toNode(e));
        return node;
    }
    if (auto dict = std::get_if<Dictionary>(&s)) {
        plist_t node = plist_new_dict();
        for (auto& [k, e] : *dict) plist_dict_set_item(node, k.c_str(), toNode(e));
        return node;
    }
    // A null is written as an empty string and so reads back as "".
    return plist_new_string("");  // a null has no plist form
}

// A converted tree deeper than the checks allow is refused (never reached
// after the checks below; kept so the converter can never recurse unbounded).
struct Unreadable {};

Value fromNode(plist_t node, int depth) {
    // Throwing unwinds the whole conversion in one go; parse catches it and returns nullopt.
    if (depth > kMaxDepth) throw Unreadable{};
    switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            uint8_t b = 0;
            plist_get_bool_val(node, &b);
            return Value(b != 0);
        }
        case PLIST_UINT: {
            uint64_t u = 0;
            plist_get_uint_val(node, &u);
            // A value above INT64_MAX comes back negative.
            return Value(static_cast<long long>(u));
        }
        case PLIST_REAL: {
            double d = 0;
            plist_get_real_val(node, &d);
            return Value(d);
        }
        case PLIST_STRING: {
            // Read through the pointer and length: libplist's copying getter
            // asserts on a string that holds a NUL byte.
            uint64_t len = 0;
            const char* str = plist_get_string_ptr(node, &len);
            if (!str) return Value(std::string());
            // A NUL inside a string makes the whole list unreadable.
            if (std::memchr(str, 0, len)) throw Unreadable{};
            return Value(std::string(str, len));
        }
        case PLIST_DATA: {
            char* bytes = nullptr;
            uint64_t len = 0;
            // libplist hands over a copy that this code must free once it has been copied into
            // Data.
            plist_get_data_val(node, &bytes, &len);
            Data d(bytes, bytes + len);
            std::free(bytes);
            return Value(std::move(d));
        }
        case PLIST_DATE: {
            int32_t sec = 0, usec = 0;
            plist_get_date_val(node, &sec, &usec);
            // For example, sec 0 and usec 500000 give 978307200.5 seconds since 1970.
            return Value(Date{sec + usec / 1e6 + kAppleEpochOffset});
        }
        case PLIST_ARRAY: {
            Array a;
            uint32_t n = plist_array_get_size(node);
            for (uint32_t i = 0; i < n; ++i) a.push_back(fromNode(plist_array_get_item(node, i), depth + 1));
            return Value(std::move(a));
        }
        case PLIST_DICT: {
            Dictionary d;
            plist_dict_iter it = nullptr;
            // The iterator is allocated by libplist and released with std::free after the loop.
            plist_dict_new_iter(node, &it);
            for (;;) {
                char* key = nullptr;
                plist_t item = nullptr;
                // Each key comes back newly allocated; a null item marks the end.
                plist_dict_next_item(node, it, &key, &item);
                if (!item) {
                    std::free(key);
                    break;
                }
                // A repeated key keeps its later value; a null key becomes "".
                d[key ? key : ""] = fromNode(item, depth + 1);
                std::free(key);
            }
            std::free(it);
            return Value(std::move(d));
        }
        default:
            // Any other node type reads as a null Value.
            return Value();
    }
}

// libplist asserts (aborts the process) when a string or key holds a NUL
// byte, and frees its trees recursively. So the bytes are checked before
// libplist sees them: no NUL in any text, and no nesting deeper than
// kMaxDepth. Both checks are iterative.

// XML: NUL is no XML character, neither as a byte nor as a reference.
bool xmlIsSafe(std::string_view xml) {
    // A raw NUL byte anywhere refuses the text.
    if (xml.find('\0') != std::string_view::npos) return false;
    int depth = 0;
    std::size_t i = 0;
    while ((i = xml.find('<', i)) != std::string_view::npos) {
        std::string_view rest = xml.substr(i);
        auto skipTo = [&](std::string_view end) {
            std::size_t e = xml.find(end, i);
            i = e == std::string_view::npos ? xml.size() : e + end.size();
        };
        // Comments and CDATA sections are skipped whole, so tags written inside them are not
        // counted.
        if (rest.starts_with("<!--")) {
            skipTo("-->");
        } else if (rest.starts_with("<![CDATA[")) {
            skipTo("]]>");
        } else if (rest.starts_with("<array") || rest.starts_with("<dict")) {
            std::size_t gt = xml.find('>', i);
            if (gt == std::string_view::npos) return false;
            // A self-closing "<array/>" or "<dict/>" opens no level; a 513th open level refuses
            // the text.
            if (xml[gt - 1] != '/' && ++depth > kMaxDepth) return false;
            i = gt + 1;
        } else if (rest.starts_with("</array") || rest.starts_with("</dict")) {
            // Stray closing tags can take the depth below zero; only the upper bound is checked.
            --depth;
            ++i;
        } else {
            // Any other tag or a '<' in text moves on by one character.
            ++i;
        }
    }
    // A character reference to U+0000: "&#0;", "&#x00;" and the like.
    for (std::size_t amp = xml.find("&#"); amp != std::string_view::npos; amp = xml.find("&#", amp + 2)) {
        std::size_t k = amp + 2;
        bool hex = k < xml.size() && (xml[k] == 'x' || xml[k] == 'X');
        if (hex) ++k;
        std::size_t digits = k;
        while (k < xml.size() && xml[k] == '0') ++k;
        // At least one zero must come just before ';': "&#0;" and "&#x000;" are refused, while
        // "&#10;" passes because k stops at '1'.
        if (k > digits && k < xml.size() && xml[k] == ';') return false;
    }
    return true;
}

// Binary: every object reachable from the top one is visited once (the
// object table may share objects); a loop, an object outside the data,
// a text with a NUL or a path deeper than kMaxDepth makes it unreadable.
class BinaryCheck {
public:
    explicit BinaryCheck(std::string_view b) : b_(b) {}

    bool run() {
        // An 8-byte header and a 32-byte trailer are the least a binary list needs.
        if (b_.size() < 8 + 32) return false;
        std::size_t t = b_.size() - 32;
        // In the trailer, byte 6 holds the offset size and byte 7 the reference size; the object
        // count, top object and offset table start follow as big-endian 64-bit fields.
        offsetSize_ = static_cast<unsigned char>(b_[t + 6]);
        refSize_ = static_cast<unsigned char>(b_[t + 7]);
        std::uint64_t count = 0, top = 0, table = 0;
        if (!uint(t + 8, 8, count) || !uint(t + 16, 8, top) || !uint(t + 24, 8, table)) return false;
        if (offsetSize_ == 0 || offsetSize_ > 8 || refSize_ == 0 || refSize_ > 8) return false;
        // The division keeps the offset table before the trailer without overflow: with t 100,
        // table 40 and offset size 2, at most 30 objects fit.
        if (count == 0 || top >= count || table > t || count > (t - table) / offsetSize_) return false;
        count_ = count;
        table_ = table;
        // 0 unseen, 1 on the path, 2 done; depth of what lies below a done object.
        state_.assign(count, 0);
        below_.assign(count, 0);
        struct Frame {
            std::uint64_t object;
            std::vector<std::uint64_t> children;
            std::size_t next = 0;
        };
        std::vector<Frame> path;
        // The children are read before the object is marked; a path of more than kMaxDepth+1
        // objects, counting the top, fails.
        auto enter = [&](std::uint64_t object) {
            Frame f{object, {}};
            if (!children(object, f.children)) return false;
            state_[object] = 1;
            path.push_back(std::move(f));
            return static_cast<int>(path.size()) <= kMaxDepth + 1;
        };
        if (!enter(top)) return false;
        while (!path.empty()) {
            Frame& f = path.back();
            if (f.next < f.children.size()) {
                std::uint64_t child = f.children[f.next++];
                // A reference past the table, or one to an object still on the path (a loop),
                // fails.
                if (child >= count_ || state_[child] == 1) return false;
                if (state_[child] == 2) {
                    // A shared object that is already done is not walked again; its recorded depth
                    // below is added to the current path, so a path of 3 with 2 below counts 3+1+2
                    // = 6.
                    if (path.size() + 1 + below_[child] > static_cast<std::size_t>(kMaxDepth) + 1) return false;
                    below_[f.object] = std::max(below_[f.object], below_[child] + 1);
                    continue;
                }
                if (!enter(child)) return false;
                continue;
            }
            // Once every child is done, the object's depth below passes up to its parent.
            state_[f.object] = 2;
            std::uint64_t done = f.object;
            path.pop_back();
            if (!path.empty()) below_[path.back().object] = std::max(below_[path.back().object], below_[done] + 1);
        }
        return true;
    }

private:
    bool uint(std::size_t at, std::size_t size, std::uint64_t& out) const {
        // Written as a subtraction so that at+size cannot overflow.
        if (size > 8 || at > b_.size() || size > b_.size() - at) return false;
        out = 0;
        // Big-endian, as binary lists store their integers.
        for (std::size_t k = 0; k < size; ++k) out = (out << 8) | static_cast<unsigned char>(b_[at + k]);
        return true;
    }

    // The length of the object at `at` (marker's low nibble, or the integer
    // after it); `at` moves past the length.
    bool length(std::size_t& at, std::uint64_t& len) const {
        // A low nibble of 0xf means the length follows as an integer object: marker 0x1n, then 2^n
        // bytes.
        unsigned info = static_cast<unsigned char>(b_[at]) & 0x0f;
        ++at;
        if (info != 0x0f) {
            len = info;
            return true;
        }
        if (at >= b_.size()) return false;
        unsigned marker = static_cast<unsigned char>(b_[at]);
        // n is at most 3, so a length takes at most 8 bytes.
        if ((marker & 0xf0) != 0x10 || (marker & 0x0f) > 3) return false;
        std::size_t size = std::size_t{1} << (marker & 0x0f);
        if (!uint(at + 1, size, len)) return false;
        at += 1 + size;
        return true;
    }

    // Written as a subtraction to avoid overflow in at+n.
    bool bytesFit(std::size_t at, std::uint64_t n) const { return at <= b_.size() && n <= b_.size() - at; }

    bool children(std::uint64_t object, std::vector<std::uint64_t>& out) const {
        std::uint64_t offset = 0;
        // run has bounded count against the table's room, so this read stays inside the table.
        if (!uint(static_cast<std::size_t>(table_ + object * offsetSize_), offsetSize_, offset)) return false;
        if (offset >= b_.size()) return false;
        std::size_t at = static_cast<std::size_t>(offset);
        unsigned type = static_cast<unsigned char>(b_[at]) >> 4;
        std::uint64_t len = 0;
        switch (type) {
            case 0x5:  // ASCII text
            case 0x7:  // UTF-8 text
                if (!length(at, len) || !bytesFit(at, len)) return false;
                // For ASCII and UTF-8 the length is in bytes.
                return std::memchr(b_.data() + at, 0, len) == nullptr;
            case 0x6: {  // UTF-16 text
                // For UTF-16 the length is in two-byte units; the bound on len keeps len*2 from
                // overflowing, and a unit of two zero bytes refuses the text.
                if (!length(at, len) || len > b_.size() / 2 || !bytesFit(at, len * 2)) return false;
                for (std::uint64_t k = 0; k < len; ++k)
                    if (b_[at + 2 * k] == 0 && b_[at + 2 * k + 1] == 0) return false;
                return true;
            }
            case 0xa:  // array
            case 0xb:  // ordered set
            case 0xc:  // set
            case 0xd: {  // dictionary: keys, then values
                if (!length(at, len)) return false;
                // A dictionary holds len key references and then len value references, so its keys
                // are visited and checked as texts too.
                std::uint64_t refs = type == 0xd ? len * 2 : len;
                // Bounding len first keeps refs*refSize_ from overflowing.
                if (len > b_.size() || !bytesFit(at, refs * refSize_)) return false;
                out.resize(static_cast<std::size_t>(refs));
                for (std::uint64_t k = 0; k < refs; ++k)
                    if (!uint(at + static_cast<std::size_t>(k * refSize_), refSize_, out[k])) return false;
                return true;
            }
            default:
                return true;  // numbers, dates, data: libplist checks their sizes
        }
    }

    std::string_view b_;
    unsigned offsetSize_ = 0;
    unsigned refSize_ = 0;
    std::uint64_t count_ = 0;
    std::uint64_t table_ = 0;
    std::vector<unsigned char> state_;
    std::vector<std::size_t> below_;
};

}  // namespace

std::optional<Value> parse(const std::string& bytes) {
    // Sizes pass to libplist as uint32_t, so anything larger is refused, as is empty input.
    if (bytes.empty() || bytes.size() > UINT32_MAX) return std::nullopt;
    plist_t root = nullptr;
    // The form libplist detects decides which check runs.
    if (plist_is_binary(bytes.data(), static_cast<uint32_t>(bytes.size()))) {
        if (!BinaryCheck(bytes).run()) return std::nullopt;
        plist_from_bin(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    } else {
        if (!xmlIsSafe(bytes)) return std::nullopt;
        plist_from_xml(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    }
    // libplist leaves root null when it cannot parse.
    if (!root) return std::nullopt;
    std::optional<Value> v;
    try {
        // On Unreadable, v stays empty; the tree is freed either way.
        v = fromNode(root, 0);
    } catch (const Unreadable&) {
    }
    plist_free(root);
    return v;
}

std::string toXml(const Value& value) {
    plist_t node = toNode(value);
    char* xml = nullptr;
    uint32_t len = 0;
    plist_to_xml(node, &xml, &len);
    std::string out(xml ? xml : "", len);
    // The XML buffer belongs to the caller and is freed once copied.
    std::free(xml);
    plist_free(node);
    return out;
}

std::optional<Value> readFile(const std::filesystem::path& path, Error* error) {
    auto bytes = files::readAll(path, error);
    if (!bytes) return std::nullopt;
    auto v = parse(*bytes);
    // Bytes that were read but not parsed are reported under the Cocoa domain; a failed read keeps
    // readAll's POSIX error.
    if (!v && error) *error = Error{kCocoaErrorDomain, 3840, "not a property list: " + path.string()};
    return v;
}

bool writeFileAtomically(const std::filesystem::path& path, const Value& value, Error* error) {
    return files::writeAtomically(path, toXml(value), error);
}

}  // namespace platform::plist
