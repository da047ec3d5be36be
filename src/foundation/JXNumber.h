// A boxed number, so that plain values can live in a JXArray or a JXDictionary.
#ifndef JX_FOUNDATION_JXNUMBER_H
#define JX_FOUNDATION_JXNUMBER_H

#include "foundation/JXObject.h"

class JXNumber : public JXObject {
public:
    // Every reader of a number reads this field.
    double value;
    // The type it was made from: 0 bool, 1 int, 2 long, 3 float, 4 double. It decides only
    // the text form.
    int kind;

    JXNumber();
    explicit JXNumber(bool v);
    explicit JXNumber(int v);
    explicit JXNumber(long v);
    explicit JXNumber(float v);
    explicit JXNumber(double v);
    explicit JXNumber(JXNumber* other);
    ~JXNumber() override;

    JXObject* copy() override;
    JXNumber* retain() override;
    const char* idClassName() override;
    const char* className() override;
    const char* descriptionN(int level) override;

    // True when the two values are equal; false for null.
    bool isEqualToNumber(JXNumber* other);
    // -1 when this value is greater than the other's, 1 when it is smaller, 0 otherwise.
    int compareWithNumber(JXNumber* other);
    // "%0.0f" for bool and int numbers, "%f" for the others, in a buffer of the calling
    // thread: valid until the thread's next call.
    const char* cString();
};

int jx_abs_int(int x);
float jx_abs_float(float x);
double jx_abs_double(double x);

#endif
