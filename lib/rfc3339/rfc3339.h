#pragma once

#include "lib/result/result.h"

#include <cstdint>
#include <string_view>

namespace velka::rfc3339 {

// Whether "-00:00" was written: the time is in UTC but the writer's local offset is unknown.
enum class OffsetKnown {
    Yes,
    No,
};

// An RFC 3339 date-time as written: the local date and time, the fraction of a second (to the
// nanosecond; further digits are dropped) and the offset from UTC that the text carried.
struct DateTime {
    int year { 0 };
    int month { 0 };
    int day { 0 };
    int hour { 0 };
    int minute { 0 };
    int second { 0 };
    std::uint32_t nanosecond { 0 };
    int offset_minutes { 0 };
    OffsetKnown offset_known { OffsetKnown::Yes };

    static Result<DateTime> parse(std::string_view text);

    // Seconds since 1970-01-01T00:00:00Z, with the offset applied. A leap second counts as the
    // second that follows it.
    std::int64_t unix_seconds() const;

    friend bool operator==(DateTime const&, DateTime const&) = default;
};

}
