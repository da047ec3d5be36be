/*
 * Loads a CFF font and answers questions about its name, encoding, glyph names, CIDs and matrix.
 * make() and load() run parse() at once and return null if it fails, so the getters only read
 * finished members. parse() follows a chain: four INDEXes lie back to back, and the Top DICT then
 * gives the offsets of everything else. nGlyphs comes from the charstrings and must be known
 * before the FD selector, charset and encoding are read. The DICT readers share the operand stack
 * ops and nOps, which getOp() fills through readDictOp(), and empty it between operators. Damage
 * is signalled by clearing parsedOk.
 */
#include "fonts/FoFiType1C.h"

#include "fonts/internal/FoFiTables.h"
#include "pdf/GString.h"
#include "pdf/gmem.h"

#include <cstdlib>
#include <cstring>

namespace {

// getOp() pushes operators as well, so this leaves room for 48 operands and the operator that ends
// them.
const int kMaxOps = 49;
// String ids below this number name built-in strings; higher ones index the font's own String
// INDEX.
const int kNumStdStrings = 391;
const int kOpROS = 0x0C1E;
const int kOpSyntheticBase = 0x0C14;

} // namespace

FoFiType1C* FoFiType1C::make(char* buffer, int length) {
    if (length < 0 || length > maxFontFileLength) {
        return nullptr;
    }
    FoFiType1C* ff = new FoFiType1C(buffer, length, 0);
    if (!ff->parse()) {
        delete ff;
        return nullptr;
    }
    return ff;
}

FoFiType1C* FoFiType1C::load(char* fileName) {
    int length = 0;
    char* buffer = readFile(fileName, &length);
    // readFile() already refuses files above maxFontFileLength.
    if (!buffer) {
        return nullptr;
    }
    FoFiType1C* ff = new FoFiType1C(buffer, length, 1);
    if (!ff->parse()) {
        delete ff;
        return nullptr;
    }
    return ff;
}

// The pointers start as null, so the object can be deleted at whichever step parse() gives up.
FoFiType1C::FoFiType1C(char* fileA, int lenA, int freeFileDataA)
    : FoFiBase(fileA, lenA, freeFileDataA), name(nullptr), encoding(nullptr), nameIdx(),
      topDictIdx(), stringIdx(), gsubrIdx(), charStringsIdx(), topDict(), privateDicts(nullptr),
      nGlyphs(0), nFDs(0), fdSelect(nullptr), charset(nullptr), charsetLength(0), gsubrBias(0),
      parsedOk(0), ops(), nOps(0), nHints(0), firstOp(0), openPath(0), subrDepth(0),
      glyphTokens(0) {}

FoFiType1C::~FoFiType1C() {
    delete name;
    // The predefined encodings, and the three predefined charsets below, are shared tables
    // recognised by address. Only arrays built for this font are freed.
    if (encoding && encoding != fofiType1StandardEncoding && encoding != fofiType1ExpertEncoding) {
        for (int i = 0; i < 256; ++i) {
            gfree(encoding[i]);
        }
        gfree(encoding);
    }
    gfree(privateDicts);
    gfree(fdSelect);
    if (charset && charset != fofiType1CISOAdobeCharset && charset != fofiType1CExpertCharset &&
        charset != fofiType1CExpertSubsetCharset) {
        gfree(charset);
    }
}

char* FoFiType1C::getName() {
    return name ? name->getCString() : nullptr;
}

char** FoFiType1C::getEncoding() {
    return encoding;
}

// Takes the charset entry as a string id and has getString() turn it into text. The caller owns
// the new string; a gid outside the charset or an id the font lacks gives null.
GString* FoFiType1C::getGlyphName(int gid) {
    if (gid < 0 || gid >= charsetLength) {
        return nullptr;
    }
    char buf[256];
    int ok = 1;
    getString(charset[gid], buf, &ok);
    if (!ok) {
        return nullptr;
    }
    return new GString(buf);
}

// Inverts the charset of a CID font, where entry i is the CID of glyph i. With the charset 0, 5, 9
// the map has 10 entries: map[5] is 1, map[9] is 2 and the others are 0. If two glyphs share a
// CID, the later one wins. The caller gets the array; other fonts give null and a count of 0.
int* FoFiType1C::getCIDToGIDMap(int* nCIDs) {
    *nCIDs = 0;
    if (topDict.firstOp != kOpROS) {
        return nullptr;
    }
    int n = 0;
    // A predefined charset can be longer or shorter than the glyph list, so the smaller length
    // bounds both loops.
    int nKnown = nGlyphs < charsetLength ? nGlyphs : charsetLength;
    for (int i = 0; i < nKnown; ++i) {
        if (charset[i] > n) {
            n = charset[i];
        }
    }
    ++n;
    int* map = static_cast<int*>(gmallocn(n, sizeof(int)));
    memset(map, 0, static_cast<size_t>(n) * sizeof(int));
    for (int i = 0; i < nKnown; ++i) {
        map[charset[i]] = i;
    }
    *nCIDs = n;
    return map;
}

