// The standard security handler: password and key algorithms against dictionaries written by an
// independent tool (qpdf), and the handling of the Encrypt dictionary's entries, including the
// malformed ones that must be refused rather than read out of bounds.

#include "pdf/SecurityHandler.h"

#include "pdf/Decrypt.h"
#include "pdf/Error.h"
#include "pdf/GString.h"
#include "pdf/Object.h"
#include "pdf/gmem.h"
#include "support/ErrorCapture.h"
#include "support/HexText.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// Turns two hex digits at a time into one byte, so "0ba3" gives the bytes 0x0b and 0xa3. A last
// unpaired digit is dropped, and stoi throws on a pair that does not start like a number.
std::string fromHex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        out += (char)std::stoi(hex.substr(i, 2), nullptr, 16);
    }
    return out;
}

// Passes the length explicitly because the encryption strings are binary and may hold zero bytes.
// The unique_ptr owns the GString, so calls that take get() only borrow it.
std::unique_ptr<GString> gstr(const std::string& s) {
    return std::make_unique<GString>(s.data(), (int)s.size());
}

// Encryption entries of files written by qpdf 11 from one small PDF; the expected keys are
// those that qpdf --show-encryption-key prints.
struct Dictionary {
    int revision;
    // Counted in bytes: 5 means a 40-bit key, which is 10 hex digits in the expected values.
    int keyLength;
    // Hex text, decoded with fromHex before use. oe and ue are null below revision 5, and id is
    // null for the revision 5 entries, whose keys do not depend on it.
    const char *o, *u, *oe, *ue, *id;
};

const Dictionary rc4Rev2 = {2,
                            5,
                            "94e8094419662a774442fb072e3d9f19e9d130ec09a4d0061e78fe920f7ab62f",
                            "6469220bbb32f2ec1e3361ca28b740f8143a0c7a81cc98677642dc58453bb81a",
                            nullptr,
                            nullptr,
                            "9d032826924e33668265396fba459b30"};
// The second half of U is the same 16 bytes in each revision 3 entry here, whatever the passwords,
// because revision 3 derives only the first 16 bytes from the password.
const Dictionary rc4Rev3 = {3,
                            16,
                            "0ba3835f88f90388e74e54584125ce142be0de24c6b0d37746e075b891756671",
                            "4a91ca35eb0f59b851ee110fe748f07c0122456a91bae5134273a6db134c87c4",
                            nullptr,
                            nullptr,
                            "5fb65fae1b9c1a4241569152489c780d"};
const Dictionary rc4Rev3EmptyUser = {
    3,
    16,
    "566fa873ee33c797cd3b904fdadf814afa34df9a38f6ed41b984e2c6da2aa6f5",
    "1de27847ae7417cc7757c15b86cc59510122456a91bae5134273a6db134c87c4",
    nullptr,
    nullptr,
    "c5431826889663caf64ed0b55d96fddb"};
// Owner password "0123456789abcdefghijklmnopqrstuvwxyzXYZ" (39 bytes).
const Dictionary rc4Rev3LongOwner = {
    3,
    16,
    "880db327d1b404c2c6c5e4297896ce2292098123fa6b6ab5ea2f1c3fa8fdfba6",
    "c95dcea7b217191b1a9278ee188eed8f0122456a91bae5134273a6db134c87c4",
    nullptr,
    nullptr,
    "0b2dcb0d8fe58c447e8e69baf1ef91bf"};
// Written as revision 4 with an AESV2 crypt filter, which the handler reads as revision 3.
const Dictionary aes128 = {3,
                           16,
                           "0ba3835f88f90388e74e54584125ce142be0de24c6b0d37746e075b891756671",
                           "db3c1ea31ba9326447a8551440b07dbb0122456a91bae5134273a6db134c87c4",
                           nullptr,
                           nullptr,
                           "7e0beb66f6354d7984f4890bc6e35988"};
