/*
 * Builds PDF functions from dictionary text or stream data and checks both what the parser refuses
 * and what the accepted functions compute. Text goes through functionFromText or
 * functionFromStream, which give a null pointer on refusal; an ErrorCapture alive during the call
 * collects the messages. Accepted functions are run through transform, which reads and fills
 * arrays owned by the caller, so the tests pass output arrays of 32 doubles, the largest output
 * count. Identity, exponential, stitching and sampled functions are evaluated; type 4 appears only
 * among the refused dictionaries.
 */
#include "gfx/Function.h"

#include "support/FunctionTestUtil.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

// A stitching function nesting `depth` more stitching functions around an exponential one.
std::string stitchingChain(int depth) {
    // The innermost function has N 1 and neither C0 nor C1, so it returns its input, and each pass
    // wraps the text so far in one more level. A single subfunction needs no bounds and one Encode
    // pair, and that pair maps [0 1] onto itself, so the whole chain still returns its input.
    // Depth 8 therefore means nine functions in all.
    std::string f = "<< /FunctionType 2 /Domain [0 1] /N 1 >>";
    for (int i = 0; i < depth; ++i) {
        f = "<< /FunctionType 3 /Domain [0 1] /Functions [" + f + "] /Bounds [] /Encode [0 1] >>";
    }
    return f;
}

// Maps x to 0 + x * (1 - 0) = x with a single output, which makes it a handy subfunction for the
// stitching cases.
const std::string exp01 = "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>";

} // namespace

// The inputs run from -7 to 39.5, so the comparison would also show any clipping to a range such
// as [0 1].
TEST(FunctionTest, IdentityCopiesAllValues) {
    std::unique_ptr<Function> f = functionFromText("/Identity");
    ASSERT_TRUE(f);
    EXPECT_EQ(-1, f->getType());
    EXPECT_EQ(32, f->getInputSize());
    EXPECT_EQ(32, f->getOutputSize());
    double in[32], out[32];
    for (int i = 0; i < 32; ++i) {
        in[i] = i * 1.5 - 7;
    }
    f->transform(in, out);
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(in[i], out[i]);
    }
}