void FoFiType1C::getFontMatrix(double* mat) {
    // A CID font may carry a matrix in the Top DICT, in its Font DICTs or in both, and the first
    // Font DICT stands for the rest. With both present the scales are multiplied: 0.001 on top and
    // 1 below give 0.001.
    if (topDict.firstOp == kOpROS && privateDicts && privateDicts[0].hasFontMatrix) {
        const double* f = privateDicts[0].fontMatrix;
        if (topDict.hasFontMatrix) {
            const double* t = topDict.fontMatrix;
            mat[0] = t[0] * f[0] + t[1] * f[2];
            mat[1] = t[0] * f[1] + t[1] * f[3];
            mat[2] = t[2] * f[0] + t[3] * f[2];
            mat[3] = t[2] * f[1] + t[3] * f[3];
            mat[4] = t[4] * f[0] + t[5] * f[2];
            mat[5] = t[4] * f[1] + t[5] * f[3];
        } else {
            // The Top DICT array holds the default 0.001 even when the font gave no matrix.
            // Multiplying by it here would scale twice, which is why hasFontMatrix is tested.
            for (int i = 0; i < 6; ++i) {
                mat[i] = f[i];
            }
        }
    } else {
        for (int i = 0; i < 6; ++i) {
            mat[i] = topDict.fontMatrix[i];
        }
    }
}

bool FoFiType1C::parse() {
    parsedOk = 1;
    // A stray leading byte is skipped, as the identifier's test at offset 1 allows.
    if (len > 0 && file[0] != 1) {
        ++file;
        --len;
    }

    // Byte 2 holds the header size, which is where the Name INDEX starts. The next three INDEXes
    // have no stored offset and are found only through the dataEnd of the one before.
    getIndex(getU8(2, &parsedOk), &nameIdx, &parsedOk);
    getIndex(nameIdx.dataEnd, &topDictIdx, &parsedOk);
    getIndex(topDictIdx.dataEnd, &stringIdx, &parsedOk);
    getIndex(stringIdx.dataEnd, &gsubrIdx, &parsedOk);
    if (!parsedOk) {
        return false;
    }
    // Type 2 charstrings store subroutine numbers less a bias chosen by the count: with 1000
    // global subroutines the bias is 107, and a stored -107 means number 0.
    gsubrBias = gsubrIdx.count < 1240 ? 107 : gsubrIdx.count < 33900 ? 1131 : 32768;

    Type1CIndexVal val;
    getIndexVal(&nameIdx, 0, &val, &parsedOk);
    if (!parsedOk) {
        return false;
    }
    name = new GString(reinterpret_cast<char*>(file) + val.pos, val.len);

    readTopDict();
    if (!parsedOk) {
        return false;
    }

    // ROS as the first operator marks a CID font, which has a Private DICT for each Font DICT
    // instead of a single one.
    if (topDict.firstOp == kOpROS) {
        Type1CIndex fdIdx;
        if (topDict.fdArrayOffset != 0) {
            getIndex(topDict.fdArrayOffset, &fdIdx, &parsedOk);
            if (!parsedOk) {
                return false;
            }
            nFDs = fdIdx.count;
        } else {
            nFDs = 1;
            fdIdx.count = 0;
        }
        // An empty FDArray still gets one Private DICT with the defaults, so the first
        // Font DICT always exists.
        int nAlloc = nFDs > 0 ? nFDs : 1;
        privateDicts = static_cast<Type1CPrivateDict*>(gmallocn(nAlloc, sizeof(Type1CPrivateDict)));
        // Offset and length 0 fill in the defaults only; if there is a first Font DICT, the loop
        // below overwrites them.
        readPrivateDict(0, 0, &privateDicts[0]);
        for (int i = 0; i < fdIdx.count; ++i) {
            getIndexVal(&fdIdx, i, &val, &parsedOk);
            if (!parsedOk) {
                return false;
            }
            readFD(val.pos, val.len, &privateDicts[i]);
            if (!parsedOk) {
                return false;
            }
        }
        nFDs = nAlloc;
    } else {
        nFDs = 1;
        privateDicts = static_cast<Type1CPrivateDict*>(gmalloc(sizeof(Type1CPrivateDict)));
        readPrivateDict(topDict.privateOffset, topDict.privateSize, &privateDicts[0]);
        if (!parsedOk) {
            return false;
        }
    }

    if (topDict.charStringsOffset <= 0) {
        parsedOk = 0;
        return false;
    }
    getIndex(topDict.charStringsOffset, &charStringsIdx, &parsedOk);
    if (!parsedOk) {
        return false;
    }
    nGlyphs = charStringsIdx.count;

    if (topDict.firstOp == kOpROS) {
        readFDSelect();
        if (!parsedOk) {
            return false;
        }
    }

    if (!readCharset()) {
        parsedOk = 0;
        return false;
    }

    // CID fonts, and fonts whose first operator is SyntheticBase, keep a null encoding, so
    // getEncoding() returns null for them.
    if (topDict.firstOp != kOpROS && topDict.firstOp != kOpSyntheticBase) {
        buildEncoding();
    }
    return parsedOk != 0;
}

