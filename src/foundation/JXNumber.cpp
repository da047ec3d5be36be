/*
 * Stores a number of several source types as a double plus a kind code. Comparisons use value
 * alone, so an int 1 equals a bool true; cString() is where kind matters.
 */
#include "foundation/JXNumber.h"

#include <cstdio>

JXNumber::JXNumber() : value(0), kind(4) {}

JXNumber::JXNumber(bool v) : value(v ? 1 : 0), kind(0) {}

JXNumber::JXNumber(int v) : value(v), kind(1) {}

// Exact up to 2^53 in magnitude; beyond that a long may be rounded.
JXNumber::JXNumber(long v) : value(static_cast<double>(v)), kind(2) {}

JXNumber::JXNumber(float v) : value(v), kind(3) {}

JXNumber::JXNumber(double v) : value(v), kind(4) {}

JXNumber::JXNumber(JXNumber* other)
    : value(other ? other->value : 0), kind(other ? other->kind : 4) {}

JXNumber::~JXNumber() = default;

JXObject* JXNumber::copy() {
    return new JXNumber(this);
}

JXNumber* JXNumber::retain() {
    JXObject::retain();
    return this;
}

const char* JXNumber::idClassName() {
    return "P8JXNumber";
}

const char* JXNumber::className() {
    return "JXNumber";
}

const char* JXNumber::descriptionN(int) {
    return idClassName();
}

bool JXNumber::isEqualToNumber(JXNumber* other) {
    return other != nullptr && value == other->value;
}

// The sign is reversed, so a sort that uses it puts larger numbers first: 5 against 3 gives -1.
// NaN or null gives 0.
int JXNumber::compareWithNumber(JXNumber* other) {
    if (other == nullptr) {
        return 0;
    }
    if (value > other->value) {
        return -1;
    }
    if (value < other->value) {
        return 1;
    }
    return 0;
}

const char* JXNumber::cString() {
    // One buffer per thread: the numbers of several page workers may be printed at once.
    thread_local char buffer[1024];
    snprintf(buffer, sizeof buffer, kind <= 1 ? "%0.0f" : "%f", value);
    return buffer;
}

int jx_abs_int(int x) {
    // Negated through unsigned arithmetic so that INT_MIN stays INT_MIN instead of overflowing.
    return x >= 0 ? x : static_cast<int>(0u - static_cast<unsigned>(x));
}

// Negative zero passes the test and comes back unchanged.
float jx_abs_float(float x) {
    return x >= 0 ? x : -x;
}

double jx_abs_double(double x) {
    return x >= 0 ? x : -x;
}
