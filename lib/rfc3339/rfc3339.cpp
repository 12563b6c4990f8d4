/*
 * Parses RFC 3339 text into its written fields and converts them to Unix seconds. A reader walks
 * the text once, and the first failed step returns its error through TRY. Each field is
 * range-checked soon after it is read, since later steps rely on it. The conversion counts whole
 * days first, then adds the time of day and removes the offset.
 */
#include "lib/rfc3339/rfc3339.h"

namespace velka::rfc3339 {

namespace {

bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must already be within 1 to 12, as it indexes the table.
int days_in_month(int year, int month)
{
    static constexpr int days[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    return month == 2 && is_leap_year(year) ? 29 : days[month - 1];
}

// Reads the text from left to right; every field has a fixed number of digits.
class Reader {
public:
    explicit Reader(std::string_view text)
        : m_text(text)
    {
    }

    bool at_end() const { return m_position == m_text.size(); }
    // The '\0' at the end matches no digit or expected character, so the callers need no bounds
    // check of their own.
    char peek() const { return at_end() ? '\0' : m_text[m_position]; }

    // Callers ask for at most four digits, which keeps the value far below the int limit.
    Result<int> digits(std::size_t count, char const* field)
    {
        int value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            char c = peek();
            if (c < '0' || c > '9')
                return failure(std::string("expected digits for the ") + field);
            value = value * 10 + (c - '0');
            ++m_position;
        }
        return value;
    }

    Result<> expect(char expected)
    {
        if (peek() != expected)
            return failure(std::string("expected '") + expected + "'");
        ++m_position;
        return {};
    }

    // Moves on only when the character matches, so alternatives can be tried one after another.
    bool accept(char c)
    {
        if (peek() != c)
            return false;
        ++m_position;
        return true;
    }

private:
    std::string_view m_text;
    std::size_t m_position { 0 };
};

Result<> check_range(int value, int low, int high, char const* field)
{
    if (value < low || value > high)
        return failure(std::string(field) + " out of range");
    return {};
}

// Days from 1970-01-01 to the given civil date, for the proleptic Gregorian calendar.
std::int64_t days_from_civil(int year, int month, int day)
{
    // Years are counted from March, which puts the leap day at the end; January and February
    // belong to the year before.
    std::int64_t y = month <= 2 ? year - 1 : year;
    // Subtracting 399 makes the division round down for negative years: January of year 0 has y =
    // -1 and era -1, not 0.
    std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    std::int64_t year_of_era = y - era * 400;
    // With March as month 0, (153 * m + 2) / 5 gives the days before month m: 31 for April.
    std::int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    // An era of 400 years has 146097 days, and 719468 days separate 0000-03-01 from 1970-01-01.
    // For 1970-01-01 the sum is 4 * 146097 + 135080 = 719468, which gives day 0.
    return era * 146097 + day_of_era - 719468;
}

}

Result<DateTime> DateTime::parse(std::string_view text)
{
    Reader reader(text);
    DateTime time;
    time.year = TRY(reader.digits(4, "year"));
    TRY(reader.expect('-'));
    time.month = TRY(reader.digits(2, "month"));
    TRY(check_range(time.month, 1, 12, "month"));
    TRY(reader.expect('-'));
    time.day = TRY(reader.digits(2, "day"));
    // Needs the year and the month check above, because the limit depends on both.
    TRY(check_range(time.day, 1, days_in_month(time.year, time.month), "day"));
    if (!reader.accept('T') && !reader.accept('t'))
        return failure("expected 'T' between date and time");
    time.hour = TRY(reader.digits(2, "hour"));
    TRY(check_range(time.hour, 0, 23, "hour"));
    TRY(reader.expect(':'));
    time.minute = TRY(reader.digits(2, "minute"));
    TRY(check_range(time.minute, 0, 59, "minute"));
    TRY(reader.expect(':'));
    time.second = TRY(reader.digits(2, "second"));
    // 60 admits a leap second, at any minute.
    TRY(check_range(time.second, 0, 60, "second"));
    if (reader.accept('.')) {
        std::size_t count = 0;
        while (reader.peek() >= '0' && reader.peek() <= '9') {
            int digit = TRY(reader.digits(1, "fraction"));
            // Digits past the ninth are still consumed so that the offset can follow, but adding
            // them would overflow 32 bits.
            if (count < 9)
                time.nanosecond = time.nanosecond * 10 + static_cast<std::uint32_t>(digit);
            ++count;
        }
        if (count == 0)
            return failure("expected digits for the fraction");
        // Scales a short fraction to nanoseconds: ".25" gives 25, then seven zeros make 250000000.
        for (; count < 9; ++count)
            time.nanosecond *= 10;
    }
    if (reader.accept('Z') || reader.accept('z')) {
        time.offset_minutes = 0;
    } else {
        int sign = reader.accept('+') ? 1 : 0;
        if (sign == 0 && reader.accept('-'))
            sign = -1;
        if (sign == 0)
            return failure("expected 'Z' or an offset");
        int hours = TRY(reader.digits(2, "offset hour"));
        TRY(check_range(hours, 0, 23, "offset hour"));
        TRY(reader.expect(':'));
        int minutes = TRY(reader.digits(2, "offset minute"));
        TRY(check_range(minutes, 0, 59, "offset minute"));
        // The sign covers hours and minutes together: "-05:30" gives -330.
        time.offset_minutes = sign * (hours * 60 + minutes);
        if (sign < 0 && hours == 0 && minutes == 0)
            time.offset_known = OffsetKnown::No;
    }
    if (!reader.at_end())
        return failure("unexpected text after the offset");
    return time;
}

std::int64_t DateTime::unix_seconds() const
{
    auto days = days_from_civil(year, month, day);
    // The offset is subtracted to reach UTC: 1970-01-01T01:00:00+01:00 gives 3600 - 3600 = 0.
    return days * 86400 + hour * 3600 + minute * 60 + second - static_cast<std::int64_t>(offset_minutes) * 60;
}

}
