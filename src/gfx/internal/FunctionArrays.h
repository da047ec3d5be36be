// Number arrays of function dictionaries.
#ifndef JX_GFX_INTERNAL_FUNCTIONARRAYS_H
#define JX_GFX_INTERNAL_FUNCTIONARRAYS_H

class Object;

// Reads count numbers from the array arr into out; false after reporting msg at the first
// element that is not a number (out is then partly written).
bool readFunctionNumbers(Object* arr, int count, double* out, const char* msg);
// As readFunctionNumbers, for count pairs.
bool readFunctionNumberPairs(Object* arr, int count, double (*out)[2], const char* msg);

#endif