// Revision 5 strings are longer: O and U decode to 48 bytes (96 hex digits), OE and UE to 32 bytes
// each.
const Dictionary aes256 = {
    5,
    32,
    "f06e32667bf6c64400a81f215c9ecdf0a477efdbeb7edf4842dda582071e45dc1ce6cb3d436efacb43e0bee2f7f"
    "4b7a4",
    "fa22dd965e16e914173bd71cd19d3b8d4eced917a65fee0cf00069dba4ee2cca799479609d713a057cda1353376"
    "4400a",
    "2818751687a966ddb89025793be5f2fe211b7210d6aaee7a5348a4b05152be74",
    "8450304921eb5cd99b75aec708b78803f00bea9d5e523e55c9ec0aef40469f68",
    nullptr};
const Dictionary aes256EmptyUser = {
    5,
    32,
    "435ab4aa6ae99537afa8041769ba7389a007c8edf846500c4a06747cc48e2dd62a35abfe354b3067c2046b2f26f"
    "ec5ad",
    "1ed2e7ce7df3690f9e571daf9b52ba07d7684987058ddb0e72a02c854676379645c692450bd0e72a31bcfbe717f"
    "4d72f",
    "5b3675e5cc79c3bc637e2e6ef4f3d3d14e88af0970db34e006615ed048310a3a",
    "91446b735bf3a7665147bf05dc521a5c660da5bff445bb8e2f12bf76b08d1eff",
    nullptr};

// Stands for a password that was not given and reaches the code as a null GString. That differs
// from "", which becomes a GString of length 0.
const char* const kNone = nullptr;

} // namespace

// Each row pairs a dictionary with an owner and a user password and states three results: whether
// a key is found, whether it came through the owner password, and the key itself. The rows cover
// swapped, wrong, missing and overlong passwords.
TEST(SecurityHandlerTest, MakeFileKeyMatchesIndependentTool) {
    struct Case {
        const Dictionary* dict;
        const char* ownerPassword;
        const char* userPassword;
        bool ok;
        bool ownerOk;
        const char* key; // expected file key, when ok
    } cases[] = {
        {&rc4Rev2, kNone, "user", true, false, "c32352ad4a"},
        {&rc4Rev2, "owner", kNone, true, true, "c32352ad4a"},
        {&rc4Rev2, kNone, "wrong", false, false, nullptr},
        {&rc4Rev2, kNone, kNone, false, false, nullptr},
        // The one password a user types is tried as owner and as user password.
        {&rc4Rev2, kNone, "owner", true, true, "c32352ad4a"},
        {&rc4Rev2, "user", kNone, true, false, "c32352ad4a"},
        {&rc4Rev3, kNone, "user", true, false, "0e4aa638c93edd7478667a74f2c9b9a6"},
        {&rc4Rev3, "owner", "user", true, true, "0e4aa638c93edd7478667a74f2c9b9a6"},
        {&rc4Rev3, "owner", "wrong", true, true, "0e4aa638c93edd7478667a74f2c9b9a6"},
        {&rc4Rev3, "wrong", "wrong", false, false, nullptr},
        // No password: the empty user password is tried.
        {&rc4Rev3EmptyUser, kNone, kNone, true, false, "f2ad311c18f7e07952a9458c47c5fbd3"},
        {&rc4Rev3EmptyUser, "wrong", kNone, true, false, "f2ad311c18f7e07952a9458c47c5fbd3"},
        {&rc4Rev3EmptyUser, "owner", kNone, true, true, "f2ad311c18f7e07952a9458c47c5fbd3"},
        // Owner passwords count with their first 32 bytes only.
        {&rc4Rev3LongOwner, "0123456789abcdefghijklmnopqrstuvwxyzXYZ", kNone, true, true,
         "774202c933f4fd90596457d1c836cdbf"},
        {&rc4Rev3LongOwner, "0123456789abcdefghijklmnopqrstuv", kNone, true, true,
         "774202c933f4fd90596457d1c836cdbf"},
        {&rc4Rev3LongOwner, "0123456789abcdefghijklmnopqrstu", kNone, false, false, nullptr},
        {&aes128, kNone, "user", true, false, "63662a19679fd635e681b9a6d60b33c9"},
        {&aes128, "owner", kNone, true, true, "63662a19679fd635e681b9a6d60b33c9"},
        {&aes256, kNone, "user", true, false,
         "563f1d119b6174bf3759f95ff1193dc4a8f5f18652c71b47171d08e49b619e91"},
        {&aes256, "owner", kNone, true, true,
         "563f1d119b6174bf3759f95ff1193dc4a8f5f18652c71b47171d08e49b619e91"},
        {&aes256, kNone, "owner", true, true,
         "563f1d119b6174bf3759f95ff1193dc4a8f5f18652c71b47171d08e49b619e91"},
        {&aes256, "wrong", "wrong", false, false, nullptr},
        {&aes256, kNone, kNone, false, false, nullptr},
        // Revision 5 also tries a missing user password as the empty one.
        {&aes256EmptyUser, kNone, kNone, true, false,
         "03c7884c85fa4c204d02f73b92452b1253ed00fc572933ac6f3c784c52a10122"},
        {&aes256EmptyUser, kNone, "", true, false,
         "03c7884c85fa4c204d02f73b92452b1253ed00fc572933ac6f3c784c52a10122"},
        {&aes256EmptyUser, "owner", kNone, true, true,
         "03c7884c85fa4c204d02f73b92452b1253ed00fc572933ac6f3c784c52a10122"},
    };
    // Several rows share one dictionary, so failures are labelled with the row's index in the
    // table, counted from 0.
    int row = 0;
    for (const Case& c : cases) {
        const Dictionary& d = *c.dict;
        auto o = gstr(fromHex(d.o));
        auto u = gstr(fromHex(d.u));
        auto oe = d.oe ? gstr(fromHex(d.oe)) : nullptr;
        auto ue = d.ue ? gstr(fromHex(d.ue)) : nullptr;
        // A missing ID becomes an empty string rather than a null pointer, unlike oe and ue, which
        // stay null when absent.
        auto id = gstr(d.id ? fromHex(d.id) : "");
        auto owner = c.ownerPassword ? gstr(c.ownerPassword) : nullptr;
        auto user = c.userPassword ? gstr(c.userPassword) : nullptr;
        // 32 bytes hold the longest key in the table, that of revision 5; shorter keys fill only
        // the first keyLength bytes.
        unsigned char key[32] = {};
        // Starts at -1 so that a call which never sets the flag reads as true below and fails the
        // rows that expect no owner access.
        int ownerOk = -1;
        // The -4 has to be the permission value the files were written with, because revisions 2
        // and 3 hash it into the key: another value would give another key and reject the right
        // password.
        int ok = Decrypt::makeFileKey(d.revision == 5 ? 5 : 2, d.revision, d.keyLength, o.get(),
                                      u.get(), oe.get(), ue.get(), -4, id.get(), owner.get(),
                                      user.get(), key, true, &ownerOk);
        EXPECT_EQ(ok != 0, c.ok) << "row " << row;
        EXPECT_EQ(ownerOk != 0, c.ownerOk) << "row " << row;
        if (c.ok) {
            // Compares keyLength bytes, not the whole buffer: for rc4Rev2 these are the 5 bytes
            // "c32352ad4a".
            EXPECT_EQ(toHex(key, d.keyLength), c.key) << "row " << row;
        }
        ++row;
    }
}

