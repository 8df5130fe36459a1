#include "platform/foundation/PropertyList.hpp"

#include <plist/plist.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/foundation/Files.hpp"

namespace platform::plist {

namespace {

// libplist 2.2 counts dates from 2001-01-01.
constexpr double kAppleEpochOffset = 978307200.0;

plist_t toNode(const Value& v) {
    const auto& s = v.storage();
    if (auto b = std::get_if<bool>(&s)) return plist_new_bool(*b ? 1 : 0);
    if (auto i = std::get_if<std::int64_t>(&s)) return plist_new_uint(static_cast<uint64_t>(*i));
    if (auto d = std::get_if<double>(&s)) return plist_new_real(*d);
    if (auto str = std::get_if<std::string>(&s)) return plist_new_string(str->c_str());
    if (auto data = std::get_if<Data>(&s)) {
        return plist_new_data(reinterpret_cast<const char*>(data->data()), data->size());
    }
    if (auto date = std::get_if<Date>(&s)) {
        // libplist 2.2 keeps 32-bit seconds: clamp rather than overflow.
        double since2001 = date->seconds - kAppleEpochOffset;
        if (!(since2001 == since2001)) since2001 = 0;
        since2001 = std::clamp(since2001, -2147483648.0, 2147483647.0);
        double whole = std::floor(since2001);
        return plist_new_date(static_cast<int32_t>(whole),
                              static_cast<int32_t>(std::lround((since2001 - whole) * 1e6)));
    }
    if (auto arr = std::get_if<Array>(&s)) {
        plist_t node = plist_new_array();
        for (auto& e : *arr) plist_array_append_item(node, toNode(e));
        return node;
    }
    if (auto dict = std::get_if<Dictionary>(&s)) {
        plist_t node = plist_new_dict();
        for (auto& [k, e] : *dict) plist_dict_set_item(node, k.c_str(), toNode(e));
        return node;
    }
    return plist_new_string("");  // a null has no plist form
}

Value fromNode(plist_t node) {
    switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            uint8_t b = 0;
            plist_get_bool_val(node, &b);
            return Value(b != 0);
        }
        case PLIST_UINT: {
            uint64_t u = 0;
            plist_get_uint_val(node, &u);
            return Value(static_cast<long long>(u));
        }
        case PLIST_REAL: {
            double d = 0;
            plist_get_real_val(node, &d);
            return Value(d);
        }
        case PLIST_STRING: {
            char* str = nullptr;
            plist_get_string_val(node, &str);
            Value v(std::string(str ? str : ""));
            std::free(str);
            return v;
        }
        case PLIST_DATA: {
            char* bytes = nullptr;
            uint64_t len = 0;
            plist_get_data_val(node, &bytes, &len);
            Data d(bytes, bytes + len);
            std::free(bytes);
            return Value(std::move(d));
        }
        case PLIST_DATE: {
            int32_t sec = 0, usec = 0;
            plist_get_date_val(node, &sec, &usec);
            return Value(Date{sec + usec / 1e6 + kAppleEpochOffset});
        }
        case PLIST_ARRAY: {
            Array a;
            uint32_t n = plist_array_get_size(node);
            for (uint32_t i = 0; i < n; ++i) a.push_back(fromNode(plist_array_get_item(node, i)));
            return Value(std::move(a));
        }
        case PLIST_DICT: {
            Dictionary d;
            plist_dict_iter it = nullptr;
            plist_dict_new_iter(node, &it);
            for (;;) {
                char* key = nullptr;
                plist_t item = nullptr;
                plist_dict_next_item(node, it, &key, &item);
                if (!item) {
                    std::free(key);
                    break;
                }
                d[key ? key : ""] = fromNode(item);
                std::free(key);
            }
            std::free(it);
            return Value(std::move(d));
        }
        default:
            return Value();
    }
}

}  // namespace

std::optional<Value> parse(const std::string& bytes) {
    if (bytes.empty()) return std::nullopt;
    plist_t root = nullptr;
    if (plist_is_binary(bytes.data(), static_cast<uint32_t>(bytes.size()))) {
        plist_from_bin(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    } else {
        plist_from_xml(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    }
    if (!root) return std::nullopt;
    Value v = fromNode(root);
    plist_free(root);
    return v;
}

std::string toXml(const Value& value) {
    plist_t node = toNode(value);
    char* xml = nullptr;
    uint32_t len = 0;
    plist_to_xml(node, &xml, &len);
    std::string out(xml ? xml : "", len);
    std::free(xml);
    plist_free(node);
    return out;
}

std::optional<Value> readFile(const std::filesystem::path& path, Error* error) {
    auto bytes = files::readAll(path, error);
    if (!bytes) return std::nullopt;
    auto v = parse(*bytes);
    if (!v && error) *error = Error{kCocoaErrorDomain, 3840, "not a property list: " + path.string()};
    return v;
}

bool writeFileAtomically(const std::filesystem::path& path, const Value& value, Error* error) {
    return files::writeAtomically(path, toXml(value), error);
}

}  // namespace platform::plist
