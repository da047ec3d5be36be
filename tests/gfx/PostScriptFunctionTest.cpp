/*
 * Runs small PostScript calculator programs through the function parser and the evaluator. For
 * valid code, run builds the function, transforms one input vector and compares the outputs and
 * the reported messages, so most tests are tables of cases handed to it. Runtime mistakes such as
 * stack underflow report a message and still yield values, while malformed code gives no function
 * at all. The last test checks range clipping and that a copy works without its source.
 */
#include "gfx/Function.h"
#include "support/FunctionTestUtil.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Wider than the 32-bit integer range, so results such as -2147483648 reach the comparison without
// being clipped.
const std::string wide = "-3000000000.0 3000000000.0";

// A function has as many outputs as it has range pairs, so n sets the number of results taken from
// the stack.
std::string ranges(int n) {
    std::string r;
    for (int i = 0; i < n; ++i) {
        r += wide + " ";
    }
    return r;
}

// Inputs are pushed in order, which puts the last one on top. Outputs are listed from the deepest
// to the top of the stack. Neither list may exceed the 32 slots that run provides.
struct RunCase {
    std::string code;
    std::vector<double> in;
    std::vector<double> out;
    std::string message; // one report expected, or "" for none
};

// The capture must exist before the function is built, and is emptied between construction and the
// transform. A case without inputs gets an empty domain.
void run(const RunCase& c) {
    ErrorCapture errors;
    std::string domain;
    for (size_t i = 0; i < c.in.size(); ++i) {
        domain += wide + " ";
    }
    // The domain's lower corner is evaluated once at construction: reports from that run
    // are not what the case is about.
    std::unique_ptr<Function> f = calculator(c.code, domain, ranges((int)c.out.size()));
    ASSERT_TRUE(f) << c.code;
    errors.clear();
    double in[32] = {0}, out[32] = {0};
    for (size_t i = 0; i < c.in.size(); ++i) {
        in[i] = c.in[i];
    }
    f->transform(in, out);
    for (size_t i = 0; i < c.out.size(); ++i) {
        EXPECT_DOUBLE_EQ(c.out[i], out[i]) << c.code << " output " << i;
    }
    if (c.message.empty()) {
        EXPECT_TRUE(errors.errors.empty())
            << c.code << ": " << (errors.errors.empty() ? "" : errors.errors[0].message);
    } else {
        // At least one report is enough, since a single run can fail more than once, as two pops
        // on an empty stack do.
        EXPECT_LE(1, errors.count(c.message)) << c.code;
    }
}

} // namespace

