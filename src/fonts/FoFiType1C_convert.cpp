// PostScript forms of a parsed CFF font: Type 1, CIDFontType 0, and Type 0 over Type 1
// descendants of 256 glyphs. Type 2 charstrings become encrypted Type 1 charstrings.
#include "fonts/FoFiType1C.h"
#include "fonts/internal/FoFiOutput.h"
#include "fonts/internal/FoFiTables.h"
#include "pdf/GString.h"
#include "pdf/gmem.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The converters hand every piece of the PostScript text to a callback of this shape. A piece
// comes as pointer and length, with no promise of a terminating zero, and one PostScript line may
// be spread over several calls.
typedef void (*OutputFunc)(void* stream, const char* data, int len);

// The Type 2 format allows ten levels of subroutine calls; deeper (or self-calling)
// subroutines are not expanded.
const int kMaxSubrDepth = 10;
// Tokens one glyph may take, subroutines included: a subroutine calling others many times at
// each level would otherwise multiply the work beyond any real glyph.
const int kMaxGlyphTokens = 65536;
// Lead bytes of each charstring and of the eexec section; the format discards them.
const char kLeadBytes[4] = {'\x7f', '\x7f', '\x7f', '\x7f'};
// The two-byte operator 12 30 in the 0x0C00 + x form of Type1COperand. A Top DICT that begins with
// it marks a CID-keyed font, whose charset holds CIDs instead of glyph name SIDs.
const int kOpROS = 0x0C1E;

// The length comes from strlen, so this suits text only. Binary eexec bytes can contain zeros and
// go out through eexecWriteCharstring with an explicit count.
void put(OutputFunc f, void* stream, const char* s) {
    (*f)(stream, s, static_cast<int>(strlen(s)));
}

// Takes over s and deletes it once written. Callers can therefore pass a fresh GString::format
// result directly, but must not use or delete the string afterwards.
void putGS(OutputFunc f, void* stream, GString* s) {
    (*f)(stream, s->getCString(), s->getLength());
    delete s;
}

// Type 2 calls store the subroutine number minus a bias that depends on the size of the INDEX.
// With 300 subroutines the bias is 107, so operand -107 calls number 0 and operand 0 calls number
// 107.
int subrBias(int count) {
    return count < 1240 ? 107 : count < 33900 ? 1131 : 32768;
}

} // namespace

//------------------------------------------------------------------------
// Charstring conversion
//------------------------------------------------------------------------

void FoFiType1C::cvtNum(double x, int isFP, GString* charBuf) {
    unsigned char buf[12];
    int n = 0;
    if (isFP) {
        // The range keeps x * 256 well inside an int. A real is written as its value in 1/256
        // units, then 256, then the div operator (12 12). So 1.5 becomes 384 256 div; finer
        // fractions are cut off toward zero.
        if (x >= -32768 && x < 32768) {
            int y = static_cast<int>(x * 256.0);
            buf[0] = 255;
            buf[1] = static_cast<unsigned char>(y >> 24);
            buf[2] = static_cast<unsigned char>(y >> 16);
            buf[3] = static_cast<unsigned char>(y >> 8);
            buf[4] = static_cast<unsigned char>(y);
            buf[5] = 255;
            buf[6] = 0;
            buf[7] = 0;
            buf[8] = 1;
            buf[9] = 0;
            buf[10] = 12;
            buf[11] = 12;
            n = 12;
        }
    } else {
        // Sums of operands (a width plus nominalWidthX, a hint edge plus its delta) can leave
        // int range even when every operand fits.
        int y = clampToInt(x);
        // One byte covers -107 to 107 as value + 139, so 0 is written as 139.
        if (y >= -107 && y <= 107) {
            buf[0] = static_cast<unsigned char>(y + 139);
            n = 1;
        } else if (y > 107 && y <= 1131) {
            // Two bytes cover 108 to 1131. For 500 the remainder is 392, giving 248 and 136; a
            // reader gets back (248 - 247) * 256 + 136 + 108 = 500.
            y -= 108;
            buf[0] = static_cast<unsigned char>((y >> 8) + 247);
            buf[1] = static_cast<unsigned char>(y & 0xff);
            n = 2;
        } else if (y < -107 && y >= -1131) {
            // The mirror image for -1131 to -108: -500 also leaves 392, but the first byte counts
            // from 251, giving 252 and 136.
            y = -y - 108;
            buf[0] = static_cast<unsigned char>((y >> 8) + 251);
            buf[1] = static_cast<unsigned char>(y & 0xff);
            n = 2;
        } else {
            // In a Type 1 charstring 255 introduces a plain 32-bit integer, high byte first. In
            // Type 2 the same byte introduces a 16.16 number, so number bytes cannot simply be
            // copied from the source.
            buf[0] = 255;
            buf[1] = static_cast<unsigned char>(y >> 24);
            buf[2] = static_cast<unsigned char>(y >> 16);
            buf[3] = static_cast<unsigned char>(y >> 8);
            buf[4] = static_cast<unsigned char>(y);
            n = 5;
        }
    }
    charBuf->append(reinterpret_cast<char*>(buf), n);
}

// Writes the hsbw (13) that a Type 1 glyph must start with, using a left side bearing of 0. With
// useOp the bottom operand is the width, stored as a difference from nominalWidthX: operand 50
// with nominal 500 gives 0 550 hsbw. Otherwise the glyph has the default width.
void FoFiType1C::cvtGlyphWidth(int useOp, GString* charBuf, Type1CPrivateDict* pDict) {
    double w;
    int wFP;
    if (useOp && nOps > 0) {
        w = pDict->nominalWidthX + ops[0].num;
        wFP = pDict->nominalWidthXFP || ops[0].isFP;
        // The width is taken out from under the other operands. After this shift, operand 0 is the
        // first real argument of the operator, which is what the cases in cvtGlyph index from.
        for (int i = 1; i < nOps; ++i) {
            ops[i - 1] = ops[i];
        }
        --nOps;
    } else {
        w = pDict->defaultWidthX;
        wFP = pDict->defaultWidthXFP;
    }
    cvtNum(0, 0, charBuf);
    cvtNum(w, wFP, charBuf);
    charBuf->append(static_cast<char>(13));
}