// Rows with revision 3 start from the working rc4Rev3 values and spoil one of them at a time: the
// key length, O or U. The remaining rows give revision 5 strings of the wrong size or none at all,
// or ask for revision 6.
TEST(SecurityHandlerTest, MakeFileKeyRejectsInconsistentInput) {
    // Lengths the algorithms cannot work with fail instead of reading past the strings.
    auto short31 = gstr(std::string(31, 'x'));
    auto o32 = gstr(fromHex(rc4Rev3.o));
    auto u32 = gstr(fromHex(rc4Rev3.u));
    auto id = gstr(fromHex(rc4Rev3.id));
    // Filler of the length revision 5 expects, so the row without OE and UE gets past the size of
    // O and U and fails for the missing strings.
    auto o48 = gstr(std::string(48, 'o'));
    auto u48 = gstr(std::string(48, 'u'));
    // This is the right password for rc4Rev3, so a refusal in the revision 3 rows comes from the
    // lengths and not from the password.
    auto user = gstr("user");
    unsigned char key[32];
    int ownerOk;
    struct Case {
        int revision, keyLength;
        // Borrowed from the unique_ptrs above, which outlive the loop; one string may serve
        // several rows.
        GString *o, *u, *oe, *ue;
    } cases[] = {
        {3, 0, o32.get(), u32.get(), nullptr, nullptr},
        {3, 17, o32.get(), u32.get(), nullptr, nullptr},
        {3, 16, short31.get(), u32.get(), nullptr, nullptr},
        {3, 16, o32.get(), short31.get(), nullptr, nullptr},
        {5, 32, o32.get(), u32.get(), o32.get(), u32.get()}, // O and U shorter than 48
        {5, 32, o48.get(), u48.get(), nullptr, nullptr},     // no OE and UE
        {6, 32, o32.get(), u32.get(), nullptr, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(Decrypt::makeFileKey(2, c.revision, c.keyLength, c.o, c.u, c.oe, c.ue, -4,
                                          id.get(), nullptr, user.get(), key, true, &ownerOk))
            << c.revision << "/" << c.keyLength;
    }
}

namespace {

// Builds an Encrypt dictionary entry by entry; the Object owns what is added.
struct DictBuilder {
    Object obj;
    DictBuilder() { obj.initDict(static_cast<XRef*>(nullptr)); }
    // A copy would hold the same dictionary, and both destructors would then free it.
    DictBuilder(const DictBuilder&) = delete;
    ~DictBuilder() { obj.free(); }

    // The dictionary receives its own copy of the key and takes over the value's contents, which
    // is why the helpers below do not free their local Object. Returning the builder lets entries
    // be chained in the order they are to be stored.
    DictBuilder& add(const char* key, Object* val) {
        obj.dictAdd(copyString(key), val);
        return *this;
    }
    DictBuilder& num(const char* key, int v) {
        Object o;
        o.initInt(v);
        return add(key, &o);
    }
    DictBuilder& name(const char* key, const char* v) {
        Object o;
        o.initName(v);
        return add(key, &o);
    }
    DictBuilder& bytes(const char* key, const std::string& v) {
        Object o;
        // The explicit length keeps zero bytes inside O, U, OE and UE, which a C string would cut
        // short.
        o.initString(new GString(v.data(), (int)v.size()));
        return add(key, &o);
    }
    DictBuilder& boolean(const char* key, bool v) {
        Object o;
        o.initBool(v);
        return add(key, &o);
    }
    // Takes over the other builder's dictionary.
    DictBuilder& dict(const char* key, DictBuilder& other) {
        // Object assignment copies the handle, not the dictionary. Setting the source to null
        // leaves one owner, so the other builder's destructor has nothing left to free.
        Object o = other.obj;
        other.obj.initNull();
        return add(key, &o);
    }
};

// A crypt-filter dictionary CF << /StdCF << /CFM cfm [/Length len] >> >> with StmF/StrF.
void addCryptFilter(DictBuilder& d, const char* cfm, int length = -1000, const char* stmF = "StdCF",
                    const char* strF = "StdCF") {
    // Built from the inside out: the filter moves into CF and CF into d. Both local builders are
    // empty by the time they are destroyed.
    DictBuilder filter;
    filter.name("CFM", cfm);
    // -1000 means "write no Length entry". Zero can't serve for that, since a Length of 0 is
    // itself a tested value.
    if (length != -1000) {
        filter.num("Length", length);
    }
    DictBuilder cf;
    cf.dict("StdCF", filter);
    d.dict("CF", cf).name("StmF", stmF).name("StrF", strF);
}

// Every reported message, one per line.
std::string allMessages(const ErrorCapture& errors) {
    // Each message ends in a newline, so an empty result means nothing was reported, and equality
    // with one text plus "\n" proves there was exactly one report.
    std::string s;
    for (const CapturedError& e : errors.errors) {
        s += e.message + "\n";
    }
    return s;
}

// Filler with the right lengths but no matching password, enough for tests that only read the
// dictionary. They live at namespace scope because the builder lambdas become plain function
// pointers and so can't capture locals.
const std::string o32(32, 'o'), u32(32, 'u'), o48(48, 'o'), u48(48, 'u'), k32(32, 'k');

} // namespace

// Each row describes one Encrypt dictionary and what the handler should make of it. Even a bad
// dictionary yields a handler object: the fault shows as a reported message and as authorize()
// refusing.
TEST(SecurityHandlerTest, ReadsTheEncryptDictionary) {
    const char* accepted = "";
    const char* badLength = "Invalid encryption key length";
    struct Case {
        const char* what;
        // Adds the entries special to the row. The loop supplies Filter and P before it and the
        // default O and U after it.
        void (*build)(DictBuilder&);
        const char* message; // "" when the dictionary is accepted
        // The version, key length and algorithm are compared for accepted rows only; rows with a
        // message are judged by that message and by authorize().
        int version;
        // In bytes, while the dictionary's own Length is in bits: 128 gives 16. 256 and -8 also
        // end at 16, a missing Length gives 5, and 7 divides down to 0 and is refused.
        int keyLength;
        CryptAlgorithm algo;
    } cases[] = {
        {"revision 2 ignores Length",
         [](DictBuilder& d) { d.num("V", 1).num("R", 2).num("Length", 128); }, accepted, 1, 5,
         cryptRC4},
        {"revision 3 without Length", [](DictBuilder& d) { d.num("V", 2).num("R", 3); }, accepted,
         2, 5, cryptRC4},
        {"revision 3 Length in bits",
         [](DictBuilder& d) { d.num("V", 2).num("R", 3).num("Length", 128); }, accepted, 2, 16,
         cryptRC4},
        {"Length above 128 bits",
         [](DictBuilder& d) { d.num("V", 2).num("R", 3).num("Length", 256); }, accepted, 2, 16,
         cryptRC4},
        {"negative Length", [](DictBuilder& d) { d.num("V", 2).num("R", 3).num("Length", -8); },
         accepted, 2, 16, cryptRC4},
        {"Length that leaves no key byte",
         [](DictBuilder& d) { d.num("V", 2).num("R", 3).num("Length", 7); }, badLength, 2, 0,
         cryptRC4},
        {"AESV2 with Length in bytes",
         [](DictBuilder& d) {
             // The filter's Length may come in bytes or in bits: 16 here and 128 in the next row
             // both have to give a 16-byte key. V 4 with this filter is reported as version 2.
             d.num("V", 4).num("R", 4);
             addCryptFilter(d, "AESV2", 16);
         },
         accepted, 2, 16, cryptAES},
        {"AESV2 with Length in bits",
         [](DictBuilder& d) {
             d.num("V", 4).num("R", 4).num("Length", 128);
             addCryptFilter(d, "AESV2", 128);
         },
         accepted, 2, 16, cryptAES},
        {"AESV2 with Length 0",
         [](DictBuilder& d) {
             // The filter's Length wins over the outer one, so its 0 leaves no key even though the
             // dictionary itself says 128 bits.
             d.num("V", 4).num("R", 4).num("Length", 128);
             addCryptFilter(d, "AESV2", 0);
         },
         badLength, 2, 0, cryptAES},
        {"V2 crypt filter",
         [](DictBuilder& d) {
             // The inner 10 is taken as bytes and replaces the 16 that the outer 128 bits would
             // give. CFM V2 keeps RC4 as the algorithm.
             d.num("V", 4).num("R", 4).num("Length", 128);
             addCryptFilter(d, "V2", 10);
         },
         accepted, 2, 10, cryptRC4},
        {"unknown CFM",
         [](DictBuilder& d) {
             d.num("V", 4).num("R", 4);
             addCryptFilter(d, "None");
         },
         "Unsupported version/revision (4/4) of Standard security handler", 4, 5, cryptRC4},
        {"StmF and StrF differ",
         [](DictBuilder& d) {
             // Streams and strings would need different treatment here, and the handler accepts
             // one filter for both, so the pair is refused as unsupported.
             d.num("V", 4).num("R", 4);
             addCryptFilter(d, "AESV2", 16, "StdCF", "Identity");
         },
         "Unsupported version/revision (4/4)", 4, 5, cryptRC4},
        {"AESV3 always uses 32 key bytes",
         [](DictBuilder& d) {
             // These O and U are added before the loop's 32-byte defaults and therefore count. The
             // filter's Length of 16 has no effect on the 32-byte key.
             d.num("V", 5).num("R", 5).bytes("O", o48).bytes("U", u48);
             d.bytes("OE", k32).bytes("UE", k32);
             addCryptFilter(d, "AESV3", 16);
         },
         accepted, 5, 32, cryptAES256},
        {"revision 5 without crypt filters keeps RC4",
         [](DictBuilder& d) {
             // With no CF, StmF or StrF entry nothing selects AES, so the algorithm stays RC4 and
             // the key length comes from Length: 256 / 8 = 32.
             d.num("V", 5).num("R", 5).num("Length", 256).bytes("O", o48).bytes("U", u48);
             d.bytes("OE", k32).bytes("UE", k32);
         },
         accepted, 5, 32, cryptRC4},
        {"revision 4 naming AESV3 with 32-byte O and U",
         [](DictBuilder& d) {
             // No O or U is added here, so the 32-byte defaults apply, too short for the revision
             // 5 rules that AESV3 brings with it.
             d.num("V", 4).num("R", 4);
             addCryptFilter(d, "AESV3", 32);
         },
         badLength, 5, 32, cryptAES256},
        {"revision 4 naming AESV3 with revision 5 strings",
         [](DictBuilder& d) {
             d.num("V", 4).num("R", 4).bytes("O", o48).bytes("U", u48);
             d.bytes("OE", k32).bytes("UE", k32);
             addCryptFilter(d, "AESV3", 32);
         },
         badLength, 4, 0, cryptRC4}, // revision 4 wants exactly 32-byte O and U
        {"revision 5 without OE",
         [](DictBuilder& d) {
             // Every other revision 5 string is present with its proper length, which leaves the
             // missing OE as the reason for the refusal.
             d.num("V", 5).num("R", 5).bytes("O", o48).bytes("U", u48).bytes("UE", k32);
         },
         badLength, 5, 0, cryptRC4},
        {"revision 6",
         [](DictBuilder& d) {
             // The strings have the sizes that revision 5 accepts, so the revision number alone
             // causes the refusal.
             d.num("V", 5).num("R", 6).bytes("O", o48).bytes("U", u48);
             d.bytes("OE", k32).bytes("UE", k32);
         },
         badLength, 5, 0, cryptRC4},
        {"revision 1", [](DictBuilder& d) { d.num("V", 1).num("R", 1); },
         "Unsupported version/revision (1/1)", 1, 5, cryptRC4},
        {"short O",
         [](DictBuilder& d) { d.num("V", 2).num("R", 3).bytes("O", std::string(31, 'o')); },
         badLength, 2, 0, cryptRC4},
        {"V missing", [](DictBuilder& d) { d.num("R", 3); }, "Weird encryption info", 0, 0,
         cryptRC4},
        {"O not a string", [](DictBuilder& d) { d.num("V", 2).num("R", 3).name("O", "x"); },
         "Weird encryption info", 0, 0, cryptRC4},
    };
    for (const Case& c : cases) {
        DictBuilder d;
        d.name("Filter", "Standard").num("P", -4);
        c.build(d);
        // The first O and U added win, so the defaults go last.
        d.bytes("O", o32).bytes("U", u32);
        // Created anew for each row, so the messages checked below belong to this dictionary
        // alone.
        ErrorCapture errors;
        // No document is passed: reading the dictionary's entries does not need one, and accepted
        // rows stop short of trying a password.
        std::unique_ptr<SecurityHandler> h(SecurityHandler::make(nullptr, &d.obj));
        ASSERT_TRUE(h) << c.what;
        EXPECT_FALSE(h->isUnencrypted()) << c.what;
        // Taken before authorize() runs, so the text holds only what make() reported.
        std::string messages = allMessages(errors);
        if (*c.message) {
            // A substring is enough, because some rows give only the start of the message, such as
            // "Unsupported version/revision (4/4)".
            EXPECT_NE(messages.find(c.message), std::string::npos) << c.what << ": " << messages;
            EXPECT_FALSE(h->authorize(nullptr)) << c.what;
        } else {
            EXPECT_EQ(messages, "") << c.what;
            EXPECT_EQ(h->getEncVersion(), c.version) << c.what;
            EXPECT_EQ(h->getFileKeyLength(), c.keyLength) << c.what;
            EXPECT_EQ(h->getEncAlgorithm(), c.algo) << c.what;
        }
    }
}

// Both StmF and StrF name Identity, so the AESV2 filter defined in CF is not used by either. The
// handler is still created, without a message, and reports the file as unencrypted.
TEST(SecurityHandlerTest, IdentityCryptFilterMeansUnencrypted) {
    DictBuilder d;
    d.name("Filter", "Standard").num("V", 4).num("R", 4).num("P", -4);
    d.bytes("O", o32).bytes("U", u32);
    addCryptFilter(d, "AESV2", 16, "Identity", "Identity");
    ErrorCapture errors;
    std::unique_ptr<SecurityHandler> h(SecurityHandler::make(nullptr, &d.obj));
    ASSERT_TRUE(h);
    EXPECT_TRUE(h->isUnencrypted());
    EXPECT_EQ(allMessages(errors), "");
}

// Without a Filter entry naming Standard, make() returns null instead of a handler in a failed
// state, and reports the reason once.
TEST(SecurityHandlerTest, MakeWantsTheStandardFilter) {
    struct Case {
        const char* filter; // null: no Filter entry
        const char* message;
    } cases[] = {
        {nullptr, "Missing or invalid 'Filter' entry in encryption dictionary"},
        {"Adobe.PubSec", "Couldn't find the 'Adobe.PubSec' security handler"},
        // A name holding a format directive is shown as text, never interpreted.
        {"{0:s}%s%n", "Couldn't find the '{0:s}%s%n' security handler"},
    };
    for (const Case& c : cases) {
        DictBuilder d;
        if (c.filter) {
            d.name("Filter", c.filter);
        }
        // The remaining entries are those of an acceptable revision 3 dictionary, so only Filter
        // can be the cause of the refusal.
        d.num("V", 2).num("R", 3).num("P", -4).bytes("O", o32).bytes("U", u32);
        ErrorCapture errors;
        EXPECT_EQ(SecurityHandler::make(nullptr, &d.obj), nullptr);
        EXPECT_EQ(allMessages(errors), std::string(c.message) + "\n");
    }
}

// Takes revision 5 through the whole handler: make() reads the dictionary, checkEncryption() tries
// the passwords, and the getters then show the key, algorithm and permissions.
TEST(SecurityHandlerTest, CheckEncryptionOfARevision5Dictionary) {
    // Revision 5 keys do not depend on the trailer's ID, so no document is needed.
    struct Case {
        const char* owner;
        const char* user;
        bool ok;
        bool ownerOk;
    } cases[] = {
        {kNone, "user", true, false}, {"owner", kNone, true, true},
        {kNone, "owner", true, true}, {"s3cret-guess", "an0ther-guess", false, false},
        {kNone, kNone, false, false},
    };
    for (const Case& c : cases) {
        DictBuilder d;
        d.name("Filter", "Standard").num("V", 5).num("R", 5).num("P", -4).num("Length", 256);
        // Real qpdf strings rather than filler, because this time the passwords must match.
        d.bytes("O", fromHex(aes256.o)).bytes("U", fromHex(aes256.u));
        d.bytes("OE", fromHex(aes256.oe)).bytes("UE", fromHex(aes256.ue));
        // Without this filter the dictionary would still be accepted, but with RC4 as its
        // algorithm.
        addCryptFilter(d, "AESV3", 32);
        ErrorCapture errors;
        std::unique_ptr<SecurityHandler> h(SecurityHandler::make(nullptr, &d.obj));
        ASSERT_TRUE(h);
        auto owner = c.owner ? gstr(c.owner) : nullptr;
        auto user = c.user ? gstr(c.user) : nullptr;
        EXPECT_EQ(h->checkEncryption(owner.get(), user.get()) != 0, c.ok);
        // Checked for refused passwords too: a failed attempt must leave the owner flag at zero.
        EXPECT_EQ(h->getOwnerPasswordOk() != 0, c.ownerOk);
        if (c.ok) {
            // The same key as in the aes256 rows for makeFileKey, whether the owner or the user
            // password opened the file.
            EXPECT_EQ(toHex(h->getFileKey(), h->getFileKeyLength()),
                      "563f1d119b6174bf3759f95ff1193dc4a8f5f18652c71b47171d08e49b619e91");
            EXPECT_EQ(h->getEncAlgorithm(), cryptAES256);
            EXPECT_EQ(h->getPermissionFlags(), -4);
            EXPECT_EQ(allMessages(errors), "");
        } else {
            // Refused with the one message, which never carries what was typed.
            EXPECT_EQ(allMessages(errors), "Incorrect password\n");
        }
    }
}