TEST(PostScriptFunctionTest, Arithmetic) {
    // Integer operators work on 32 bits and raise no report when they wrap or divide by zero: 7 0
    // idiv gives 0 and 7 0 mod gives 7. Right shifts fill with zeros, so -8 shifted by -1 is
    // 0xFFFFFFF8 >> 1 = 0x7FFFFFFC = 2147483644. Halves round away from zero. A condition that is
    // not a boolean skips its block and stays on the stack, which is why 1 { 2 } if ends with 1.
    const RunCase cases[] = {
        {"{ 2 3 add }", {}, {5}, ""},
        {"{ 2 3.0 add }", {}, {5}, ""},
        {"{ 7 2 idiv }", {}, {3}, ""},
        {"{ -7 2 idiv }", {}, {-3}, ""},
        {"{ -7 2 mod }", {}, {-1}, ""},
        {"{ 7 0 idiv }", {}, {0}, ""},
        {"{ 7 0 mod }", {}, {7}, ""},
        {"{ -2147483648 -1 idiv }", {}, {-2147483648.0}, ""},
        {"{ -2147483648 -1 mod }", {}, {0}, ""},
        {"{ 2147483647 1 add }", {}, {-2147483648.0}, ""}, // 32-bit wrap-around
        {"{ -2147483648 neg }", {}, {-2147483648.0}, ""},
        {"{ -2147483648 abs }", {}, {-2147483648.0}, ""},
        {"{ 65536 65536 mul }", {}, {0}, ""},
        {"{ 1 2 div }", {}, {0.5}, ""},
        {"{ 2 10 exp }", {}, {1024}, ""},
        {"{ 100 log 16 sqrt add }", {}, {6}, ""},
        {"{ 1 3 bitshift }", {}, {8}, ""},
        {"{ -8 -1 bitshift }", {}, {2147483644}, ""},
        {"{ 1 31 bitshift }", {}, {-2147483648.0}, ""},
        // Shifts of 32 or more move every bit out.
        {"{ 1 32 bitshift }", {}, {0}, ""},
        {"{ -1 -40 bitshift }", {}, {0}, ""},
        {"{ 90 sin }", {}, {1}, ""},
        {"{ 180 cos }", {}, {-1}, ""},
        {"{ 0 1 atan }", {}, {0}, ""},
        {"{ -1 0 atan }", {}, {270}, ""},
        {"{ -2.5 round }", {}, {-3}, ""},
        {"{ 2.5 round }", {}, {3}, ""},
        // round keeps an integer an integer: idiv then accepts it.
        {"{ 7 round 2 idiv }", {}, {3}, ""},
        {"{ -2.5 truncate 2.5 floor add 2.5 ceiling add }", {}, {3}, ""},
        {"{ 2.9 cvi 2 idiv }", {}, {1}, ""},
        {"{ -2.9 cvi }", {}, {-2}, ""},
        // Out-of-range reals saturate.
        {"{ 10000000000.0 cvi }", {}, {2147483647}, ""},
        {"{ -10000000000.0 cvi }", {}, {-2147483648.0}, ""},
        {"{ 3 cvr 2 div }", {}, {1.5}, ""},
        {"{ 12 10 and 12 10 or add 12 10 xor add 0 not add }", {}, {8 + 14 + 6 - 1}, ""},
        {"{ 2 2 eq 3 2.0 ne and true false or and { 1 } { 2 } ifelse }", {}, {1}, ""},
        {"{ 1 2 lt 2 2 le and 3 2.5 gt and 2 2 ge and { 1 } { 2 } ifelse }", {}, {1}, ""},
        {"{ true { 1 } { 2 } ifelse }", {}, {1}, ""},
        {"{ false not { 1 } { 2 } ifelse }", {}, {1}, ""},
        {"{ 1 2 gt { 1 } if }", {}, {0}, "Stack underflow in PostScript function"},
        {"{ 1 { 2 } if }", {}, {1}, "Type mismatch in PostScript function"},
        {"{ % comment { \n 4 }", {}, {4}, ""},
    };
    for (const RunCase& c : cases) {
        run(c);
    }
}

TEST(PostScriptFunctionTest, StackOperators) {
    // With inputs 5 and 7, exch sub computes 7 - 5 = 2. An exch or roll that lacks entries does
    // nothing and reports nothing, while index, copy and pop report underflow. The over-long shift
    // count saturates to the most negative integer, so it rolls like the row above it. Outputs are
    // taken from the top down, so a missing value falls on the first output, and a boolean left as
    // a result reads as 0.
    const RunCase cases[] = {
        {"{ dup mul }", {3}, {9}, ""},
        {"{ exch }", {5}, {5}, ""},
        {"{ exch sub }", {5, 7}, {2}, ""},
        {"{ 1 2 3 3 1 roll }", {}, {3, 1, 2}, ""},
        {"{ 1 2 3 3 -1 roll }", {}, {2, 3, 1}, ""},
        {"{ 1 2 3 3 0 roll }", {}, {1, 2, 3}, ""},
        {"{ 1 2 3 5 1 roll }", {}, {1, 2, 3}, ""}, // fewer entries than n: nothing
        // The most negative shift count rolls like its remainder (-2 mod 3 = 1).
        {"{ 1 2 3 3 -2147483648 roll }", {}, {3, 1, 2}, ""},
        {"{ 1 2 3 3 -9999999999999999999991 roll }", {}, {3, 1, 2}, ""},
        {"{ 1 2 2 copy }", {}, {1, 2, 1, 2}, ""},
        {"{ 1 2 3 2 index }", {}, {1, 2, 3, 1}, ""},
        {"{ 1 2 pop }", {}, {1}, ""},
        // index and copy that address no entry report underflow and push nothing.
        {"{ 1 5 index }", {}, {1}, "Stack underflow in PostScript function"},
        {"{ 1 -1 index }", {}, {1}, "Stack underflow in PostScript function"},
        {"{ 1 3 copy }", {}, {1}, "Stack underflow in PostScript function"},
        {"{ 1 -1 copy }", {}, {1}, "Stack underflow in PostScript function"},
        {"{ 1 2147483647 copy }", {}, {1}, "Stack underflow in PostScript function"},
        {"{ pop pop 1 }", {}, {1}, "Stack underflow in PostScript function"},
        // Two outputs, one value: the missing first output is 0.
        {"{ 4 }", {}, {0, 4}, "Stack underflow in PostScript function"},
        {"{ 1 true }", {}, {0}, "Type mismatch in PostScript function"},
    };
    for (const RunCase& c : cases) {
        run(c);
    }
}

