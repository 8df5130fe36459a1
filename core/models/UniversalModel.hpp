#pragma once

// The base of every server record, and of the user and the download record.
//
// Style of every record class (one rule, used everywhere):
//   - each field is a private member `name_` with a getter `name()` and a
//     setter `setName(value)` named as the field, declared with
//     RECORD_PROPERTY(Type, name, setName) in the record's declared order;
//   - text fields are std::string; an absent (or null) optional field is the
//     empty text, absent numbers are 0, absent records nullptr, absent lists
//     empty (a plain list, kept as JSON, is null);
//   - a record built from JSON comes from `Record::fromJSON(json)` or
//     `Record::fromJSONText(text)` and is nullptr when the JSON does not make
//     a valid record (see core/models/RecordMapper.hpp for the rules).
class UniversalModel {
public:
    virtual ~UniversalModel() = default;
};

#define RECORD_PROPERTY(Type, name, setter)                     \
public:                                                         \
    const Type& name() const noexcept { return name##_; }       \
    void setter(Type value) { name##_ = std::move(value); }     \
                                                                \
private:                                                        \
    Type name##_{};                                             \
                                                                \
public:
