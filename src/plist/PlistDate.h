// A property-list date: seconds since 1970-01-01 00:00:00 UTC.
#pragma once

#include <cstdint>
#include <string>

namespace Plist {

class Date {
public:
    // The current time.
    Date();
    // As set(); throws Plist::Error for a time before the epoch.
    Date(int month, int day, int year, int hour, int minute, int second, bool utc);

    // month 1..12, four-digit year, hour 0..23; utc false reads the fields as local time.
    // Throws Plist::Error "Plist::Date::set() date invalid" when the local conversion gives a
    // time below -1; the value then keeps that failed time.
    int64_t set(int month, int day, int year, int hour, int minute, int second, bool utc);
    void setToCurrentTime();

    int64_t secondsSinceDate(const Date& other) const { return time_ - other.time_; }
    // -1 when a is earlier, 0 when equal, 1 when later.
    static int compare(const Date& a, const Date& b);
    bool operator>(const Date& other) const { return time_ > other.time_; }
    bool operator<(const Date& other) const { return time_ < other.time_; }
    bool operator==(const Date& other) const { return time_ == other.time_; }

    // "%Y-%m-%dT%H:%M:%SZ" in UTC.
    std::string timeAsXMLConvention() const;
    // Reads "YYYY-MM-DDTHH:MM:SSZ" as UTC; fields the text does not supply count as 0 (the
    // month and day as 1). Throws like set().
    void setTimeFromXMLConvention(const std::string& text);
    // seconds since 2001-01-01 00:00:00 UTC, truncated toward zero after the shift.
    void setTimeFromAppleEpoch(double seconds);
    int64_t timeAsEpoch() const { return time_; }
    double timeAsAppleEpoch() const { return static_cast<double>(time_) - 978307200.0; }

private:
    int64_t time_;
};

} // namespace Plist