// Translates one Type 2 charstring and appends the Type 1 form to charBuf. Numbers collect in ops
// until an operator arrives, which writes its arguments and usually empties the stack. Subroutines
// are expanded in place by recursion with top = 0, so the output contains no calls and needs no
// Subrs array. Stack, hint count, width and path state are members, because they have to carry
// across those recursive calls.
void FoFiType1C::cvtGlyph(int offset, int nBytes, GString* charBuf, Type1CIndex* subrIdx,
                          Type1CPrivateDict* pDict, int top) {
    // charBuf may already hold earlier glyphs, as in convertToCIDType0. Encryption below begins at
    // this position, so those finished bytes are not encrypted a second time.
    int start = charBuf->getLength();
    // Per-glyph state is reset for the outermost call alone. A subroutine has to see the caller's
    // operands, hint count and open path, and must not add lead bytes in the middle of a glyph.
    if (top) {
        charBuf->append(kLeadBytes, 4);
        nOps = 0;
        nHints = 0;
        firstOp = 1;
        openPath = 0;
        glyphTokens = 0;
    }

    // Operand i (0 when missing) and its real flag.
    auto num = [&](int i) { return i < nOps ? ops[i].num : 0.0; };
    auto fp = [&](int i) { return i < nOps ? ops[i].isFP : 0; };
    auto arg = [&](int i) { cvtNum(num(i), fp(i), charBuf); };
    auto opByte = [&](int code) { charBuf->append(static_cast<char>(code)); };
    // Type 2 puts an optional width before the arguments of the first stack-clearing operator,
    // recognisable only by one operand too many. Each case passes its own test for that and calls
    // this before reading operands, since taking the width shifts them. firstOp ensures a single
    // hsbw per glyph.
    auto widthFirst = [&](bool useOp) {
        if (firstOp) {
            cvtGlyphWidth(useOp, charBuf, pDict);
            firstOp = 0;
        }
    };
    // A Type 2 moveto or endchar closes the current outline by itself; Type 1 needs an explicit
    // closepath (9). openPath is set by the drawing operators, so a moveto with nothing drawn
    // before it adds no closepath.
    auto closeFirst = [&]() {
        if (openPath) {
            opByte(9);
            openPath = 0;
        }
    };

    // Computed in 64 bits, so that an offset near the top of the int range plus the length cannot
    // wrap to a negative end.
    long long end = static_cast<long long>(offset) + nBytes;
    int pos = offset;
    while (pos < end && glyphTokens < kMaxGlyphTokens) {
        int ok = 1;
        int before = nOps;
        ++glyphTokens;
        pos = getOp(pos, 1, &ok);
        if (!ok) {
            break;
        }
        // Numbers stay on the stack for the operator to come. If the count has not changed,
        // nothing was pushed, and looking at the top entry would examine an old token or, on an
        // empty stack, memory before the array.
        if (nOps == before || ops[nOps - 1].isNum) {
            continue;
        }
        int op = ops[--nOps].op;
        bool clear = true;
        switch (op) {
        case 1:   // hstem
        case 3: { // vstem
            // Stem operands come in pairs, so an odd count means that a width is in front.
            widthFirst(nOps & 1);
            double e = 0;
            int eFP = 0;
            // Type 2 gives each stem relative to the end of the previous one, while Type 1 counts
            // each from the origin; e is the running edge. For 10 20 30 -5 the first stem is 10 20
            // and e becomes 30. The second begins at 60 with width -5, which is turned round into
            // 55 5.
            for (int k = 0; k + 1 < nOps; k += 2) {
                double d = ops[k].num, w = ops[k + 1].num;
                int dFP = ops[k].isFP, wFP = ops[k + 1].isFP;
                if (w >= 0) {
                    cvtNum(e + d, eFP || dFP, charBuf);
                    cvtNum(w, wFP, charBuf);
                } else {
                    cvtNum(e + d + w, eFP || dFP || wFP, charBuf);
                    cvtNum(-w, wFP, charBuf);
                }
                e += d + w;
                eFP = eFP || dFP || wFP;
                opByte(op);
            }
            nHints += nOps / 2;
            break;
        }
        case 18: // hstemhm
        case 23: // vstemhm
            // These stems are counted but not written. The count is still needed, because it fixes
            // how many mask bytes follow a later hintmask or cntrmask.
            widthFirst(nOps & 1);
            nHints += nOps / 2;
            break;
        case 19: // hintmask
        case 20: // cntrmask
            widthFirst(nOps & 1);
            // Operands left before a mask are stem pairs whose operator was omitted, so they join
            // the count first. The mask has one bit per hint, rounded up to bytes: 9 hints give (9
            // + 7) >> 3 = 2 bytes. Skipping too few would make mask bytes be read as operators.
            nHints += nOps / 2;
            pos += (nHints + 7) >> 3;
            break;
        case 21: // rmoveto
            // A moveto often is the first operator, so an extra operand here is the width: 50 10
            // 20 rmoveto is written as hsbw followed by 10 20 rmoveto. The hsbw has to come before
            // any closepath or movement.
            widthFirst(nOps == 3);
            closeFirst();
            arg(0);
            arg(1);
            opByte(21);
            break;
        case 22: // hmoveto
        case 4:  // vmoveto
            widthFirst(nOps == 2);
            closeFirst();
            arg(0);
            opByte(op);
            break;
        case 5: // rlineto
            // Type 1 drawing operators take one segment each, so a Type 2 operand list is split
            // and the operator repeated. A leftover operand without a partner is ignored.
            for (int k = 0; k + 1 < nOps; k += 2) {
                arg(k);
                arg(k + 1);
                opByte(5);
            }
            openPath = 1;
            break;
        case 6:   // hlineto
        case 7: { // vlineto
            bool horiz = op == 6;
            // Each operand is one line, and the directions alternate from the one the operator
            // names: 10 20 30 hlineto becomes 10 hlineto, 20 vlineto, 30 hlineto.
            for (int k = 0; k < nOps; ++k) {
                arg(k);
                opByte(horiz ? 6 : 7);
                horiz = !horiz;
            }
            openPath = 1;
            break;
        }
        case 8: // rrcurveto
            for (int k = 0; k + 5 < nOps; k += 6) {
                for (int j = 0; j < 6; ++j) {
                    arg(k + j);
                }
                opByte(8);
            }
            openPath = 1;
            break;
        case 24: { // rcurveline
            int k = 0;
            // Curves are taken while two operands remain for the closing line. With 14 operands
            // the curves use 0 to 5 and 6 to 11, and the line uses 12 and 13.
            for (; k + 6 <= nOps - 2; k += 6) {
                for (int j = 0; j < 6; ++j) {
                    arg(k + j);
                }
                opByte(8);
            }
            arg(k);
            arg(k + 1);
            opByte(5);
            openPath = 1;
            break;
        }
        case 25: { // rlinecurve
            int k = 0;
            // The reverse order: lines are taken while six operands remain for the final curve.
            // With 10 operands there are two lines from 0 to 3 and a curve from 4 to 9.
            for (; k + 2 <= nOps - 6; k += 2) {
                arg(k);
                arg(k + 1);
                opByte(5);
            }
            for (int j = 0; j < 6; ++j) {
                arg(k + j);
            }
            opByte(8);
            openPath = 1;
            break;
        }
        case 26: { // vvcurveto
            int k = 0;
            // These curves start and end vertically, so the horizontal parts of the first and last
            // vectors are zero and omitted. An odd count means the first curve does have a
            // horizontal start, given in front as operand 0.
            if (nOps & 1) {
                arg(0);
                arg(1);
                arg(2);
                arg(3);
                cvtNum(0, 0, charBuf);
                arg(4);
                opByte(8);
                k = 5;
            }
            for (; k + 3 < nOps; k += 4) {
                cvtNum(0, 0, charBuf);
                arg(k);
                arg(k + 1);
                arg(k + 2);
                cvtNum(0, 0, charBuf);
                arg(k + 3);
                opByte(8);
            }
            openPath = 1;
            break;
        }
        case 27: { // hhcurveto
            int k = 0;
            // The horizontal counterpart. The optional extra operand is the vertical start of the
            // first curve and comes first in the source, whereas rrcurveto wants x before y; hence
            // operand 1 is written before operand 0.
            if (nOps & 1) {
                arg(1);
                arg(0);
                arg(2);
                arg(3);
                arg(4);
                cvtNum(0, 0, charBuf);
                opByte(8);
                k = 5;
            }
            for (; k + 3 < nOps; k += 4) {
                arg(k);
                cvtNum(0, 0, charBuf);
                arg(k + 1);
                arg(k + 2);
                arg(k + 3);
                cvtNum(0, 0, charBuf);
                opByte(8);
            }
            openPath = 1;
            break;
        }
        case 30:   // vhcurveto
        case 31: { // hvcurveto
            bool vert = op == 30;
            for (int k = 0; k + 3 < nOps;) {
                // Five operands left means the last curve does not end exactly along an axis, so
                // it is written as a full rrcurveto (8). The extra value is always last in the
                // source: it is the final y when the curve starts vertically and the final x when
                // it starts horizontally, which is why the second branch swaps k + 4 and k + 3.
                if (k + 5 == nOps) {
                    if (vert) {
                        cvtNum(0, 0, charBuf);
                        arg(k);
                        arg(k + 1);
                        arg(k + 2);
                        arg(k + 3);
                        arg(k + 4);
                    } else {
                        arg(k);
                        cvtNum(0, 0, charBuf);
                        arg(k + 1);
                        arg(k + 2);
                        arg(k + 4);
                        arg(k + 3);
                    }
                    opByte(8);
                    break;
                }
                // A regular curve keeps its four operands, as Type 1 has the same two operators
                // for a single curve. The start direction alternates: 8 operands to hvcurveto
                // become one hvcurveto and one vhcurveto.
                for (int j = 0; j < 4; ++j) {
                    arg(k + j);
                }
                opByte(vert ? 30 : 31);
                vert = !vert;
                k += 4;
            }
            openPath = 1;
            break;
        }
        // The flex operators are written as two ordinary curves. The outline stays the same, and
        // the flex depth, operand 12, is dropped.
        case 0x0C23: // flex
            for (int j = 0; j < 6; ++j) {
                arg(j);
            }
            opByte(8);
            for (int j = 6; j < 12; ++j) {
                arg(j);
            }
            opByte(8);
            openPath = 1;
            break;
        case 0x0C22: // hflex
            arg(0);
            cvtNum(0, 0, charBuf);
            arg(1);
            arg(2);
            arg(3);
            cvtNum(0, 0, charBuf);
            opByte(8);
            arg(4);
            cvtNum(0, 0, charBuf);
            arg(5);
            // In hflex the second curve returns to the starting height, so its y movement is the
            // negative of the first curve's only y movement, operand 2.
            cvtNum(-num(2), fp(2), charBuf);
            arg(6);
            cvtNum(0, 0, charBuf);
            opByte(8);
            openPath = 1;
            break;
        case 0x0C24: // hflex1
            arg(0);
            arg(1);
            arg(2);
            arg(3);
            arg(4);
            cvtNum(0, 0, charBuf);
            opByte(8);
            arg(5);
            cvtNum(0, 0, charBuf);
            arg(6);
            arg(7);
            arg(8);
            // hflex1 also ends at its starting height. The last y is therefore minus the sum of
            // the other three y movements, and it is written as a real if one of them was.
            cvtNum(-(num(1) + num(3) + num(7)), fp(1) || fp(3) || fp(7), charBuf);
            opByte(8);
            openPath = 1;
            break;
        case 0x0C25: { // flex1
            for (int j = 0; j < 6; ++j) {
                arg(j);
            }
            opByte(8);
            arg(6);
            arg(7);
            arg(8);
            arg(9);
            double dx = num(0) + num(2) + num(4) + num(6) + num(8);
            double dy = num(1) + num(3) + num(5) + num(7) + num(9);
            int dxFP = fp(0) || fp(2) || fp(4) || fp(6) || fp(8);
            int dyFP = fp(1) || fp(3) || fp(5) || fp(7) || fp(9);
            // flex1 leaves one coordinate of the last point implicit. The larger total movement
            // over the first five points decides the main direction; operand 10 is the last step
            // along it, and the other coordinate returns to its start. With totals 100 and 4 the
            // final vector is operand 10 and -4.
            if (fabs(dx) > fabs(dy)) {
                arg(10);
                cvtNum(-dy, dyFP, charBuf);
            } else {
                cvtNum(-dx, dxFP, charBuf);
                arg(10);
            }
            opByte(8);
            openPath = 1;
            break;
        }
        case 14: // endchar
            widthFirst(nOps == 1 || nOps == 5);
            closeFirst();
            // Four operands are the old accented-character form of endchar: offset x, offset y,
            // base code and accent code. Type 1 expresses it as seac (12 6), which also wants the
            // accent's side bearing in front, written as 0 to match hsbw.
            if (nOps == 4) {
                cvtNum(0, 0, charBuf);
                arg(0);
                arg(1);
                arg(2);
                arg(3);
                opByte(12);
                opByte(6);
            } else if (nOps == 0) {
                opByte(14);
            }
            break;
        case 10:   // callsubr
        case 29: { // callgsubr
            // The remaining operands belong to the subroutine or to whatever follows it, so only
            // the subroutine number is popped and the stack is not cleared afterwards.
            clear = false;
            if (nOps < 1) {
                break;
            }
            double k = ops[--nOps].num;
            Type1CIndex* idx = op == 10 ? subrIdx : &gsubrIdx;
            // A negative pos is how getSubrIndex marks a Private DICT without local subroutines.
            // The call is then dropped and conversion goes on with the next token.
            if (idx->pos < 0) {
                break;
            }
            // The bias is added in 64 bits, and the sum is checked against the INDEX count before
            // it is narrowed to an int for getIndexVal.
            long long sub =
                static_cast<long long>(k) + (op == 10 ? subrBias(idx->count) : gsubrBias);
            if (sub < 0 || sub >= idx->count || subrDepth >= kMaxSubrDepth) {
                break;
            }
            Type1CIndexVal val;
            int subOk = 1;
            getIndexVal(idx, static_cast<int>(sub), &val, &subOk);
            if (subOk) {
                // The depth goes up and down around the recursion, so it returns to its old value
                // even when the nested call stops early. A top-level call can therefore leave it
                // out of its reset.
                ++subrDepth;
                cvtGlyph(val.pos, val.len, charBuf, subrIdx, pDict, 0);
                --subrDepth;
            }
            break;
        }
        case 11: // return
            clear = false;
            break;
        case 15:
            widthFirst(nOps > 0);
            break;
        default:
            break;
        }
        if (clear) {
            nOps = 0;
        }
    }

    // Encryption waits until the outermost call is complete, because the running key must pass
    // through the lead bytes and all expanded subroutines as one sequence. The key is fed with the
    // cipher byte: the first lead byte 0x7F under key 4330 becomes 0x6F, and the next key is
    // 22948. The unsigned constant matters, as the product can exceed the int range.
    if (top) {
        unsigned short r = 4330;
        for (int i = start; i < charBuf->getLength(); ++i) {
            unsigned char c = static_cast<unsigned char>(charBuf->getChar(i)) ^ (r >> 8);
            charBuf->setChar(i, static_cast<char>(c));
            r = static_cast<unsigned short>((c + r) * 52845u + 22719u);
        }
    }
}