// Fills topDict with the values that hold for omitted operators, then overrides them from the
// first entry of the Top DICT INDEX. The first operator is remembered because parse() decides by
// it whether the font is CID or synthetic.
void FoFiType1C::readTopDict() {
    // -1 stands for none seen yet, since 0 is itself an operator.
    topDict.firstOp = -1;
    topDict.versionSID = 0;
    topDict.noticeSID = 0;
    topDict.legalNoticeSID = 0;
    topDict.fullNameSID = 0;
    topDict.familyNameSID = 0;
    topDict.weightSID = 0;
    topDict.isFixedPitch = 0;
    topDict.italicAngle = 0;
    topDict.underlinePosition = -100;
    topDict.underlineThickness = 50;
    topDict.paintType = 0;
    topDict.charstringType = 2;
    topDict.fontMatrix[0] = 0.001;
    topDict.fontMatrix[1] = 0;
    topDict.fontMatrix[2] = 0;
    topDict.fontMatrix[3] = 0.001;
    topDict.fontMatrix[4] = 0;
    topDict.fontMatrix[5] = 0;
    topDict.hasFontMatrix = 0;
    topDict.uniqueID = 0;
    for (int i = 0; i < 4; ++i) {
        topDict.fontBBox[i] = 0;
    }
    topDict.strokeWidth = 0;
    topDict.charsetOffset = 0;
    topDict.encodingOffset = 0;
    topDict.charStringsOffset = 0;
    topDict.privateSize = 0;
    topDict.privateOffset = 0;
    topDict.registrySID = 0;
    topDict.orderingSID = 0;
    topDict.supplement = 0;
    topDict.fdArrayOffset = 0;
    topDict.fdSelectOffset = 0;

    Type1CIndexVal val;
    getIndexVal(&topDictIdx, 0, &val, &parsedOk);
    if (!parsedOk) {
        return;
    }
    int pos = val.pos;
    int end = val.pos + val.len;
    nOps = 0;
    int op;
    while ((op = readDictOp(&pos, end)) >= 0) {
        if (topDict.firstOp < 0) {
            topDict.firstOp = op;
        }
        switch (op) {
        case 0:
            topDict.versionSID = opInt(0);
            break;
        case 1:
            topDict.noticeSID = opInt(0);
            break;
        case 0x0C00:
            topDict.legalNoticeSID = opInt(0);
            break;
        case 2:
            topDict.fullNameSID = opInt(0);
            break;
        case 3:
            topDict.familyNameSID = opInt(0);
            break;
        case 4:
            topDict.weightSID = opInt(0);
            break;
        case 0x0C01:
            topDict.isFixedPitch = opInt(0);
            break;
        case 0x0C02:
            topDict.italicAngle = opNum(0);
            break;
        case 0x0C03:
            topDict.underlinePosition = opNum(0);
            break;
        case 0x0C04:
            topDict.underlineThickness = opNum(0);
            break;
        case 0x0C05:
            topDict.paintType = opInt(0);
            break;
        case 0x0C06:
            topDict.charstringType = opInt(0);
            break;
        case 0x0C07:
            for (int i = 0; i < 6; ++i) {
                topDict.fontMatrix[i] = opNum(i);
            }
            topDict.hasFontMatrix = 1;
            break;
        case 0x0C08:
            topDict.strokeWidth = opNum(0);
            break;
        case 13:
            topDict.uniqueID = opInt(0);
            break;
        case 5:
            for (int i = 0; i < 4; ++i) {
                topDict.fontBBox[i] = opNum(i);
            }
            break;
        case 15:
            topDict.charsetOffset = opInt(0);
            break;
        case 16:
            topDict.encodingOffset = opInt(0);
            break;
        case 17:
            topDict.charStringsOffset = opInt(0);
            break;
        case 18:
            topDict.privateSize = opInt(0);
            topDict.privateOffset = opInt(1);
            break;
        case 0x0C1E:
            topDict.registrySID = opInt(0);
            topDict.orderingSID = opInt(1);
            topDict.supplement = opInt(2);
            break;
        case 0x0C24:
            topDict.fdArrayOffset = opInt(0);
            break;
        case 0x0C25:
            topDict.fdSelectOffset = opInt(0);
            break;
        default:
            break;
        }
        // Operands belong to one operator; left on the stack, they would be taken for the first
        // operands of the next.
        nOps = 0;
    }
}