TEST(FunctionTest, BadDictionariesAreRefusedWithTheirMessage) {
    // 33 pairs, or 66 numbers, is one pair more than the 32 inputs or outputs a function may have.
    const std::string dom66 = "[" + repeat("0 1 ", 33) + "]";
    const std::string c33 = "[" + repeat("0 ", 33) + "]";
    struct Case {
        std::string text;
        std::string message;
    };
    // Each dictionary is sound up to the entry its message names, so the table also pins the order
    // of the checks. An empty Domain passes the domain check and is refused only by the
    // exponential function. Bounds must hold one number fewer than there are subfunctions: with
    // one subfunction [/a] is refused for its length, and only with two does its type come into
    // question. FunctionType must be an integer, so 2.0 is refused.
    const Case cases[] = {
        {"5", "Expected function dictionary or stream"},
        {"/Other", "Expected function dictionary or stream"},
        {"<< /FunctionType 2.0 /Domain [0 1] /N 1 >>", "Function type is missing or wrong type"},
        {"<< /FunctionType 7 /Domain [0 1] >>", "Unimplemented function type (7)"},
        {"<< /FunctionType 2 /N 1 >>", "Function is missing domain"},
        {"<< /FunctionType 2 /Domain " + dom66 + " /N 1 >>",
         "Functions with more than 32 inputs are unsupported"},
        {"<< /FunctionType 2 /Domain [0 /x] /N 1 >>", "Illegal value in function domain array"},
        {"<< /FunctionType 2 /Domain [0 1] /Range " + dom66 + " /N 1 >>",
         "Functions with more than 32 outputs are unsupported"},
        {"<< /FunctionType 2 /Domain [0 1] /Range [0 true] /N 1 >>",
         "Illegal value in function range array"},
        {"<< /FunctionType 2 /Domain [0 1 0 1] /N 1 >>",
         "Exponential function with more than one input"},
        {"<< /FunctionType 2 /Domain [] /N 1 >>", "Exponential function with more than one input"},
        // The value arrays hold 32 entries; a longer C0 would overrun them.
        {"<< /FunctionType 2 /Domain [0 1] /C0 " + c33 + " /N 1 >>",
         "Function's C0 array is wrong length"},
        {"<< /FunctionType 2 /Domain [0 1] /Range [0 1 0 1] /C0 [0] /N 1 >>",
         "Function's C0 array is wrong length"},
        {"<< /FunctionType 2 /Domain [0 1] /C0 [0 0] /C1 [1] /N 1 >>",
         "Function's C1 array is wrong length"},
        {"<< /FunctionType 2 /Domain [0 1] /C0 [0 0] /N 1 >>",
         "Function's C1 array is wrong length"},
        {"<< /FunctionType 2 /Domain [0 1] /C0 [/a] /N 1 >>", "Illegal value in function C0 array"},
        {"<< /FunctionType 2 /Domain [0 1] /C1 [/a] /N 1 >>", "Illegal value in function C1 array"},
        {"<< /FunctionType 2 /Domain [0 1] >>", "Function has missing or invalid N"},
        {"<< /FunctionType 3 /Domain [0 1 0 1] >>", "Stitching function with more than one input"},
        {"<< /FunctionType 3 /Domain [0 1] >>", "Missing 'Functions' entry in stitching function"},
        {"<< /FunctionType 3 /Domain [0 1] /Functions [] /Bounds [] /Encode [] >>",
         "Missing or invalid 'Bounds' entry in stitching function"},
        {"<< /FunctionType 3 /Domain [0 1] /Functions [" + exp01 +
             " << /FunctionType 2 /Domain [0 1] /C0 [0 0] /C1 [1 1] /N 1 >>] /Bounds [0.5] "
             "/Encode [0 1 0 1] >>",
         "Incompatible subfunctions in stitching function"},
        {"<< /FunctionType 3 /Domain [0 1] /Functions [/Identity] /Bounds [] /Encode [0 1] >>",
         "Incompatible subfunctions in stitching function"},
        {"<< /FunctionType 3 /Domain [0 1] /Functions [" + exp01 +
             "] /Bounds [/a] /Encode [0 1] >>",
         "Missing or invalid 'Bounds' entry in stitching function"},
        {"<< /FunctionType 3 /Domain [0 1] /Functions [" + exp01 + exp01 +
             "] /Bounds [/a] /Encode [0 1 0 1] >>",
         "Invalid type in 'Bounds' array in stitching function"},
        {"<< /FunctionType 3 /Domain [0 1] /Functions [" + exp01 + "] /Bounds [] /Encode [0] >>",
         "Missing or invalid 'Encode' entry in stitching function"},
        {"<< /FunctionType 3 /Domain [0 1] /Functions [" + exp01 + "] /Bounds [] /Encode [0 /a] >>",
         "Invalid type in 'Encode' array in stitching function"},
        {stitchingChain(9), "Loop detected in function objects"},
        {"<< /FunctionType 0 /Domain [0 1] /Size [2] /BitsPerSample 8 >>",
         "Type 0 function is missing range"},
        {"<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 >>",
         "Type 0 function isn't a stream"},
        {"<< /FunctionType 0 /Domain [" + repeat("0 1 ", 17) + "] /Range [0 1] >>",
         "Sampled functions with more than 16 inputs are unsupported"},
        {"<< /FunctionType 4 /Domain [0 1] >>", "Type 4 function is missing range"},
        {"<< /FunctionType 4 /Domain [0 1] /Range [0 1] >>", "Type 4 function isn't a stream"},
    };
    for (const Case& c : cases) {
        // A capture for each case keeps the messages of one dictionary out of the count of the
        // next.
        ErrorCapture errors;
        EXPECT_FALSE(functionFromText(c.text)) << c.text;
        // The count is exact: a refusal deep inside nested functions, as in stitchingChain(9),
        // must be reported once and not again by each level around it.
        EXPECT_EQ(1, errors.count(c.message)) << c.text;
        for (const CapturedError& e : errors.errors) {
            // Whatever else is reported along the way must also be a syntax error, with -1 in
            // place of a file position.
            EXPECT_EQ(catSyntaxError, e.category);
            EXPECT_EQ(-1, e.pos);
        }
    }
}

