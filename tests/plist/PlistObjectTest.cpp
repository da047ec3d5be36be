/*
 * Checks the plist value holder and its dates. The object tests cover typed access, copies that
 * stay independent at nested levels, and the order in which a dictionary is walked. The date tests
 * move one instant between seconds from 2001, seconds from 1970 and UTC text. They hold a zone
 * guard for a scope, since TZ is shared by the whole process.
 */
#include "plist/PlistObject.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

using namespace Plist;

namespace {

// Runs the body with TZ set to the zone, restoring the previous setting afterwards.
class ScopedZone {
public:
    explicit ScopedZone(const char* zone) {
        const char* old = getenv("TZ");
        hadOld_ = old != nullptr;
        if (hadOld_) {
            // Copied before setenv runs, which may invalidate the pointer getenv returned.
            old_ = old;
        }
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedZone() {
        // An unset TZ and an empty one mean different things to the C library, so the flag picks
        // between them.
        if (hadOld_) {
            setenv("TZ", old_.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    bool hadOld_ = false;
    std::string old_;
};

} // namespace

TEST(PlistObject, TypedAccessAndDeepCopies) {
    Object empty;
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(empty.type(), typeid(void));
    EXPECT_EQ(empty.get<integer_type>(), nullptr);

    Object n(integer_type(42));
    ASSERT_NE(n.get<integer_type>(), nullptr);
    EXPECT_EQ(n.as<integer_type>(), 42);
    EXPECT_EQ(n.get<real_type>(), nullptr);
    EXPECT_THROW(n.as<string_type>(), bad_obj_cast);

    array_type items;
    items.push_back(Object("a"));
    items.push_back(Object(dictionary_type{{"k", Object(true)}}));
    Object source(items);
    Object copy(source);
    // Writes at both depths of the copy; a shared nested dictionary would turn the source's k to
    // false.
    copy.as<array_type>()[0] = Object("changed");
    copy.as<array_type>()[1].as<dictionary_type>()["k"] = Object(false);
    EXPECT_EQ(source.as<array_type>()[0].as<string_type>(), "a");
    EXPECT_TRUE(source.as<array_type>()[1].as<dictionary_type>()["k"].as<boolean_type>());

    Object assigned;
    assigned = source;
    EXPECT_EQ(assigned.as<array_type>().size(), 2u);
    Object emptyCopy(empty);
    EXPECT_TRUE(emptyCopy.empty());
}

TEST(PlistObject, DictionaryKeysInByteOrder) {
    dictionary_type d{{"b", Object(1)}, {"ab", Object(2)}, {"a", Object(3)}, {"B", Object(4)}};
    std::string keys;
    for (auto& entry : d) {
        keys += entry.first + ",";
    }
    // Upper case comes first (B is 0x42, a is 0x61), and a prefix precedes the longer key.
    EXPECT_EQ(keys, "B,a,ab,b,");
}

TEST(PlistDate, Conversions) {
    ScopedZone zone("UTC");
    Date d;
    d.setTimeFromAppleEpoch(0);
    EXPECT_EQ(d.timeAsEpoch(), 978307200);
    EXPECT_EQ(d.timeAsXMLConvention(), "2001-01-01T00:00:00Z");
    EXPECT_DOUBLE_EQ(d.timeAsAppleEpoch(), 0.0);
    // Half a second before 2001 lies in second 978307199; cutting -0.5 to zero first would give
    // 978307200.
    d.setTimeFromAppleEpoch(-0.5);
    EXPECT_EQ(d.timeAsEpoch(), 978307199);

    d.setTimeFromXMLConvention("2000-02-29T12:30:00Z");
    EXPECT_EQ(d.timeAsEpoch(), 951827400);

    Date earlier(1, 1, 1990, 0, 0, 0, true);
    EXPECT_EQ(Date::compare(d, d), 0);
    EXPECT_EQ(Date::compare(earlier, d), -1);
    EXPECT_EQ(Date::compare(d, earlier), 1);
    EXPECT_GT(d.secondsSinceDate(earlier), 0);
    EXPECT_TRUE(earlier < d);

    EXPECT_THROW(Date(1, 1, 1900, 0, 0, 0, true), Error);
}

TEST(PlistDate, UtcTextIndependentOfZone) {
    for (const char* zone : {"UTC", "Asia/Tokyo", "America/New_York", "Europe/Berlin"}) {
        ScopedZone z(zone);
        Date d;
        // Cancels the 978307200 seconds between 1970 and 2001, which leaves epoch 0.
        d.setTimeFromAppleEpoch(-978307200.0);
        EXPECT_EQ(d.timeAsXMLConvention(), "1970-01-01T00:00:00Z") << zone;
        d.setTimeFromXMLConvention("2010-01-15T10:00:00Z");
        EXPECT_EQ(d.timeAsEpoch(), 1263549600) << zone;
    }
}