TEST(PostScriptFunctionTest, StackLimits) {
    std::string pushes;
    for (int i = 1; i <= 101; ++i) {
        pushes += std::to_string(i) + " ";
    }
    // The 101st value is lost; the top is the 100th.
    run({"{ " + pushes + "}", {}, {100}, "Stack overflow in PostScript function"});
    // Cutting before 100 leaves 99 values, and dup brings the stack to exactly 100. A full stack
    // is allowed, so no report is expected.
    run({"{ " + pushes.substr(0, pushes.find("100 ")) + "dup }", {}, {99, 99}, ""});
    std::string full;
    for (int i = 1; i <= 100; ++i) {
        full += "1 ";
    }
    // The stack is already full, so dup has no room for its result. In the next case pushing the
    // literal 0 overflows before index even runs.
    run({"{ " + full + "dup }", {}, {1}, "Stack overflow in PostScript function"});
    run({"{ " + full + "0 index }", {}, {1}, "Stack overflow in PostScript function"});
    // Each push takes two characters, so this keeps 99 ones. The count 2 makes 100 entries and is
    // popped again, and copying two more onto 99 would need 101.
    run({"{ " + full.substr(0, 2 * 99) + "2 copy }",
         {},
         {1},
         "Stack overflow in PostScript function"});
}

TEST(PostScriptFunctionTest, BadCodeIsRefused) {
    // Each level opens with true { and closes with } if, so every block is entered. Depth 1 gives
    // { true { 1 } if }, and any accepted depth evaluates to 1.
    auto nested = [](int depth) {
        std::string code = "{ ";
        for (int i = 0; i < depth; ++i) {
            code += "true { ";
        }
        code += "1 ";
        for (int i = 0; i < depth; ++i) {
            code += "} if ";
        }
        return code + "}";
    };
    struct Case {
        std::string code;
        std::string message;
    };
    // These are refused while parsing, before anything runs: a block must be followed by if with
    // one block or by ifelse with two. The nesting limit lies somewhere between the 50 levels
    // accepted below and the 120 refused here.
    const Case cases[] = {
        {"1 2 add }", "Expected '{' at start of PostScript function"},
        {"", "Expected '{' at start of PostScript function"},
        {"{ 1 2 add", "Unexpected end of PostScript function stream"},
        {"{ true { 1 }", "Unexpected end of PostScript function stream"},
        {"{ foo }", "Unknown operator 'foo' in PostScript function"},
        {"{ true { 1 } { 2 } if }", "Got 'if' operator with two blocks in PostScript function"},
        {"{ true { 1 } ifelse }", "Got 'ifelse' operator with one block in PostScript function"},
        {"{ true { 1 } add }", "Expected if/ifelse operator in PostScript function"},
        {nested(120), "PostScript function blocks nested too deeply"},
    };
    for (const Case& c : cases) {
        ErrorCapture errors;
        EXPECT_FALSE(calculator(c.code, "0 1", "0 1")) << c.code;
        // Exactly one report is expected, so a failure deep inside nested blocks must not be
        // reported again by each enclosing level.
        EXPECT_EQ(1, errors.count(c.message)) << c.code;
    }
    // Fifty levels are fine.
    run({nested(50), {}, {1}, ""});
}

TEST(PostScriptFunctionTest, RangeClippingCacheAndCopy) {
    std::unique_ptr<Function> f = calculator("{ 2 mul }", "-10 10", "-1 1");
    ASSERT_TRUE(f);
    EXPECT_EQ(4, f->getType());
    // The range cuts 2 * 3 = 6 to 1 and -6 to -1. The input 0.25 returns after -3, so a result
    // remembered from the previous call would show up as -1 instead of 0.5.
    const double cases[][2] = {{0.25, 0.5}, {3, 1}, {-3, -1}, {0.25, 0.5}};
    for (const auto& c : cases) {
        double in = c[0], out[32] = {0};
        f->transform(&in, out);
        EXPECT_DOUBLE_EQ(c[1], out[0]);
    }
    std::unique_ptr<Function> copy(f->copy());
    // The copy also keeps the program text, braces included.
    EXPECT_EQ("{ 2 mul }",
              std::string(((PostScriptFunction*)copy.get())->getCodeString()->getCString()));
    f.reset();
    // An input not used before makes the copy run its own code instead of answering from an
    // earlier result.
    double in = 0.1, out[32] = {0};
    copy->transform(&in, out);
    EXPECT_DOUBLE_EQ(0.2, out[0]);
}