TEST(FunctionTest, LimitsThatAreStillAccepted) {
    ErrorCapture errors;
    // Nine nested functions (recursion 0 to 8) are accepted.
    std::unique_ptr<Function> chain = functionFromText(stitchingChain(8));
    ASSERT_TRUE(chain);
    double in = 0.25, out[32] = {0};
    chain->transform(&in, out);
    // Every level passes 0.25 on unchanged, so a wrong step at any depth would show here.
    EXPECT_DOUBLE_EQ(0.25, out[0]);
    // 65 Domain numbers give 32 inputs: the exponential function then objects to the count.
    EXPECT_FALSE(functionFromText("<< /FunctionType 2 /Domain [" + repeat("0 ", 65) + "] /N 1 >>"));
    EXPECT_EQ(1, errors.count("Exponential function with more than one input"));
    // The capture has been alive since the start of the test, so a total of one also proves that
    // the nine nested functions were accepted without a message.
    EXPECT_EQ(1u, errors.errors.size());
}

TEST(FunctionTest, ExponentialValues) {
    struct Case {
        std::string entries;
        double in;
        std::vector<double> out;
    };
    // The result is C0 + x^N * (C1 - C0) for the clipped input x. With N 2 and x 0.5 the power is
    // 0.25, giving 0.25 and 0.5 + 0.25 * 0.5 = 0.625. In the Range cases, 1 + 5 * 2 = 11 is cut to
    // 2, and the 1 at input 0 is raised to 1.5.
    const Case cases[] = {
        // Neither C0 nor C1, N 1: the clipped input.
        {"/Domain [0 1] /N 1", 0.4, {0.4}},
        {"/Domain [0 1] /N 1", 3, {1}},
        {"/Domain [0 1] /N 1", -3, {0}},
        {"/Domain [0 1] /C0 [0 0.5] /C1 [1 1] /N 2", 0.5, {0.25, 0.625}},
        {"/Domain [0 10] /C0 [1] /C1 [3] /N 1 /Range [0 2]", 5, {2}},
        {"/Domain [0 10] /C0 [1] /C1 [3] /N 1 /Range [1.5 9]", 0, {1.5}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<Function> f = functionFromText("<< /FunctionType 2 " + c.entries + " >>");
        ASSERT_TRUE(f) << c.entries;
        // Without a Range the number of outputs follows from the length of C0, or is 1 when C0 is
        // absent as well. A mismatch stops the test before the values are compared.
        ASSERT_EQ((int)c.out.size(), f->getOutputSize());
        double in = c.in, out[32] = {0};
        f->transform(&in, out);
        for (size_t i = 0; i < c.out.size(); ++i) {
            EXPECT_DOUBLE_EQ(c.out[i], out[i]) << c.entries << " in " << c.in;
        }
    }
    // A negative base with a fractional exponent passes NaN through.
    std::unique_ptr<Function> f =
        functionFromText("<< /FunctionType 2 /Domain [-1 1] /N 0.5 /Range [0 1] >>");
    // The Domain reaches down to -1, so the input is not clipped to 0 first, and the Range of [0
    // 1] must not turn the NaN into a number.
    double in = -1, out[32];
    f->transform(&in, out);
    EXPECT_TRUE(std::isnan(out[0]));
}

TEST(FunctionTest, StitchingChoosesBySubdomain) {
    std::unique_ptr<Function> f = functionFromText(
        "<< /FunctionType 3 /Domain [0 1] /Functions [" + exp01 +
        " << /FunctionType 2 /Domain [0 1] /C0 [10] /C1 [20] /N 1 >>] /Bounds [0.5] "
        "/Encode [0 1 0 1] /Range [0 5] >>");
    ASSERT_TRUE(f);
    EXPECT_EQ(2, ((StitchingFunction*)f.get())->getNumFuncs());
    // Pairs of input and expected output. 0.25 lies halfway through [0 0.5], so Encode turns it
    // into 0.5 for the first subfunction. 0.75 lies halfway through [0.5 1], and the second gives
    // 10 + 0.5 * 10 = 15.
    const double cases[][2] = {
        {0.25, 0.5},          // scaled into the first subfunction's domain
        {0.5, 10},            // a bound belongs to the function above it
        {0.75, 15},  {1, 20}, // outputs are not clipped to the stitching function's own Range
        {7, 20},              // the input is clipped to the domain
        {-1, 0},
    };
    for (const auto& c : cases) {
        double in = c[0], out[32] = {0};
        f->transform(&in, out);
        EXPECT_DOUBLE_EQ(c[1], out[0]) << "in " << c[0];
    }
    std::unique_ptr<Function> copy(f->copy());
    double in = 0.75, out[32] = {0};
    // The original goes before the copy is used, so a copy that merely pointed at the original's
    // subfunctions would read freed memory here.
    f.reset();
    copy->transform(&in, out);
    EXPECT_DOUBLE_EQ(15, out[0]);
}

TEST(FunctionTest, SampledInterpolatesAndClamps) {
    // Three 8-bit samples, 0, 128 and 255, stand at the inputs 0, 0.5 and 1. The length is passed
    // because the data starts with a zero byte, at which a plain literal would end.
    std::unique_ptr<Function> f =
        functionFromStream("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [3] /BitsPerSample 8",
                           std::string("\x00\x80\xff", 3));
    ASSERT_TRUE(f);
    // 0.25 falls halfway between the first two samples, hence (0 + 128) / 2 = 64 over 255. NaN is
    // neither below nor above the domain, yet it has to land on a real sample, the first one.
    const double cases[][2] = {
        {0, 0},
        {1, 1}, // the domain maximum gives the last sample
        {0.5, 128.0 / 255},
        {0.25, 64.0 / 255},
        {-4, 0}, // below the domain: the first sample
        {NAN, 0},
        {9, 1},
    };
    for (const auto& c : cases) {
        double in = c[0], out[32] = {0};
        f->transform(&in, out);
        EXPECT_NEAR(c[1], out[0], 1e-12) << "in " << c[0];
        // The second call, from the cache, gives the same.
        double again[32] = {0};
        f->transform(&in, again);
        // Compared without a tolerance, since a remembered result must be the same number and not
        // one merely close to it.
        EXPECT_EQ(out[0], again[0]);
    }
}

TEST(FunctionTest, SampledTwoInputsWithASizeOneDimensionAndTwoOutputs) {
    // Size [2 1]: the second input contributes its single sample point wherever it is.
    std::unique_ptr<Function> f = functionFromStream(
        "/FunctionType 0 /Domain [0 1 0 1] /Range [0 1 0 10] /Size [2 1] /BitsPerSample 8 "
        "/Decode [0 1 0 10]",
        std::string("\x00\xff\xff\x00", 4));
    ASSERT_TRUE(f);
    // Two inputs, then the two expected outputs. The samples of one point lie together: 00 ff
    // belongs to first input 0 and ff 00 to first input 1. Decode stretches the second output to
    // [0 10], so the points give (0, 10) and (1, 0), and halfway between them (0.5, 5).
    const double cases[][4] = {
        {0, 0, 0, 10},
        {1, 0.7, 1, 0},
        {0.5, 1, 0.5, 5},
    };
    for (const auto& c : cases) {
        double in[2] = {c[0], c[1]}, out[32] = {0};
        f->transform(in, out);
        EXPECT_NEAR(c[2], out[0], 1e-12);
        EXPECT_NEAR(c[3], out[1], 1e-12);
    }
}

TEST(FunctionTest, SampledBitWidthsAndShortStreams) {
    struct Case {
        std::string entries;
        std::string data;
        std::vector<double> samples;
    };
    // Samples are packed from the high bits down without regard to byte borders: 1f 0f holds the
    // 4-bit values 1, 15, 0, 15, and ff f0 01 the 12-bit values fff and 001. Each is divided by
    // the largest value of its width, which for 32 bits is 4294967295 and does not fit a signed
    // int. The s suffix keeps the zero bytes in the data.
    const Case cases[] = {
        {"/Size [4] /BitsPerSample 4", "\x1f\x0f"s, {1 / 15.0, 1, 0, 1}},
        {"/Size [2] /BitsPerSample 12", "\xff\xf0\x01"s, {1, 1 / 4095.0}},
        {"/Size [2] /BitsPerSample 16", "\x80\x00\xff\xff"s, {32768 / 65535.0, 1}},
        {"/Size [1] /BitsPerSample 32", "\x00\x00\x00\x01"s, {1 / 4294967295.0}},
        // The missing byte enters as the end-of-data value: the raw sample is 0xffffffff.
        {"/Size [2] /BitsPerSample 8", "\x33"s, {0.2, 4294967295.0 / 255}},
        // Encode of the wrong length falls back to the default silently.
        {"/Size [2] /BitsPerSample 8 /Encode [0 1 2]", "\x00\xff"s, {0, 1}},
    };
    for (const Case& c : cases) {
        ErrorCapture errors;
        std::unique_ptr<Function> f =
            functionFromStream("/FunctionType 0 /Domain [0 1] /Range [0 1] " + c.entries, c.data);
        ASSERT_TRUE(f) << c.entries;
        EXPECT_TRUE(errors.errors.empty())
            << c.entries << ": " << (errors.errors.empty() ? "" : errors.errors[0].message);
        // The stored samples are already decoded but not yet clipped: the one from the missing
        // byte is about 16843009, far outside the Range.
        double* samples = ((SampledFunction*)f.get())->getSamples();
        for (size_t i = 0; i < c.samples.size(); ++i) {
            EXPECT_NEAR(c.samples[i], samples[i], 1e-9) << c.entries << " sample " << i;
        }
        // The domain maximum selects the last sample, which in the short-stream case is the
        // oversized one, so the clip to the Range has to happen in transform.
        double in = 1, out[32] = {0};
        f->transform(&in, out);
        EXPECT_LE(out[0], 1.0); // clipped to the Range
    }
}

TEST(FunctionTest, SampledBadSizesAreRefused) {
    struct Case {
        std::string entries;
        std::string message;
    };
    // Size needs one positive integer for each input, so two entries for a single input are
    // refused like a missing array. 65536 * 65536 is 2^32, which would wrap to 0 in 32 bits and
    // pass for a small table. BitsPerSample 33 is just past the 32 accepted above.
    const Case cases[] = {
        {"/Size [2 2] /BitsPerSample 8", "Function has missing or invalid size array"},
        {"/BitsPerSample 8", "Function has missing or invalid size array"},
        {"/Size [2.5] /BitsPerSample 8", "Illegal value in function size array"},
        {"/Size [0] /BitsPerSample 8", "Illegal non-positive value in function size array"},
        {"/Size [-3] /BitsPerSample 8", "Illegal non-positive value in function size array"},
        // The product overflows 32 bits; it is refused instead of allocated.
        {"/Size [65536 65536] /BitsPerSample 8 /Domain [0 1 0 1]",
         "Sampled function has too many samples"},
        {"/Size [5000000] /BitsPerSample 8", "Sampled function has too many samples"},
        {"/Size [2] /BitsPerSample 0", "Function has missing or invalid BitsPerSample"},
        {"/Size [2] /BitsPerSample 33", "Function has missing or invalid BitsPerSample"},
        {"/Size [2]", "Function has missing or invalid BitsPerSample"},
        {"/Size [2] /BitsPerSample 8 /Encode [0 /a]", "Illegal value in function encode array"},
        {"/Size [2] /BitsPerSample 8 /Decode [0 /a]", "Illegal value in function decode array"},
    };
    for (const Case& c : cases) {
        ErrorCapture errors;
        std::string entries = c.entries;
        // The case with two sizes brings its own two-input Domain; the others get a single input.
        if (entries.find("/Domain") == std::string::npos) {
            entries += " /Domain [0 1]";
        }
        // Two bytes are enough for two 8-bit samples, so those cases cannot be refused for want of
        // data.
        EXPECT_FALSE(functionFromStream("/FunctionType 0 /Range [0 1] " + entries, "\x10\x20"))
            << c.entries;
        EXPECT_EQ(1, errors.count(c.message)) << c.entries;
    }
}

TEST(FunctionTest, CopiesAreIndependent) {
    std::unique_ptr<Function> f =
        functionFromStream("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8",
                           std::string("\x00\xff", 2));
    ASSERT_TRUE(f);
    std::unique_ptr<Function> copy(f->copy());
    // As with stitching, the original is destroyed first, so the copy must own its samples.
    // Halfway between the samples 0 and 255 it gives 0.5.
    f.reset();
    double in = 0.5, out[32] = {0};
    copy->transform(&in, out);
    EXPECT_DOUBLE_EQ(0.5, out[0]);
    EXPECT_EQ(0, copy->getType());
}
