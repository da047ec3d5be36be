#include "pdf/Object.h"

#include "pdf/Array.h"
#include "pdf/Dict.h"
#include "pdf/gmem.h"

#include <climits>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>

static std::string printed(Object* obj) {
    char* buf = nullptr;
    size_t len = 0;
    FILE* f = open_memstream(&buf, &len);
    obj->print(f);
    fclose(f);
    std::string s(buf, len);
    free(buf);
    return s;
}

TEST(Object, KindsNamesAndCopies) {
    Object o;
    EXPECT_TRUE(o.isNone());
    EXPECT_STREQ(o.getTypeName(), "None");
    o.initInt(7);
    EXPECT_TRUE(o.isNum());
    EXPECT_EQ(o.getNum(), 7.0);
    EXPECT_STREQ(o.getTypeName(), "Integer");
    o.initName("Type");
    Object c;
    o.copy(&c);
    o.free();
    o.free(); // a second free does nothing
    EXPECT_TRUE(c.isName("Type"));
    EXPECT_FALSE(c.isName("Typ"));
    c.free();
    o.initCmd("BT");
    EXPECT_TRUE(o.isCmd("BT"));
    EXPECT_STREQ(o.getTypeName(), "Cmd");
    o.free();
    o.initString(new GString("s"));
    o.copy(&c);
    o.free();
    EXPECT_STREQ(c.getString()->getCString(), "s");
    c.free();
    const char* names[] = {"Boolean",    "Integer", "Real", "String", "Name",  "Null", "Array",
                           "Dictionary", "Stream",  "Ref",  "Cmd",    "Error", "Eof",  "None"};
    for (int k = 0; k < 14; ++k) {
        EXPECT_STREQ(objTypeNames[k], names[k]);
    }
}

TEST(Object, NamesAndCommandsOfEveryLengthSurviveCopiesAndMoves) {
    // Short names and commands live within the object, longer ones on the heap: a copy, a
    // copy by value and the original each answer with their own text after the others are
    // gone, and a name taken over stays the caller's.
    for (const char* text : {"", "q", "BDC", "1234567", "12345678", "endstream", "startxref"}) {
        for (bool isName : {false, true}) {
            Object original, copied;
            if (isName) {
                original.initName(text);
            } else {
                original.initCmd(text);
            }
            original.copy(&copied);
            Object moved = original; // as the interpreter moves operands by value
            EXPECT_EQ(isName ? moved.isName(text) : moved.isCmd(text), true) << text;
            original.initNull(); // moved owns the text now
            const char* copiedText = isName ? copied.getName() : copied.getCmd();
            EXPECT_STREQ(copiedText, text);
            EXPECT_EQ(printed(&copied), std::string(isName ? "/" : "") + text);
            EXPECT_FALSE(isName ? copied.isName("x") : copied.isCmd("x")) << text;
            if (isName) {
                char* taken = moved.takeName();
                EXPECT_TRUE(moved.isNull());
                moved.free();
                EXPECT_STREQ(taken, text);
                gfree(taken);
            } else {
                moved.free();
            }
            EXPECT_STREQ(isName ? copied.getName() : copied.getCmd(), text);
            copied.free();
        }
    }
}

TEST(Object, ArrayRangesAndPrint) {
    Object arr, item;
    arr.initArray(nullptr);
    arr.arrayAdd(item.initInt(1));
    arr.arrayAdd(item.initReal(2.5));
    arr.arrayAdd(item.initName("A"));
    arr.arrayAdd(item.initString(new GString("x")));
    arr.arrayAdd(item.initRef(3, 0));
    EXPECT_EQ(printed(&arr), "[1 2.5 /A (x) 3 0 R]");
    EXPECT_TRUE(arr.arrayGet(-1, &item)->isNull());
    EXPECT_TRUE(arr.arrayGet(5, &item)->isNull());
    EXPECT_TRUE(arr.arrayGetNF(99, &item)->isNull());
    // Without a table a reference stays unresolvable rather than crashing.
    EXPECT_TRUE(arr.arrayGetNF(4, &item)->isRef());
    item.free();
    // Growth past the first 8 slots keeps the elements.
    for (int i = 0; i < 20; ++i) {
        arr.arrayAdd(item.initInt(i));
    }
    EXPECT_EQ(arr.arrayGetLength(), 25);
    EXPECT_EQ(arr.arrayGet(24, &item)->getInt(), 19);
    item.free();
    arr.free();
}

TEST(Object, DictLookupsSharingAndPrint) {
    Object d, v, t;
    d.initDict((XRef*)nullptr);
    EXPECT_EQ(printed(&d), "<< >>");
    d.dictAdd(copyString("Type"), v.initName("Page"));
    d.dictAdd(copyString("Type"), v.initName("Other"));
    d.dictAdd(copyString("K"), v.initInt(1));
    d.dictAdd(copyString("K"), v.initInt(2));
    EXPECT_TRUE(d.isDict("Page")); // only the first Type counts
    EXPECT_FALSE(d.isDict("Other"));
    EXPECT_EQ(d.dictLookup("K", &v)->getInt(), 1);
    EXPECT_TRUE(d.dictLookup("Missing", &t)->isNull());
    EXPECT_EQ(d.dictGetKey(99), nullptr);
    EXPECT_TRUE(d.dictGetValNF(-1, &t)->isNull());
    EXPECT_EQ(printed(&d), "<< /Type /Page /Type /Other /K 1 /K 2 >>");

    // A shared dictionary survives the first holder and is deleted once (ASan checks).
    Object copy;
    d.copy(&copy);
    d.free();
    EXPECT_EQ(copy.dictGetLength(), 4);
    Object again;
    again.initDict(copy.getDict());
    copy.free();
    EXPECT_STREQ(again.dictGetKey(2), "K");
    again.free();
}

// Bit fields written as reals of whole value (/Ff 8192.0) read as the integers they are, with
// the bits the lexer gives the same digits; a fraction or a value past 32 bits is no field.
TEST(Object, FlagBitsFromIntegersAndWholeReals) {
    struct Case {
        const char* what;
        bool real;
        double value;
        bool ok;
        int bits;
    } cases[] = {
        {"integer", false, 8192, true, 8192},
        {"whole real", true, 8192.0, true, 8192},
        {"negative whole real", true, -3904.0, true, -3904},
        {"real past INT_MAX wraps as the lexer's integers do", true, 4294967292.0, true, -4},
        {"lowest int", true, -2147483648.0, true, INT_MIN},
        {"fraction", true, 8192.5, false, 0},
        {"past 32 bits", true, 4294967296.0, false, 0},
        {"below the lowest int", true, -2147483649.0, false, 0},
    };
    for (const Case& c : cases) {
        Object o;
        if (c.real) {
            o.initReal(c.value);
        } else {
            o.initInt((int)c.value);
        }
        int bits = 0;
        EXPECT_EQ(o.getFlagBits(&bits), c.ok) << c.what;
        EXPECT_EQ(bits, c.bits) << c.what;
    }
    Object name;
    name.initName("F");
    int bits = 7;
    EXPECT_FALSE(name.getFlagBits(&bits));
    EXPECT_EQ(bits, 7);
    name.free();
}
