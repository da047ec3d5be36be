// Collects the reports of error() for the lifetime of the object (one per test).
#ifndef JX_TESTS_ERRORCAPTURE_H
#define JX_TESTS_ERRORCAPTURE_H

#include "pdf/Error.h"

#include <string>
#include <vector>

struct CapturedError {
    ErrorCategory category;
    int pos;
    std::string message;
};

class ErrorCapture {
public:
    ErrorCapture() { setErrorCallback(&ErrorCapture::record, this); }
    ~ErrorCapture() { setErrorCallback(nullptr, nullptr); }
    ErrorCapture(const ErrorCapture&) = delete;
    ErrorCapture& operator=(const ErrorCapture&) = delete;

    // How many reports carried exactly this message.
    int count(const std::string& message) const {
        int n = 0;
        for (const CapturedError& e : errors) {
            n += e.message == message;
        }
        return n;
    }
    void clear() { errors.clear(); }

    std::vector<CapturedError> errors;

private:
    static void record(void* data, ErrorCategory category, int pos, char* msg) {
        static_cast<ErrorCapture*>(data)->errors.push_back({category, pos, msg});
    }
};

#endif
