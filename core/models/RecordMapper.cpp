/*
 * Converts single JSON values into record fields and runs the field loop behind mapping::build.
 * fill walks a schema's rules in their listed order, looks each key up in the object and passes
 * the value to the rule's typed filler; the first rejection ends the walk and the record.
 */
#include "core/models/RecordMapper.hpp"

#include "platform/foundation/Strings.hpp"

namespace mapping {

Fill fillText(std::string& out, const Json& v) {
    switch (v.type()) {
        case Json::value_t::string:
            out = *v.get_ptr<const Json::string_t*>();
            return Fill::Filled;
        case Json::value_t::number_integer:
            // Integers become decimal text, e.g. -7 gives "-7".
            out = std::to_string(*v.get_ptr<const Json::number_integer_t*>());
            return Fill::Filled;
        case Json::value_t::number_unsigned:
            out = std::to_string(*v.get_ptr<const Json::number_unsigned_t*>());
            return Fill::Filled;
        case Json::value_t::number_float:
            // std::to_string would print 1.5 as "1.500000", so floats go through formatNumber
            // instead.
            out = platform::strings::formatNumber(*v.get_ptr<const Json::number_float_t*>());
            return Fill::Filled;
        case Json::value_t::boolean:
            // As text a boolean is one character: true gives "1", false gives "0".
            out.assign(1, *v.get_ptr<const Json::boolean_t*>() ? '1' : '0');
            return Fill::Filled;
        default:
            // Arrays and objects are rejected, which invalidates the record even for an optional
            // field.
            return Fill::Invalid;
    }
}

Fill fillNumber(RecordNumber& out, const Json& v) {
    switch (v.type()) {
        case Json::value_t::string:
            out = RecordNumber::fromText(*v.get_ptr<const Json::string_t*>());
            return Fill::Filled;
        case Json::value_t::number_integer:
            out = RecordNumber(static_cast<std::int64_t>(*v.get_ptr<const Json::number_integer_t*>()));
            return Fill::Filled;
        case Json::value_t::number_unsigned: {
            auto u = *v.get_ptr<const Json::number_unsigned_t*>();
            // Above INT64_MAX, e.g. 2^64 - 1, the value is kept as a double rather than wrapping
            // to a negative integer.
            out = u <= static_cast<std::uint64_t>(INT64_MAX) ? RecordNumber(static_cast<std::int64_t>(u))
                                                              : RecordNumber(static_cast<double>(u));
            return Fill::Filled;
        }
        case Json::value_t::number_float:
            out = RecordNumber(static_cast<double>(*v.get_ptr<const Json::number_float_t*>()));
            return Fill::Filled;
        case Json::value_t::boolean:
            out = RecordNumber(static_cast<std::int64_t>(*v.get_ptr<const Json::boolean_t*>() ? 1 : 0));
            return Fill::Filled;
        default:
            return Fill::Invalid;
    }
}

Fill fillInteger(std::int64_t& out, const Json& v) {
    switch (v.type()) {
        case Json::value_t::string:
            out = platform::strings::integerValue(*v.get_ptr<const Json::string_t*>());
            return Fill::Filled;
        case Json::value_t::number_integer:
            out = *v.get_ptr<const Json::number_integer_t*>();
            return Fill::Filled;
        case Json::value_t::number_unsigned: {
            auto u = *v.get_ptr<const Json::number_unsigned_t*>();
            // Here an oversized unsigned value saturates at INT64_MAX instead, so 2^64 - 1 becomes
            // 9223372036854775807.
            out = u <= static_cast<std::uint64_t>(INT64_MAX) ? static_cast<std::int64_t>(u) : INT64_MAX;
            return Fill::Filled;
        }
        case Json::value_t::number_float:
            out = platform::strings::clampToInt64(*v.get_ptr<const Json::number_float_t*>());
            return Fill::Filled;
        case Json::value_t::boolean:
            out = *v.get_ptr<const Json::boolean_t*>() ? 1 : 0;
            return Fill::Filled;
        default:
            return Fill::Invalid;
    }
}

Fill fillPlainList(Json& out, const Json& v) {
    if (!v.is_array()) return Fill::Invalid;
    out = v;
    return Fill::Filled;
}

bool fill(void* record, const Schema& schema, const Json& json) {
    // Assumes json is an object; build checks is_object before calling.
    const auto& object = *json.get_ptr<const Json::object_t*>();
    for (const FieldRule& rule : schema.fields) {
        auto it = object.find(rule.key);
        // Null is handled here, before the filler, so no filler called from this loop receives a
        // null value.
        if (it == object.end() || it->second.is_null()) {
            if (rule.presence == Required) return false;
            continue;
        }
        // An optional record that cannot be built comes back as Empty, not Invalid, so the walk
        // carries on with that field left null.
        if (rule.fill(record, it->second, rule.presence) == Fill::Invalid) return false;
    }
    return true;
}

}  // namespace mapping
