#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// A number field of a record as the server sends it: an integer or a real,
// kept as it came, read either way.
class RecordNumber {
public:
    RecordNumber() = default;
    RecordNumber(std::int64_t i) : integer_(i), real_(static_cast<double>(i)) {}
    RecordNumber(int i) : RecordNumber(static_cast<std::int64_t>(i)) {}
    RecordNumber(double d);

    // The number a text spells, leniently (leading number, 0 for garbage):
    // "42" is the integer 42, "2.5" the real 2.5.
    static RecordNumber fromText(std::string_view text);

    bool isInteger() const noexcept { return isInteger_; }
    std::int64_t int64Value() const noexcept { return integer_; }
    double doubleValue() const noexcept { return real_; }
    // Decimal text: "42", "2.5".
    std::string stringValue() const;

    bool operator==(const RecordNumber& o) const noexcept {
        return isInteger_ == o.isInteger_ && integer_ == o.integer_ && real_ == o.real_;
    }

private:
    bool isInteger_ = true;
    std::int64_t integer_ = 0;
    double real_ = 0;
};