// Reads one Font DICT and the Private DICT it points to. Without a Private operator, offset and
// size stay 0 and pDict gets the defaults.
void FoFiType1C::readFD(int offset, int length, Type1CPrivateDict* pDict) {
    double fontMatrix[6] = {0, 0, 0, 0, 0, 0};
    bool hasFontMatrix = false;
    int pSize = 0;
    int pOffset = 0;
    // Held in 64 bits, since a large offset plus the length could overflow int.
    long long end = static_cast<long long>(offset) + length;
    int pos = offset;
    nOps = 0;
    int op;
    while ((op = readDictOp(&pos, end)) >= 0) {
        if (op == 0x0C07) {
            for (int i = 0; i < 6; ++i) {
                fontMatrix[i] = opNum(i);
            }
            hasFontMatrix = true;
        } else if (op == 18) {
            if (nOps < 2) {
                parsedOk = 0;
                return;
            }
            pSize = opInt(0);
            pOffset = opInt(1);
            break;
        }
        nOps = 0;
    }
    if (!parsedOk) {
        return;
    }
    // This call clears the whole struct, so the matrix can be copied in only afterwards.
    readPrivateDict(pOffset, pSize, pDict);
    if (hasFontMatrix) {
        for (int i = 0; i < 6; ++i) {
            pDict->fontMatrix[i] = fontMatrix[i];
        }
        pDict->hasFontMatrix = 1;
    }
}

// Clears pDict, sets the defaults that are not zero, then lets the operators override them. An
// offset or length of 0 means there is no DICT, and the defaults stand.
void FoFiType1C::readPrivateDict(int offset, int length, Type1CPrivateDict* pDict) {
    memset(pDict, 0, sizeof(*pDict));
    pDict->blueScale = 0.039625;
    pDict->blueShift = 7;
    pDict->blueFuzz = 1;
    pDict->expansionFactor = 0.06;
    if (offset == 0 || length == 0) {
        return;
    }
    long long end = static_cast<long long>(offset) + length;
    int pos = offset;
    nOps = 0;
    int op;
    while ((op = readDictOp(&pos, end)) >= 0) {
        switch (op) {
        case 6:
            pDict->nBlueValues = getDeltaIntArray(pDict->blueValues, 14);
            break;
        case 7:
            pDict->nOtherBlues = getDeltaIntArray(pDict->otherBlues, 10);
            break;
        case 8:
            pDict->nFamilyBlues = getDeltaIntArray(pDict->familyBlues, 14);
            break;
        case 9:
            pDict->nFamilyOtherBlues = getDeltaIntArray(pDict->familyOtherBlues, 10);
            break;
        case 0x0C09:
            pDict->blueScale = opNum(0);
            break;
        case 0x0C0A:
            pDict->blueShift = opInt(0);
            break;
        case 0x0C0B:
            pDict->blueFuzz = opInt(0);
            break;
        case 10:
            pDict->stdHW = opNum(0);
            pDict->hasStdHW = 1;
            break;
        case 11:
            pDict->stdVW = opNum(0);
            pDict->hasStdVW = 1;
            break;
        case 0x0C0C:
            pDict->nStemSnapH = getDeltaFPArray(pDict->stemSnapH, 12);
            break;
        case 0x0C0D:
            pDict->nStemSnapV = getDeltaFPArray(pDict->stemSnapV, 12);
            break;
        case 0x0C0E:
            pDict->forceBold = opNum(0) != 0;
            pDict->hasForceBold = 1;
            break;
        case 0x0C0F:
            pDict->forceBoldThreshold = opNum(0);
            break;
        case 0x0C11:
            pDict->languageGroup = opInt(0);
            break;
        case 0x0C12:
            pDict->expansionFactor = opNum(0);
            break;
        case 0x0C13:
            pDict->initialRandomSeed = opInt(0);
            break;
        // The operand counts from the start of this Private DICT: a DICT at 2000 with the operand
        // 150 gives 2150.
        case 19:
            // The operand is a real that may lie far outside int range; an offset that cannot be
            // held is no offset (0 means "no Subrs").
            pDict->subrsOffset = offsetPlus(offset, opNum(0));
            break;
        case 20:
            pDict->defaultWidthX = opNum(0);
            // Must be read before nOps is reset below. It records whether the width was written as
            // a real, which the value alone does not show.
            pDict->defaultWidthXFP = nOps > 0 && ops[0].isFP;
            break;
        case 21:
            pDict->nominalWidthX = opNum(0);
            pDict->nominalWidthXFP = nOps > 0 && ops[0].isFP;
            break;
        default:
            break;
        }
        nOps = 0;
    }
}

