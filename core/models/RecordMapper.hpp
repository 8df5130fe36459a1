#pragma once
#include <nlohmann/json.hpp>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/models/RecordNumber.hpp"
#include "platform/foundation/Json.hpp"

// The one JSON-to-record mapper. A record class declares its fields once, in
// a static `schema()`, and the mapper does the rest:
//
//   const mapping::Schema& VideoModel::schema() {
//       static const mapping::Schema s{
//           RECORD_ID_FIELD(VideoModel, video_id, Optional),   // from "id"
//           RECORD_FIELD(VideoModel, video_url, Optional),     // from "video_url"
//       };
//       return s;
//   }
//
// The kind of a field follows from its C++ type:
//   std::string                     text: a JSON string, or a number as its decimal text
//   RecordNumber                    number: a JSON number, or the number a string spells
//   std::int64_t                    integer: a JSON number, or the number a decimal text spells
//   std::shared_ptr<R>              record: a JSON object built as R
//   std::vector<std::shared_ptr<R>> list of records: a JSON array of objects built as R
//   nlohmann::json                  plain list: a JSON array, kept unchanged
// Rules: a required field that is missing or null makes the record invalid;
// a missing or null optional field stays empty; a value of a kind the field
// cannot take makes the record invalid, except that a record or list of
// records that cannot be built leaves an optional field empty. JSON booleans
// count as the numbers 1 and 0. The id field reads "id"; the key of its own
// name is then not read. Keys that name no field are ignored. Nothing throws.
namespace mapping {

using Json = nlohmann::json;

enum Presence : bool { Optional = false, Required = true };

enum class Fill { Filled, Empty, Invalid };

struct FieldRule {
    std::string key;
    Presence presence;
    Fill (*fill)(void* record, const Json& value, Presence presence);
};

struct Schema {
    Schema(std::initializer_list<FieldRule> rules) : fields(rules) {}
    std::vector<FieldRule> fields;
};

// Per-kind filling; each returns Invalid for a value it cannot take.
Fill fillText(std::string& out, const Json& v);
Fill fillNumber(RecordNumber& out, const Json& v);
Fill fillInteger(std::int64_t& out, const Json& v);
Fill fillPlainList(Json& out, const Json& v);

template <class R>
std::shared_ptr<R> build(const Json& json);

template <class T>
struct Kind;

template <>
struct Kind<std::string> {
    static Fill fill(std::string& out, const Json& v, Presence) { return fillText(out, v); }
};
template <>
struct Kind<RecordNumber> {
    static Fill fill(RecordNumber& out, const Json& v, Presence) { return fillNumber(out, v); }
};
template <>
struct Kind<std::int64_t> {
    static Fill fill(std::int64_t& out, const Json& v, Presence) { return fillInteger(out, v); }
};
template <>
struct Kind<Json> {
    static Fill fill(Json& out, const Json& v, Presence) { return fillPlainList(out, v); }
};
template <class R>
struct Kind<std::shared_ptr<R>> {
    static Fill fill(std::shared_ptr<R>& out, const Json& v, Presence presence) {
        out = build<R>(v);
        if (out) return Fill::Filled;
        return presence == Required ? Fill::Invalid : Fill::Empty;
    }
};
template <class R>
struct Kind<std::vector<std::shared_ptr<R>>> {
    static Fill fill(std::vector<std::shared_ptr<R>>& out, const Json& v, Presence presence) {
        const Fill failed = presence == Required ? Fill::Invalid : Fill::Empty;
        if (!v.is_array()) return failed;
        std::vector<std::shared_ptr<R>> list;
        list.reserve(v.size());
        for (const Json& element : v) {
            auto record = build<R>(element);
            if (!record) return failed;
            list.push_back(std::move(record));
        }
        out = std::move(list);
        return Fill::Filled;
    }
};

template <class>
struct MemberOf;
template <class C, class T>
struct MemberOf<T C::*> {
    using Class = C;
    using Type = T;
};

template <auto Member>
Fill fillMember(void* record, const Json& value, Presence presence) {
    using Traits = MemberOf<decltype(Member)>;
    auto& field = static_cast<typename Traits::Class*>(record)->*Member;
    return Kind<typename Traits::Type>::fill(field, value, presence);
}

template <auto Member>
FieldRule field(std::string key, Presence presence) {
    return FieldRule{std::move(key), presence, &fillMember<Member>};
}

// Fills `record` field by field; false when the JSON makes no valid record.
bool fill(void* record, const Schema& schema, const Json& json);

template <class R>
std::shared_ptr<R> build(const Json& json) {
    if (!json.is_object()) return nullptr;
    auto record = std::make_shared<R>();
    if (!fill(record.get(), R::schema(), json)) return nullptr;
    return record;
}

// The JSON text of one object; nullptr when it does not parse, nests too
// deeply or is invalid.
template <class R>
std::shared_ptr<R> buildFromText(std::string_view text) {
    Json json = platform::json::parse(text);
    return build<R>(json);
}

}  // namespace mapping

#define RECORD_FIELD(Class, name, presence) ::mapping::field<&Class::name##_>(#name, ::mapping::presence)
#define RECORD_ID_FIELD(Class, name, presence) ::mapping::field<&Class::name##_>("id", ::mapping::presence)

// The two builders every record class offers, next to its `schema()`.
#define RECORD_BUILDERS(Class)                                                              \
public:                                                                                     \
    static std::shared_ptr<Class> fromJSON(const nlohmann::json& json) {                    \
        return ::mapping::build<Class>(json);                                               \
    }                                                                                       \
    static std::shared_ptr<Class> fromJSONText(std::string_view text) {                     \
        return ::mapping::buildFromText<Class>(text);                                       \
    }                                                                                       \
    static const ::mapping::Schema& schema();