//------------------------------------------------------------------------
// eexec output
//------------------------------------------------------------------------

void FoFiType1C::eexecWrite(Type1CEexecBuf* eb, const char* s) {
    eexecWriteCharstring(eb, reinterpret_cast<unsigned char*>(const_cast<char*>(s)),
                         static_cast<int>(strlen(s)));
}

// Encrypts n bytes with the running key in eb and writes them raw or as hexadecimal. Key and line
// position live in eb, so the result does not depend on how the section is cut into calls.
// Everything inside one eexec section must come through here in file order, as one missing byte
// would spoil the decryption of what follows.
void FoFiType1C::eexecWriteCharstring(Type1CEexecBuf* eb, unsigned char* s, int n) {
    static const char hex[] = "0123456789ABCDEF";
    std::vector<char> out;
    // Enough for two digits a byte and the line breaks, so the vector does not grow inside the
    // loop.
    out.reserve(static_cast<size_t>(n) * 3);
    for (int i = 0; i < n; ++i) {
        unsigned char c = s[i] ^ (eb->r >> 8);
        eb->r = static_cast<unsigned short>((c + eb->r) * 52845u + 22719u);
        if (eb->ascii) {
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0x0f]);
            eb->line += 2;
            // The count grows in steps of two from 0, so it meets 64 exactly and each full line
            // holds 32 bytes.
            if (eb->line == 64) {
                out.push_back('\n');
                eb->line = 0;
            }
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    if (!out.empty()) {
        (*eb->outputFunc)(eb->outputStream, out.data(), static_cast<int>(out.size()));
    }
}