// Each operand is the difference from the value before it: -15 15 650 is stored as -15, 0, 650.
// Operands beyond maxLen are dropped, and the number stored is returned.
int FoFiType1C::getDeltaIntArray(int* arr, int maxLen) {
    int n = nOps < maxLen ? nOps : maxLen;
    long long x = 0;
    for (int i = 0; i < n; ++i) {
        x += clampToInt(ops[i].num);
        arr[i] = clampToInt(static_cast<double>(x));
    }
    return n;
}

int FoFiType1C::getDeltaFPArray(double* arr, int maxLen) {
    int n = nOps < maxLen ? nOps : maxLen;
    double x = 0;
    for (int i = 0; i < n; ++i) {
        x += ops[i].num;
        arr[i] = x;
    }
    return n;
}

// Fills fdSelect with the Font DICT number of each glyph. The array starts zeroed, so with no
// offset, or with a format other than 0 and 3, the glyphs use Font DICT 0.
void FoFiType1C::readFDSelect() {
    fdSelect = static_cast<unsigned char*>(gmalloc(nGlyphs > 0 ? nGlyphs : 1));
    memset(fdSelect, 0, nGlyphs > 0 ? nGlyphs : 1);
    if (topDict.fdSelectOffset == 0) {
        return;
    }
    int pos = topDict.fdSelectOffset;
    int fdSelectFmt = getU8(pos, &parsedOk);
    if (!parsedOk) {
        return;
    }
    if (fdSelectFmt == 0) {
        if (!checkRegion(pos + 1, nGlyphs)) {
            parsedOk = 0;
            return;
        }
        memcpy(fdSelect, file + pos + 1, nGlyphs);
    } else if (fdSelectFmt == 3) {
        // Format 3 lists ranges, each a DICT number followed by the first glyph of the next range.
        // A first glyph of 0, then 4 and 10, then 7 and 25, gives glyphs 0 to 9 DICT 4 and glyphs
        // 10 to 24 DICT 7.
        int nRanges = getU16BE(pos + 1, &parsedOk);
        int gid0 = getU16BE(pos + 3, &parsedOk);
        pos += 5;
        for (int i = 0; i < nRanges && parsedOk; ++i) {
            int fd = getU8(pos, &parsedOk);
            int gid1 = getU16BE(pos + 1, &parsedOk);
            if (!parsedOk) {
                return;
            }
            pos += 3;
            // Ranges must not run backwards or past the last glyph; the upper bound keeps the
            // writes below inside fdSelect.
            if (gid0 > gid1 || gid1 > nGlyphs) {
                parsedOk = 0;
                return;
            }
            for (int j = gid0; j < gid1; ++j) {
                fdSelect[j] = static_cast<unsigned char>(fd);
            }
            gid0 = gid1;
        }
    }
}

