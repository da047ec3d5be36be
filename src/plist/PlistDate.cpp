/*
 * Converts calendar fields, XML date text and Apple-epoch seconds to a whole count of seconds
 * since 1970, and that count back to XML text. Text input goes through set(), which does the
 * time-zone work; the Apple path just adds a constant shift. Comparison works on the stored count.
 */
#include "plist/PlistDate.h"

#include "plist/PlistObject.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace Plist {

namespace {
// The 31 years from 1970 to 2001 hold 8 leap days, so 11323 days * 86400 = 978307200 seconds.
constexpr double kAppleEpochOffset = 978307200.0;
}

Date::Date() {
    setToCurrentTime();
}

Date::Date(int month, int day, int year, int hour, int minute, int second, bool utc) : time_(0) {
    set(month, day, year, hour, minute, second, utc);
}

int64_t Date::set(int month, int day, int year, int hour, int minute, int second, bool utc) {
    struct tm fields = {};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    if (utc) {
        fields.tm_isdst = 0;
    } else {
        // The daylight-saving state of the local time now.
        time_t now = time(nullptr);
        struct tm local = {};
        localtime_r(&now, &local);
        fields.tm_isdst = local.tm_isdst;
    }
    time_t t = mktime(&fields);
    time_ = static_cast<int64_t>(t);
    if (t < -1) {
        throw Error("Plist::Date::set() date invalid");
    }
    if (utc) {
        // mktime read the fields as local time: add the zone's offset back.
        struct tm broken = {};
        gmtime_r(&t, &broken);
        broken.tm_isdst = 0;
        time_t u = mktime(&broken);
        // In a zone one hour ahead of UTC, 12:00 is first read as 11:00 UTC (t). Breaking t down
        // and reading it as local again gives 10:00 (u), and 2 * 11 - 10 = 12 restores the hour.
        time_ = 2 * static_cast<int64_t>(t) - static_cast<int64_t>(u);
    }
    return time_;
}

void Date::setToCurrentTime() {
    time_ = static_cast<int64_t>(time(nullptr));
}

int Date::compare(const Date& a, const Date& b) {
    if (a.time_ < b.time_) {
        return -1;
    }
    return a.time_ == b.time_ ? 0 : 1;
}

std::string Date::timeAsXMLConvention() const {
    time_t t = static_cast<time_t>(time_);
    struct tm broken = {};
    if (gmtime_r(&t, &broken) == nullptr) {
        return std::string();
    }
    char text[64];
    size_t n = strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &broken);
    return std::string(text, n);
}

void Date::setTimeFromXMLConvention(const std::string& text) {
    // sscanf stops at the first mismatch and the remaining fields keep these values: "2024-05"
    // becomes 2024-05-01 00:00:00.
    int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2dZ", &year, &month, &day, &hour, &minute, &second);
    set(month, day, year, hour, minute, second, true);
}

void Date::setTimeFromAppleEpoch(double seconds) {
    double sum = seconds + kAppleEpochOffset;
    // Comparisons with NaN are false, so the negated form catches it too; the limit keeps the cast
    // below within int64_t.
    if (!(std::fabs(sum) < 9.2e18)) {
        // NaN or beyond 64 bits: no meaningful time.
        throw Error("Plist::Date::set() date invalid");
    }
    time_ = static_cast<int64_t>(sum);
}

} // namespace Plist