// Writes one CharStrings entry: name, byte count, RD, data, ND. The glyph goes into its own buffer
// first because the count, lead bytes included, precedes the data. The data is encrypted twice, by
// cvtGlyph with the charstring key and again with the eexec key. RD reads exactly that many bytes
// after a single blank, so no other character may be put between them.
void FoFiType1C::eexecCvtGlyph(Type1CEexecBuf* eb, const char* glyphName, int offset, int nBytes,
                               Type1CIndex* subrIdx, Type1CPrivateDict* pDict) {
    GString* charBuf = new GString();
    cvtGlyph(offset, nBytes, charBuf, subrIdx, pDict, 1);
    GString* head = GString::format("/{0:s} {1:d} RD ", glyphName, charBuf->getLength());
    eexecWrite(eb, head->getCString());
    delete head;
    eexecWriteCharstring(eb, reinterpret_cast<unsigned char*>(charBuf->getCString()),
                         charBuf->getLength());
    eexecWrite(eb, " ND\n");
    delete charBuf;
}

void FoFiType1C::writePSString(char* s, OutputFunc outputFunc, void* outputStream) {
    GString* buf = new GString("(");
    for (const unsigned char* p = reinterpret_cast<unsigned char*>(s); *p; ++p) {
        // Unescaped, a parenthesis could end the PostScript string early or leave it open, and a
        // backslash would swallow the next character.
        if (*p == '\\' || *p == '(' || *p == ')') {
            buf->append('\\');
            buf->append(static_cast<char>(*p));
        } else if (*p >= 0x20 && *p <= 0x7f) {
            buf->append(static_cast<char>(*p));
        } else {
            // Three octal digits in every case, so that a digit following in the text is not taken
            // into the escape: 0xE9 is written as \351. Reading through an unsigned pointer keeps
            // such bytes from becoming negative.
            buf->appendf("\\{0:03o}", *p);
        }
        // A backslash before a line break is ignored inside a PostScript string, so long text is
        // split into lines without changing its value. The test comes after a whole character has
        // been added, so an escape sequence is never cut in two.
        if (buf->getLength() >= 64) {
            buf->append("\\\n");
            (*outputFunc)(outputStream, buf->getCString(), buf->getLength());
            buf->clear();
        }
    }
    buf->append(')');
    (*outputFunc)(outputStream, buf->getCString(), buf->getLength());
    delete buf;
}

// The caller owns the returned text. The same entries serve the encrypted Private dictionary of a
// Type 1 font and the plain one in a CIDFont's FDArray.
GString* FoFiType1C::privateDictText(Type1CPrivateDict* pDict) {
    GString* t = new GString();
    // The key already contains the opening bracket. An empty array writes nothing, so the entry is
    // missing rather than present with no elements.
    auto intArray = [&](const char* key, const int* v, int n) {
        if (n > 0) {
            t->append(key);
            for (int i = 0; i < n; ++i) {
                t->appendf("{0:s}{1:d}", i > 0 ? " " : "", v[i]);
            }
            t->append("] def\n");
        }
    };
    auto realArray = [&](const char* key, const double* v, int n) {
        if (n > 0) {
            t->append(key);
            for (int i = 0; i < n; ++i) {
                t->appendf("{0:s}{1:.4g}", i > 0 ? " " : "", v[i]);
            }
            t->append("] def\n");
        }
    };
    intArray("/BlueValues [", pDict->blueValues, pDict->nBlueValues);
    intArray("/OtherBlues [", pDict->otherBlues, pDict->nOtherBlues);
    intArray("/FamilyBlues [", pDict->familyBlues, pDict->nFamilyBlues);
    intArray("/FamilyOtherBlues [", pDict->familyOtherBlues, pDict->nFamilyOtherBlues);
    // From here on a scalar is written only if it differs from the value a PostScript interpreter
    // assumes for a missing entry, or if the font set it explicitly.
    if (pDict->blueScale != 0.039625) {
        t->appendf("/BlueScale {0:.4g} def\n", pDict->blueScale);
    }
    if (pDict->blueShift != 7) {
        t->appendf("/BlueShift {0:d} def\n", pDict->blueShift);
    }
    if (pDict->blueFuzz != 1) {
        t->appendf("/BlueFuzz {0:d} def\n", pDict->blueFuzz);
    }
    if (pDict->hasStdHW) {
        t->appendf("/StdHW [{0:.4g}] def\n", pDict->stdHW);
    }
    if (pDict->hasStdVW) {
        t->appendf("/StdVW [{0:.4g}] def\n", pDict->stdVW);
    }
    realArray("/StemSnapH [", pDict->stemSnapH, pDict->nStemSnapH);
    realArray("/StemSnapV [", pDict->stemSnapV, pDict->nStemSnapV);
    if (pDict->hasForceBold) {
        t->appendf("/ForceBold {0:s} def\n", pDict->forceBold ? "true" : "false");
    }
    if (pDict->forceBoldThreshold != 0) {
        t->appendf("/ForceBoldThreshold {0:.4g} def\n", pDict->forceBoldThreshold);
    }
    if (pDict->languageGroup != 0) {
        t->appendf("/LanguageGroup {0:d} def\n", pDict->languageGroup);
    }
    if (pDict->expansionFactor != 0.06) {
        t->appendf("/ExpansionFactor {0:.4g} def\n", pDict->expansionFactor);
    }
    return t;
}