// Sets charset and charsetLength together. Offsets 0, 1 and 2 select predefined tables, whose
// length does not depend on nGlyphs; other values are file offsets. On failure no array is left
// behind.
bool FoFiType1C::readCharset() {
    if (topDict.charsetOffset == 0) {
        charset = const_cast<unsigned short*>(fofiType1CISOAdobeCharset);
        charsetLength = 229;
        return true;
    }
    if (topDict.charsetOffset == 1) {
        charset = const_cast<unsigned short*>(fofiType1CExpertCharset);
        charsetLength = 166;
        return true;
    }
    if (topDict.charsetOffset == 2) {
        charset = const_cast<unsigned short*>(fofiType1CExpertSubsetCharset);
        charsetLength = 87;
        return true;
    }
    int n = nGlyphs > 0 ? nGlyphs : 1;
    charset = static_cast<unsigned short*>(gmallocn(n, sizeof(unsigned short)));
    memset(charset, 0, static_cast<size_t>(n) * sizeof(unsigned short));
    charsetLength = nGlyphs;
    int ok = 1;
    int pos = topDict.charsetOffset;
    // An offset outside the file reads nothing, and stepping past INT_MAX would overflow.
    if (pos < 0 || pos >= len) {
        ok = 0;
    }
    int charsetFormat = ok ? getU8(pos++, &ok) : -1;
    if (charsetFormat == 0) {
        // Glyph 0 is not listed in the file; its entry stays 0 from the memset.
        for (int i = 1; i < nGlyphs && ok; ++i) {
            charset[i] = static_cast<unsigned short>(getU16BE(pos, &ok));
            pos += 2;
        }
    } else if (charsetFormat == 1 || charsetFormat == 2) {
        int i = 1;
        while (i < nGlyphs && ok) {
            int c = getU16BE(pos, &ok);
            int nLeft;
            if (charsetFormat == 1) {
                nLeft = getU8(pos + 2, &ok);
                pos += 3;
            } else {
                nLeft = getU16BE(pos + 2, &ok);
                pos += 4;
            }
            if (!ok) {
                break;
            }
            // nLeft counts the ids after the first, hence the <= test: first id 34 with nLeft 2
            // fills three glyphs with 34, 35 and 36. The second condition cuts off a range that
            // goes past the last glyph.
            for (int j = 0; j <= nLeft && i < nGlyphs; ++j) {
                charset[i++] = static_cast<unsigned short>(c++);
            }
        }
    }
    if (!ok) {
        gfree(charset);
        // The destructor frees a charset that is not a shared table, so a stale pointer here would
        // be freed twice.
        charset = nullptr;
        charsetLength = 0;
        return false;
    }
    return true;
}

// Maps codes to glyph names in three steps: code to glyph from the file, glyph to string id
// through charset, and string id to text through getString(). It therefore needs readCharset() to
// have succeeded.
void FoFiType1C::buildEncoding() {
    if (topDict.encodingOffset == 0) {
        encoding = fofiType1StandardEncoding;
        return;
    }
    if (topDict.encodingOffset == 1) {
        encoding = fofiType1ExpertEncoding;
        return;
    }
    encoding = static_cast<char**>(gmallocn(256, sizeof(char*)));
    for (int i = 0; i < 256; ++i) {
        encoding[i] = nullptr;
    }
    char buf[256];
    auto setCode = [&](int code, int sid) {
        // A string id the font lacks clears parsedOk, and parse() then refuses the whole font.
        getString(sid, buf, &parsedOk);
        if (code >= 0 && code < 256) {
            // A code may be set more than once, and the last name wins.
            gfree(encoding[code]);
            encoding[code] = copyString(buf);
        }
    };
    // Glyphs beyond the charset fall back to string id 0, which is .notdef.
    auto glyphSID = [&](int gid) { return gid < charsetLength ? charset[gid] : 0; };

    int pos = topDict.encodingOffset;
    int encFormat = getU8(pos++, &parsedOk);
    if (!parsedOk) {
        return;
    }
    // The low seven bits give the format; the high bit announces a supplement and is tested
    // separately further down.
    if ((encFormat & 0x7f) == 0) {
        // The stored count leaves out glyph 0, so 1 is added and the loop starts at glyph 1.
        int nCodes = 1 + getU8(pos++, &parsedOk);
        if (!parsedOk) {
            return;
        }
        if (nCodes > nGlyphs) {
            nCodes = nGlyphs;
        }
        for (int i = 1; i < nCodes; ++i) {
            int c = getU8(pos++, &parsedOk);
            if (!parsedOk) {
                return;
            }
            setCode(c, glyphSID(i));
        }
    } else if ((encFormat & 0x7f) == 1) {
        int nRanges = getU8(pos++, &parsedOk);
        if (!parsedOk) {
            return;
        }
        int nCodes = 1;
        for (int i = 0; i < nRanges && nCodes < nGlyphs; ++i) {
            int c = getU8(pos + 2 * i, &parsedOk);
            int nLeft = getU8(pos + 2 * i + 1, &parsedOk);
            if (!parsedOk) {
                return;
            }
            for (int j = 0; j <= nLeft && nCodes < nGlyphs; ++j) {
                // A range can run past code 255. Those glyphs get no code but are still counted,
                // so that later ranges stay aligned with their glyphs.
                if (c < 256) {
                    setCode(c, glyphSID(nCodes));
                }
                ++nCodes;
                ++c;
            }
        }
        // The supplement follows the whole range list.
        pos += 2 * nRanges;
    }
    if (encFormat & 0x80) {
        int nSups = getU8(pos, &parsedOk);
        for (int i = 0; i < nSups && parsedOk; ++i) {
            // A supplement entry takes 3 bytes, a code and a two-byte string id, and names its
            // glyph directly without the charset.
            int c = getU8(pos + 1 + 3 * i, &parsedOk);
            int sid = getU16BE(pos + 2 + 3 * i, &parsedOk);
            if (!parsedOk) {
                return;
            }
            setCode(c, sid);
        }
    }
}