void FoFiType1C::getSubrIndex(Type1CPrivateDict* pDict, Type1CIndex* subrIdx) {
    int ok = 1;
    if (pDict->subrsOffset != 0) {
        getIndex(pDict->subrsOffset, subrIdx, &ok);
    }
    // Whatever a failed getIndex left behind is overwritten, so cvtGlyph sees the same state for
    // an unreadable INDEX as for none: local calls are skipped and the glyph is still converted.
    if (pDict->subrsOffset == 0 || !ok) {
        subrIdx->pos = -1;
        subrIdx->count = 0;
    }
}

int FoFiType1C::fdOfGlyph(int gid) {
    // Glyphs without a usable FDSelect entry fall back to FD 0. Callers index privateDicts and
    // their subroutine tables with the result unchecked, so it has to stay below nFDs.
    if (!fdSelect || gid < 0 || gid >= nGlyphs || fdSelect[gid] >= nFDs) {
        return 0;
    }
    return fdSelect[gid];
}

int* FoFiType1C::buildCIDMap(int* codeMap, int nCodes, int* nCIDs) {
    int* cidMap;
    if (codeMap) {
        *nCIDs = nCodes;
        // At least one element is requested, so an empty map is still an ordinary block that the
        // caller can gfree.
        cidMap = static_cast<int*>(gmallocn(nCodes > 0 ? nCodes : 1, sizeof(int)));
        for (int i = 0; i < nCodes; ++i) {
            // Glyph indexes from the caller's map are checked here once. The converters can then
            // treat each non-negative entry as a valid glyph.
            cidMap[i] = codeMap[i] >= 0 && codeMap[i] < nGlyphs ? codeMap[i] : -1;
        }
    } else if (topDict.firstOp == kOpROS) {
        // The charset can be shorter than the glyph count, and glyphs past its end have no known
        // CID.
        int nKnown = nGlyphs < charsetLength ? nGlyphs : charsetLength;
        int n = 0;
        for (int i = 0; i < nKnown; ++i) {
            if (charset[i] > n) {
                n = charset[i];
            }
        }
        *nCIDs = n + 1;
        // The map runs up to the highest CID in use and the gaps stay -1. A charset of 0, 5, 9
        // gives ten entries with 5 -> 1 and 9 -> 2. If two glyphs claim the same CID, the later
        // one wins.
        cidMap = static_cast<int*>(gmallocn(n + 1, sizeof(int)));
        for (int i = 0; i <= n; ++i) {
            cidMap[i] = -1;
        }
        for (int i = 0; i < nKnown; ++i) {
            cidMap[charset[i]] = i;
        }
    } else {
        *nCIDs = nGlyphs;
        cidMap = static_cast<int*>(gmallocn(nGlyphs > 0 ? nGlyphs : 1, sizeof(int)));
        for (int i = 0; i < nGlyphs; ++i) {
            cidMap[i] = i;
        }
    }
    return cidMap;
}

//------------------------------------------------------------------------
// Converters
//------------------------------------------------------------------------

namespace {

// fmtEnd is the rest of the line after the matrix, appended as plain text, because some
// dictionaries want the entry readonly and others do not.
void putMatrix(OutputFunc f, void* s, const char* fmtEnd, const double* m) {
    GString* t = GString::format("/FontMatrix [{0:.8g} {1:.8g} {2:.8g} {3:.8g} {4:.8g} {5:.8g}]",
                                 m[0], m[1], m[2], m[3], m[4], m[5]);
    t->append(fmtEnd);
    putGS(f, s, t);
}

// The usual end of a Type 1 font: 512 zeros in plain text, room for an interpreter that reads
// ahead while decrypting. cleartomark then removes those that were read as numbers, back to the
// mark pushed by the last line of privateTail.
void putZeroLines(OutputFunc f, void* s) {
    for (int i = 0; i < 8; ++i) {
        put(f, s, "0000000000000000000000000000000000000000000000000000000000000000\n");
    }
    put(f, s, "cleartomark\n");
}

// The encrypted part starts with the font dictionary on the stack, left there by currentdict end.
// After the first line the stack holds font, font, /Private and the new dictionary, which is why
// the CharStrings line written later reaches the font with 2 index. RD and ND are the names that
// eexecCvtGlyph uses.
const char* const privateHead[] = {
    "dup /Private 32 dict dup begin\n",
    "/RD {string currentfile exch readstring pop} executeonly def\n",
    "/ND {noaccess def} executeonly def\n",
    "/NP {noaccess put} executeonly def\n",
    "/MinFeature {16 16} def\n",
    "/password 5839 def\n",
};
// Closes what privateHead and the CharStrings line opened, in reverse order. The two end lines
// leave both dictionaries, the first put stores CharStrings in the font and the second stores
// Private. The font is then defined under its own FontName, and closefile ends the decryption.
const char* const privateTail[] = {
    "end\n",
    "end\n",
    "readonly put\n",
    "noaccess put\n",
    "dup /FontName get exch definefont pop\n",
    "mark currentfile closefile\n",
};

} // namespace

// Writes a Type 1 font in three parts: a plain header with names, metrics and encoding, the eexec
// section with Private and the glyphs, and the zero trailer. Glyphs are named by taking charset
// entries as SIDs, and all of them use privateDicts[0] and its subroutines.
void FoFiType1C::convertToType1(char* psName, const char** newEncoding, int ascii,
                                OutputFunc outputFunc, void* outputStream) {
    char buf[256];
    const char* fontName = psName ? psName : (name ? name->getCString() : "");

    put(outputFunc, outputStream, "%!FontType1-1.0: ");
    put(outputFunc, outputStream, fontName);
    if (topDict.versionSID != 0) {
        int ok = 1;
        getString(topDict.versionSID, buf, &ok);
        put(outputFunc, outputStream, " ");
        put(outputFunc, outputStream, buf);
    }
    put(outputFunc, outputStream, "\n");

    put(outputFunc, outputStream, "12 dict begin\n");
    put(outputFunc, outputStream, "/FontInfo 10 dict dup begin\n");
    struct {
        int sid;
        const char* key;
    } infos[] = {{topDict.versionSID, "/version "},       {topDict.noticeSID, "/Notice "},
                 {topDict.legalNoticeSID, "/Copyright "}, {topDict.fullNameSID, "/FullName "},
                 {topDict.familyNameSID, "/FamilyName "}, {topDict.weightSID, "/Weight "}};
    for (const auto& info : infos) {
        // SID 0 stands for an entry the Top DICT did not have, so it is left out. One buffer
        // serves all strings in turn and must be written before the next is fetched.
        if (info.sid != 0) {
            int ok = 1;
            getString(info.sid, buf, &ok);
            put(outputFunc, outputStream, info.key);
            writePSString(buf, outputFunc, outputStream);
            put(outputFunc, outputStream, " readonly def\n");
        }
    }
    put(outputFunc, outputStream,
        topDict.isFixedPitch ? "/isFixedPitch true def\n" : "/isFixedPitch false def\n");
    putGS(outputFunc, outputStream,
          GString::format("/ItalicAngle {0:.4g} def\n", topDict.italicAngle));
    putGS(outputFunc, outputStream,
          GString::format("/UnderlinePosition {0:.4g} def\n", topDict.underlinePosition));
    putGS(outputFunc, outputStream,
          GString::format("/UnderlineThickness {0:.4g} def\n", topDict.underlineThickness));
    put(outputFunc, outputStream, "end readonly def\n");

    put(outputFunc, outputStream, "/FontName /");
    put(outputFunc, outputStream, fontName);
    put(outputFunc, outputStream, " def\n");
    putGS(outputFunc, outputStream, GString::format("/PaintType {0:d} def\n", topDict.paintType));
    put(outputFunc, outputStream, "/FontType 1 def\n");
    putMatrix(outputFunc, outputStream, " readonly def\n", topDict.fontMatrix);
    putGS(outputFunc, outputStream,
          GString::format("/FontBBox [{0:.4g} {1:.4g} {2:.4g} {3:.4g}] readonly def\n",
                          topDict.fontBBox[0], topDict.fontBBox[1], topDict.fontBBox[2],
                          topDict.fontBBox[3]));
    putGS(outputFunc, outputStream,
          GString::format("/StrokeWidth {0:.4g} def\n", topDict.strokeWidth));
    if (topDict.uniqueID != 0) {
        putGS(outputFunc, outputStream, GString::format("/UniqueID {0:d} def\n", topDict.uniqueID));
    }

    put(outputFunc, outputStream, "/Encoding ");
    // CID-keyed and synthetic fonts have no encoding of their own: StandardEncoding then.
    if (!newEncoding && (!encoding || encoding == fofiType1StandardEncoding)) {
        put(outputFunc, outputStream, "StandardEncoding def\n");
    } else {
        put(outputFunc, outputStream, "256 array\n");
        // Every code gets .notdef first, so only codes that have a name need a line of their own
        // below.
        put(outputFunc, outputStream, "0 1 255 {1 index exch /.notdef put} for\n");
        for (int i = 0; i < 256; ++i) {
            const char* glyph = newEncoding ? newEncoding[i] : encoding[i];
            if (glyph) {
                putGS(outputFunc, outputStream,
                      GString::format("dup {0:d} /{1:s} put\n", i, glyph));
            }
        }
        put(outputFunc, outputStream, "readonly def\n");
    }
    put(outputFunc, outputStream, "currentdict end\n");
    put(outputFunc, outputStream, "currentfile eexec\n");

    // 55665 is the starting key of the eexec section, unlike the 4330 used for charstrings.
    // Encryption starts with the four lead bytes, so they must be the first thing written through
    // eb.
    Type1CEexecBuf eb = {outputFunc, outputStream, ascii, 55665, 0};
    eexecWriteCharstring(&eb, reinterpret_cast<unsigned char*>(const_cast<char*>(kLeadBytes)), 4);
    for (const char* line : privateHead) {
        eexecWrite(&eb, line);
    }
    GString* priv = privateDictText(&privateDicts[0]);
    eexecWrite(&eb, priv->getCString());
    delete priv;
    GString* cs = GString::format("2 index /CharStrings {0:d} dict dup begin\n", nGlyphs);
    eexecWrite(&eb, cs->getCString());
    delete cs;
    Type1CIndex subrIdx;
    getSubrIndex(&privateDicts[0], &subrIdx);
    for (int i = 0; i < nGlyphs; ++i) {
        Type1CIndexVal val;
        int ok = 1;
        getIndexVal(&charStringsIdx, i, &val, &ok);
        // A glyph that cannot be located, has no charset entry or has no readable name is left
        // out. The dictionary size announced above is a capacity, so fewer entries are acceptable.
        if (!ok || i >= charsetLength) {
            continue;
        }
        getString(charset[i], buf, &ok);
        if (ok) {
            eexecCvtGlyph(&eb, buf, val.pos, val.len, &subrIdx, &privateDicts[0]);
        }
    }
    for (const char* line : privateTail) {
        eexecWrite(&eb, line);
    }
    // Finishes a partly filled line of hexadecimal digits. Binary output gets no extra byte here.
    if (ascii && eb.line > 0) {
        put(outputFunc, outputStream, "\n");
    }
    putZeroLines(outputFunc, outputStream);
}