// Reads the frame of an INDEX: a two-byte count, the offset size, count + 1 offsets, then the
// data. dataEnd is where the next structure starts. Callers must test ok before they use the
// result, since a damaged INDEX can keep a nonzero count.
void FoFiType1C::getIndex(int pos, Type1CIndex* idx, int* ok) {
    idx->pos = pos;
    if (pos < 0 || pos >= len) {
        // An offset from a dictionary may lie anywhere; nothing is computed from it.
        *ok = 0;
        idx->count = 0;
        idx->offSize = 0;
        idx->dataStart = idx->dataEnd = pos;
        return;
    }
    idx->count = getU16BE(pos, ok);
    // An empty INDEX is the count alone, with no offset size, so the next structure starts 2 bytes
    // further on.
    if (idx->count == 0) {
        idx->offSize = 0;
        idx->dataStart = idx->dataEnd = pos + 2;
        return;
    }
    idx->offSize = getU8(pos + 2, ok);
    if (idx->offSize < 1 || idx->offSize > 4) {
        *ok = 0;
        idx->dataStart = idx->dataEnd = pos + 2;
        return;
    }
    // Stored offsets count from 1, so dataStart is the byte before the data. An INDEX at 4 with
    // one entry and one-byte offsets has them at 7 and 8; dataStart is 8, and offset 1 leads to 9.
    long long dataStart =
        static_cast<long long>(pos) + 3 + static_cast<long long>(idx->count + 1) * idx->offSize - 1;
    if (dataStart < 0 || dataStart >= len) {
        *ok = 0;
        idx->dataStart = idx->dataEnd = pos + 2;
        return;
    }
    idx->dataStart = static_cast<int>(dataStart);
    // The last offset marks the end of the data: in the same example, a last offset of 11 gives
    // dataEnd 19, behind 10 bytes of data.
    long long lastOff = getUVarBE(pos + 3 + idx->count * idx->offSize, idx->offSize, ok);
    long long dataEnd = dataStart + lastOff;
    if (dataEnd < dataStart || dataEnd > len) {
        *ok = 0;
        idx->dataEnd = idx->dataStart;
        return;
    }
    idx->dataEnd = static_cast<int>(dataEnd);
}

// Entry i lies between the offsets i and i + 1, which is why an INDEX stores one more offset than
// it has entries. An i outside the INDEX clears ok and gives an empty range.
void FoFiType1C::getIndexVal(Type1CIndex* idx, int i, Type1CIndexVal* val, int* ok) {
    if (i < 0 || i >= idx->count) {
        *ok = 0;
        val->pos = 0;
        val->len = 0;
        return;
    }
    long long pos0 = static_cast<long long>(idx->dataStart) +
                     getUVarBE(idx->pos + 3 + i * idx->offSize, idx->offSize, ok);
    long long pos1 = static_cast<long long>(idx->dataStart) +
                     getUVarBE(idx->pos + 3 + (i + 1) * idx->offSize, idx->offSize, ok);
    if (pos0 < idx->dataStart || pos0 > idx->dataEnd || pos1 <= idx->dataStart ||
        pos1 > idx->dataEnd || pos1 < pos0) {
        *ok = 0;
        // Offsets outside the INDEX are never handed on.
        val->pos = idx->dataStart;
        val->len = 0;
        return;
    }
    val->pos = static_cast<int>(pos0);
    val->len = static_cast<int>(pos1 - pos0);
}