// Writes a CIDFont whose data section is a map of FD numbers and offsets followed by all the
// charstrings. The glyphs are converted first into one buffer, because the header must state the
// offset width and the total size before the data begins.
void FoFiType1C::convertToCIDType0(char* psName, int* codeMap, int nCodes, OutputFunc outputFunc,
                                   void* outputStream) {
    const char* fontName = psName ? psName : (name ? name->getCString() : "");
    int nCIDs = 0;
    int* cidMap = buildCIDMap(codeMap, nCodes, &nCIDs);

    // Each FD has its own local subroutines. They are looked up once here, then chosen per glyph
    // together with the matching Private DICT.
    std::vector<Type1CIndex> subrIdxs(nFDs);
    for (int i = 0; i < nFDs; ++i) {
        getSubrIndex(&privateDicts[i], &subrIdxs[i]);
    }
    GString* charStrings = new GString();
    // One entry more than there are CIDs: the data of CID i lies between starts[i] and starts[i +
    // 1]. A CID without a glyph adds nothing, so its two offsets are equal, which marks it as
    // absent.
    std::vector<int> starts(static_cast<size_t>(nCIDs) + 1);
    for (int i = 0; i < nCIDs; ++i) {
        starts[i] = charStrings->getLength();
        int gid = cidMap[i];
        if (gid >= 0) {
            Type1CIndexVal val;
            int ok = 1;
            getIndexVal(&charStringsIdx, gid, &val, &ok);
            if (ok) {
                int fd = fdOfGlyph(gid);
                cvtGlyph(val.pos, val.len, charStrings, &subrIdxs[fd], &privateDicts[fd], 1);
            }
        }
    }
    starts[nCIDs] = charStrings->getLength();

    // The offset width depends on the map size, which itself depends on the width. Counting five
    // bytes an entry, the maximum, breaks the circle and can only overestimate. For 100 CIDs and
    // 5000 bytes of charstrings the total is 5505, so offsets take 2 bytes and the map is 101 * 3
    // = 303 bytes.
    long long total = static_cast<long long>(nCIDs + 1) * 5 + charStrings->getLength();
    int gdBytes = total < 0x100 ? 1 : total < 0x10000 ? 2 : total < 0x1000000 ? 3 : 4;
    int mapSize = (nCIDs + 1) * (1 + gdBytes);

    put(outputFunc, outputStream, "/CIDInit /ProcSet findresource begin\n");
    put(outputFunc, outputStream, "20 dict begin\n");
    put(outputFunc, outputStream, "/CIDFontName /");
    put(outputFunc, outputStream, fontName);
    put(outputFunc, outputStream, " def\n");
    put(outputFunc, outputStream, "/CIDFontType 0 def\n");
    put(outputFunc, outputStream, "/CIDSystemInfo 3 dict dup begin\n");
    if (topDict.registrySID > 0 && topDict.orderingSID > 0) {
        char buf[256];
        int ok = 1;
        getString(topDict.registrySID, buf, &ok);
        put(outputFunc, outputStream, "  /Registry ");
        fofi::putPSString(outputFunc, outputStream, buf);
        put(outputFunc, outputStream, " def\n");
        ok = 1;
        getString(topDict.orderingSID, buf, &ok);
        put(outputFunc, outputStream, "  /Ordering ");
        fofi::putPSString(outputFunc, outputStream, buf);
        put(outputFunc, outputStream, " def\n");
    } else {
        put(outputFunc, outputStream, "  /Registry (Adobe) def\n");
        put(outputFunc, outputStream, "  /Ordering (Identity) def\n");
    }
    putGS(outputFunc, outputStream,
          GString::format("  /Supplement {0:d} def\n", topDict.supplement));
    put(outputFunc, outputStream, "end def\n");

    // The interpreter combines this matrix with that of the FD, so the scaling to text space must
    // appear just once. If the FDs bring their own matrix this one is the identity; if neither
    // level has one, 0.001 is applied here and the FDs below get the identity.
    if (topDict.hasFontMatrix) {
        putMatrix(outputFunc, outputStream, " def\n", topDict.fontMatrix);
    } else if (privateDicts[0].hasFontMatrix) {
        put(outputFunc, outputStream, "/FontMatrix [1 0 0 1 0 0] def\n");
    } else {
        put(outputFunc, outputStream, "/FontMatrix [0.001 0 0 0.001 0 0] def\n");
    }
    putGS(outputFunc, outputStream,
          GString::format("/FontBBox [{0:.4g} {1:.4g} {2:.4g} {3:.4g}] def\n", topDict.fontBBox[0],
                          topDict.fontBBox[1], topDict.fontBBox[2], topDict.fontBBox[3]));
    put(outputFunc, outputStream, "/FontInfo 1 dict dup begin\n");
    put(outputFunc, outputStream, "  /FSType 8 def\n");
    put(outputFunc, outputStream, "end def\n");
    putGS(outputFunc, outputStream, GString::format("/CIDCount {0:d} def\n", nCIDs));
    put(outputFunc, outputStream, "/FDBytes 1 def\n");
    putGS(outputFunc, outputStream, GString::format("/GDBytes {0:d} def\n", gdBytes));
    put(outputFunc, outputStream, "/CIDMapOffset 0 def\n");
    if (topDict.paintType != 0) {
        putGS(outputFunc, outputStream,
              GString::format("/PaintType {0:d} def\n", topDict.paintType));
        putGS(outputFunc, outputStream,
              GString::format("/StrokeWidth {0:.4g} def\n", topDict.strokeWidth));
    }

    putGS(outputFunc, outputStream, GString::format("/FDArray {0:d} array\n", nFDs));
    // Each pass stores one dictionary at index i of the array kept on the stack. The Private text
    // here is plain, since a CIDFont has no eexec section.
    for (int i = 0; i < nFDs; ++i) {
        putGS(outputFunc, outputStream, GString::format("dup {0:d} 10 dict begin\n", i));
        put(outputFunc, outputStream, "/FontType 1 def\n");
        if (privateDicts[i].hasFontMatrix) {
            putMatrix(outputFunc, outputStream, " def\n", privateDicts[i].fontMatrix);
        } else {
            put(outputFunc, outputStream, "/FontMatrix [1 0 0 1 0 0] def\n");
        }
        putGS(outputFunc, outputStream,
              GString::format("/PaintType {0:d} def\n", topDict.paintType));
        put(outputFunc, outputStream, "/Private 32 dict begin\n");
        putGS(outputFunc, outputStream, privateDictText(&privateDicts[i]));
        put(outputFunc, outputStream, "currentdict end def\n");
        put(outputFunc, outputStream, "currentdict end put\n");
    }
    put(outputFunc, outputStream, "def\n");

    // StartData wants the number of data bytes, not the number of hexadecimal digits, which is
    // twice that.
    putGS(outputFunc, outputStream,
          GString::format("(Hex) {0:d} StartData\n", mapSize + charStrings->getLength()));
    GString* line = new GString();
    // An entry is one FD byte and the offset, high byte first. Offsets count from the start of the
    // data, so the map size is added: with a 303-byte map the first glyph of FD 0 has the entry
    // 00012f. The last entry belongs to no CID and only marks where the final glyph ends.
    for (int i = 0; i <= nCIDs; ++i) {
        int fd = i < nCIDs && cidMap[i] >= 0 ? fdOfGlyph(cidMap[i]) : 0;
        line->appendf("{0:02x}", fd);
        unsigned int off = static_cast<unsigned int>(mapSize + starts[i]);
        for (int b = gdBytes - 1; b >= 0; --b) {
            line->appendf("{0:02x}", (off >> (8 * b)) & 0xff);
        }
        if (i % 6 == 5 || i == nCIDs) {
            line->append("\n");
            put(outputFunc, outputStream, line->getCString());
            line->clear();
        }
    }
    int n = charStrings->getLength();
    for (int i = 0; i < n; i += 32) {
        line->clear();
        for (int j = 0; j < 32 && i + j < n; ++j) {
            line->appendf("{0:02x}", static_cast<unsigned char>(charStrings->getChar(i + j)));
        }
        // The closing > tells the interpreter that the hexadecimal data is finished.
        line->append(i + 32 < n ? "\n" : ">\n");
        put(outputFunc, outputStream, line->getCString());
    }
    delete line;
    delete charStrings;
    gfree(cidMap);
}

// Splits the CIDs into blocks of 256 and writes each block as a Type 1 font, then a Type 0 font on
// top that picks the block by the high byte and the glyph by the low byte. CID 0x1234 becomes
// glyph c34 of the descendant whose name ends in _12.
void FoFiType1C::convertToType0(char* psName, int* codeMap, int nCodes, OutputFunc outputFunc,
                                void* outputStream) {
    const char* fontName = psName ? psName : (name ? name->getCString() : "");
    int nCIDs = 0;
    int* cidMap = buildCIDMap(codeMap, nCodes, &nCIDs);
    char glyphName[16];

    for (int i = 0; i < nCIDs; i += 256) {
        int fd = 0;
        // A Type 1 font has a single Private dictionary, so the first mapped glyph chooses the FD
        // for the whole block. CID 0 is passed over because .notdef may belong to a different FD
        // than the glyphs after it.
        for (int j = i == 0 ? 1 : 0; j < 256 && i + j < nCIDs; ++j) {
            if (cidMap[i + j] >= 0) {
                fd = fdOfGlyph(cidMap[i + j]);
                break;
            }
        }
        Type1CPrivateDict* pDict = &privateDicts[fd];

        put(outputFunc, outputStream, "16 dict begin\n");
        put(outputFunc, outputStream, "/FontName /");
        put(outputFunc, outputStream, fontName);
        // The suffix is the block number in hexadecimal. The FDepVector at the end builds the same
        // name for findfont, so the two formats must stay alike.
        putGS(outputFunc, outputStream, GString::format("_{0:02x} def\n", i >> 8));
        put(outputFunc, outputStream, "/FontType 1 def\n");
        // The Type 0 font's matrix is applied on top of this one. An FD matrix is used here; a
        // matrix found only in the Top DICT is left to the Type 0 font, with the identity here;
        // without either, the descendant scales by 0.001 and the Type 0 font uses the identity.
        if (pDict->hasFontMatrix) {
            putMatrix(outputFunc, outputStream, " def\n", pDict->fontMatrix);
        } else if (topDict.hasFontMatrix) {
            put(outputFunc, outputStream, "/FontMatrix [1 0 0 1 0 0] def\n");
        } else {
            put(outputFunc, outputStream, "/FontMatrix [0.001 0 0 0.001 0 0] def\n");
        }
        putGS(outputFunc, outputStream,
              GString::format("/FontBBox [{0:.4g} {1:.4g} {2:.4g} {3:.4g}] def\n",
                              topDict.fontBBox[0], topDict.fontBBox[1], topDict.fontBBox[2],
                              topDict.fontBBox[3]));
        putGS(outputFunc, outputStream,
              GString::format("/PaintType {0:d} def\n", topDict.paintType));
        if (topDict.paintType != 0) {
            putGS(outputFunc, outputStream,
                  GString::format("/StrokeWidth {0:.4g} def\n", topDict.strokeWidth));
        }
        put(outputFunc, outputStream, "/Encoding 256 array\n");
        int j;
        for (j = 0; j < 256 && i + j < nCIDs; ++j) {
            putGS(outputFunc, outputStream, GString::format("dup {0:d} /c{1:02x} put\n", j, j));
        }
        // The last block may end early, and its remaining codes get .notdef. With 300 CIDs the
        // second block stops at j = 44, so codes 44 to 255 are filled. The doubled braces come out
        // as single ones.
        if (j < 256) {
            putGS(outputFunc, outputStream,
                  GString::format("{0:d} 1 255 {{ 1 index exch /.notdef put }} for\n", j));
        }
        put(outputFunc, outputStream, "readonly def\n");
        put(outputFunc, outputStream, "currentdict end\n");
        put(outputFunc, outputStream, "currentfile eexec\n");

        // A new key and line count for each descendant, as each one has its own eexec section. The
        // output is always hexadecimal here.
        Type1CEexecBuf eb = {outputFunc, outputStream, 1, 55665, 0};
        eexecWriteCharstring(&eb, reinterpret_cast<unsigned char*>(const_cast<char*>(kLeadBytes)),
                             4);
        for (const char* l : privateHead) {
            eexecWrite(&eb, l);
        }
        GString* priv = privateDictText(pDict);
        eexecWrite(&eb, priv->getCString());
        delete priv;
        eexecWrite(&eb, "2 index /CharStrings 256 dict dup begin\n");
        Type1CIndex subrIdx;
        getSubrIndex(pDict, &subrIdx);
        // Type 1 fonts need a .notdef, so each descendant gets its own copy of glyph 0. Codes
        // whose CID has no glyph also end up showing it, because their names are missing from
        // CharStrings.
        Type1CIndexVal val;
        int ok = 1;
        getIndexVal(&charStringsIdx, 0, &val, &ok);
        if (ok) {
            eexecCvtGlyph(&eb, ".notdef", val.pos, val.len, &subrIdx, pDict);
        }
        for (j = 0; j < 256 && i + j < nCIDs; ++j) {
            if (cidMap[i + j] >= 0) {
                ok = 1;
                getIndexVal(&charStringsIdx, cidMap[i + j], &val, &ok);
                if (ok) {
                    // Must give the same name as the Encoding array written above, or the code
                    // would find no glyph.
                    snprintf(glyphName, sizeof(glyphName), "c%02x", j);
                    eexecCvtGlyph(&eb, glyphName, val.pos, val.len, &subrIdx, pDict);
                }
            }
        }
        for (const char* l : privateTail) {
            eexecWrite(&eb, l);
        }
        if (eb.line > 0) {
            put(outputFunc, outputStream, "\n");
        }
        putZeroLines(outputFunc, outputStream);
    }

    // The Type 0 font comes after its descendants because the findfont calls in FDepVector run as
    // soon as they are read, and need those fonts to be defined already.
    put(outputFunc, outputStream, "16 dict begin\n");
    put(outputFunc, outputStream, "/FontName /");
    put(outputFunc, outputStream, fontName);
    put(outputFunc, outputStream, " def\n");
    put(outputFunc, outputStream, "/FontType 0 def\n");
    if (topDict.hasFontMatrix) {
        putMatrix(outputFunc, outputStream, " def\n", topDict.fontMatrix);
    } else {
        put(outputFunc, outputStream, "/FontMatrix [1 0 0 1 0 0] def\n");
    }
    // Mapping type 2 reads two bytes per character: the first selects an Encoding entry and the
    // second is the code in the selected font. Encoding is written as 0, 1, 2 and so on, so the
    // first byte is directly the position in FDepVector.
    put(outputFunc, outputStream, "/FMapType 2 def\n");
    put(outputFunc, outputStream, "/Encoding [\n");
    for (int i = 0; i < nCIDs; i += 256) {
        putGS(outputFunc, outputStream, GString::format("{0:d}\n", i >> 8));
    }
    put(outputFunc, outputStream, "] def\n");
    put(outputFunc, outputStream, "/FDepVector [\n");
    for (int i = 0; i < nCIDs; i += 256) {
        put(outputFunc, outputStream, "/");
        put(outputFunc, outputStream, fontName);
        putGS(outputFunc, outputStream, GString::format("_{0:02x} findfont\n", i >> 8));
    }
    put(outputFunc, outputStream, "] def\n");
    // FontName has no slash here on purpose of lookup: it is executed, fetching the name from the
    // dictionary still open, before currentdict end takes that dictionary off the stack for
    // definefont.
    put(outputFunc, outputStream, "FontName currentdict end definefont pop\n");
    gfree(cidMap);
}