// buf must hold 256 bytes, as longer strings are cut to 255. Id 391 is entry 0 of the String
// INDEX. A negative id gives an empty string without clearing ok.
char* FoFiType1C::getString(int sid, char* buf, int* ok) {
    if (sid < 0) {
        buf[0] = '\0';
    } else if (sid < kNumStdStrings) {
        strcpy(buf, fofiType1CStdStrings[sid]);
    } else {
        Type1CIndexVal val;
        getIndexVal(&stringIdx, sid - kNumStdStrings, &val, ok);
        if (*ok) {
            int n = val.len > 255 ? 255 : val.len;
            memcpy(buf, file + val.pos, n);
            buf[n] = '\0';
        } else {
            buf[0] = '\0';
        }
    }
    return buf;
}

// Reads DICT data from *pos until the next operator and returns it, its operands left in ops[];
// -1 at end or when the data is damaged (parsedOk is then cleared).
int FoFiType1C::readDictOp(int* pos, long long end) {
    while (*pos < end) {
        // getOp() pushes nothing when the stack is full, so only a changed count shows that the
        // top item is new.
        int before = nOps;
        *pos = getOp(*pos, 0, &parsedOk);
        if (!parsedOk) {
            return -1;
        }
        if (nOps != before && !ops[nOps - 1].isNum) {
            // The operator is popped, so that nOps counts operands alone when the caller looks at
            // it.
            return ops[--nOps].op;
        }
    }
    return -1;
}

// Decodes one number or operator at pos, pushes it and returns the offset behind it. The
// charstring flag picks the dialect: 29 and 30 introduce numbers only in a DICT, 255 only in a
// charstring, and elsewhere they count as operators.
int FoFiType1C::getOp(int pos, int charstring, int* ok) {
    static const char nybChars[16] = {'0', '1', '2', '3', '4', '5', '6', '7',
                                      '8', '9', '.', 'e', 'e', ' ', '-'};
    Type1COperand op;
    op.isNum = 1;
    op.isFP = 0;
    op.num = 0;
    int b0 = getU8(pos++, ok);
    if (b0 == 28) {
        int x = getU8(pos, ok);
        x = (x << 8) | getU8(pos + 1, ok);
        pos += 2;
        // Sign extension by hand: the bytes FF F6 give 65526, and less 65536 that is -10.
        if (x & 0x8000) {
            x -= 0x10000;
        }
        op.num = x;
    } else if (!charstring && b0 == 29) {
        unsigned int x = getUVarBE(pos, 4, ok);
        pos += 4;
        op.num = static_cast<int>(x);
    } else if (!charstring && b0 == 30) {
        char buf[65];
        int i = 0;
        bool done = false;
        // A real is packed as two symbols per byte up to a closing nybble: 0A 25 FF builds the
        // text 0.25. Testing ok ends the loop if the data runs out first.
        while (!done && *ok) {
            int b = getU8(pos++, ok);
            for (int k = 0; k < 2 && !done; ++k) {
                int nyb = k == 0 ? b >> 4 : b & 0x0f;
                if (nyb == 0xf || nyb == 0xd) {
                    done = true;
                } else if (nyb == 0xc) {
                    if (i + 2 <= 64) {
                        buf[i++] = 'e';
                        buf[i++] = '-';
                    }
                } else if (i < 64) {
                    buf[i++] = nybChars[nyb];
                }
            }
        }
        buf[i] = '\0';
        op.num = strtod(buf, nullptr);
        op.isFP = 1;
    } else if (b0 >= 32 && b0 <= 246) {
        // One byte covers -107 to 107. The two-byte forms carry on from there: 247 0 is 108, 250
        // 255 is 1131, and 251 to 254 mirror this below zero.
        op.num = b0 - 139;
    } else if (b0 >= 247 && b0 <= 250) {
        op.num = ((b0 - 247) << 8) + getU8(pos++, ok) + 108;
    } else if (b0 >= 251 && b0 <= 254) {
        op.num = -((b0 - 251) << 8) - getU8(pos++, ok) - 108;
    } else if (charstring && b0 == 255) {
        unsigned int x = getUVarBE(pos, 4, ok);
        pos += 4;
        // Fixed point with 16 fraction bits: 00 01 80 00 is 98304, and divided by 65536 that is
        // 1.5.
        op.num = static_cast<int>(x) / 65536.0;
        op.isFP = 1;
    } else if (b0 == 12) {
        op.isNum = 0;
        op.op = 0x0C00 + getU8(pos++, ok);
    } else {
        op.isNum = 0;
        op.op = b0;
    }
    if (nOps < kMaxOps) {
        ops[nOps++] = op;
    }
    return pos;
}
