// JPXStream: construction, the byte readers, the JP2/JPX box layer and the header scan of
// getImageParams. The codestream, packets and transforms are in the JPXStream_*.cpp files.
#include "filters/JPXStream.h"

#include "filters/JArithmeticDecoder.h"
#include "pdf/Error.h"
#include "pdf/gmem.h"

#include <new>

namespace {

// Packs four characters into the big-endian value that readULong yields for a box's type field, so
// the two can be compared directly. For 'j','p','2','h' the result is 0x6A703268. The casts
// through unsigned char stop a char with its top bit set from being sign-extended over the higher
// bytes.
constexpr unsigned int boxType(char a, char b, char c, char d) {
    return ((unsigned int)(unsigned char)a << 24) | ((unsigned int)(unsigned char)b << 16) |
           ((unsigned int)(unsigned char)c << 8) | (unsigned int)(unsigned char)d;
}

const unsigned int jpxBoxJP2Header = boxType('j', 'p', '2', 'h');
const unsigned int jpxBoxImageHeader = boxType('i', 'h', 'd', 'r');
const unsigned int jpxBoxBitsPerComponent = boxType('b', 'p', 'c', 'c');
const unsigned int jpxBoxColorSpec = boxType('c', 'o', 'l', 'r');
const unsigned int jpxBoxPalette = boxType('p', 'c', 'l', 'r');
const unsigned int jpxBoxCompMapping = boxType('c', 'm', 'a', 'p');
const unsigned int jpxBoxChannelDefn = boxType('c', 'd', 'e', 'f');
const unsigned int jpxBoxContigCodestream = boxType('j', 'p', '2', 'c');

// The gate for enumerated colour spaces in readColorSpecBox. A value outside the list fails that
// box and with it the whole decode, whereas getImageParams does not consult the list and simply
// leaves an unmapped value undecided.
bool acceptedEnumCS(unsigned int cs) {
    switch (cs) {
    case 0:
    case 1:
    case 3:
    case 4:
    case 9:
    case 11:
    case 12:
    case 13:
    case 14:
    case 16:
    case 17:
    case 18:
    case 20:
    case 21:
    case 22:
    case 23:
    case 24:
        return true;
    default:
        return false;
    }
}

} // namespace

JPXCodeBlock::JPXCodeBlock() = default;
JPXCodeBlock::~JPXCodeBlock() = default;
// noexcept matters to containers: std::vector moves elements with a non-throwing move constructor
// when it grows, and keeps its strong exception guarantee in doing so.
JPXCodeBlock::JPXCodeBlock(JPXCodeBlock&&) noexcept = default;

// A copy carries over just the two precinct dimensions. Other members take their default
// initialisation, so a copied level is a template for coding parameters and not a duplicate of
// decoded data.
JPXResLevel::JPXResLevel(const JPXResLevel& other)
    : precinctWidth(other.precinctWidth), precinctHeight(other.precinctHeight) {}

// Assignment builds a fresh level through the copy constructor, so it too keeps only the precinct
// dimensions and drops what the target held. Assigning the temporary relies on the class having a
// move assignment operator; with this overload alone the statement would call itself again.
JPXResLevel& JPXResLevel::operator=(const JPXResLevel& other) {
    if (this != &other) {
        *this = JPXResLevel(other);
    }
    return *this;
}

JPXStream::JPXStream(Stream* strA) : FilterStream(strA) {
    peekStream = new BufStream(input, 2);
}

// close() has to run before the delete because it still calls into peekStream. Within a destructor
// the call resolves to this class's close(), even if a derived class overrides it.
JPXStream::~JPXStream() {
    close();
    delete peekStream;
}

// The boxes that describe the components, dropped by both reset and close.
void JPXStream::clearComponentBoxes() {
    componentDepths.clear();
    // clear() on its own keeps the vector's capacity; shrink_to_fit asks the library to give the
    // memory back as well.
    componentDepths.shrink_to_fit();
    haveComponentDepths = false;
    palette = JPXPaletteBox();
    havePalette = false;
    componentMap = JPXComponentMap();
    haveComponentMap = false;
    channelDefinitions = JPXChannelMap();
    haveChannelDefinitions = false;
}

// Puts header data, grid, resource counters, bit reader and output cursor back to their starting
// values. A new member that carries state from one decode to the next belongs here too, since
// reset() relies on this call alone for a fresh start.
void JPXStream::clearDecodeState() {
    headerComponentCount = 0;
    clearComponentBoxes();
    imageWidth = imageHeight = 0;
    haveImageHeader = false;
    colourSpec = JPXColourBox();
    haveColourSpec = false;
    grid = JPXGrid();
    haveSIZ = haveCOD = haveQCD = false;
    dataLength = 0;
    consumed = 0;
    samplesAllocated = 0;
    codeBlocksAllocated = 0;
    passWork = 0;
    bitBuf = 0;
    bitBufLen = 0;
    bitBufSkip = false;
    byteCount = 0;
    outX = outY = outComp = 0;
    outBits = 0;
    outBitCount = 0;
}

// Runs the whole decode up front: clear the state, measure the input, rewind, then let readBoxes
// parse the boxes and the codestream. What remains afterwards is a grid of tiles and an output
// cursor. Failure is not returned to the caller; it shows as a stream that has no rows to deliver.
void JPXStream::reset() {
    // Nothing of an earlier decode may leak into this one.
    clearDecodeState();
    input->reset();
    char block[4096];
    // Finds the total input length by reading it to the end, adding up what each block returns; a
    // final block of 10 bytes after one of 4096 gives 4106. This uses the input up, so peekStream
    // must be reset afterwards and before the first box is read.
    for (int n; (n = input->getBlock(block, (int)sizeof(block))) > 0;) {
        dataLength += (unsigned int)n;
    }
    peekStream->reset();
    bool ok;
    // Sizes and counts in the data drive the allocations below this call. Running out of memory is
    // therefore turned into an ordinary failed decode, so that the cleanup and cursor setup after
    // the handlers still run.
    try {
        ok = readBoxes();
    } catch (std::bad_alloc&) {
        error(catSyntaxError, getPos(), "Out of memory in JPX stream");
        ok = false;
    } catch (GMemException&) {
        error(catSyntaxError, getPos(), "Out of memory in JPX stream");
        ok = false;
    }
    if (!ok) {
        // Free what the failed decode built; the stream stays empty.
        grid.tiles.clear();
        grid.tiles.shrink_to_fit();
    }
    // The cursor works in grid coordinates, so output begins at the origin and not at zero.
    // Starting at extentY means that no rows are left, which is how a failed decode reads as
    // empty.
    outY = ok ? grid.originY : grid.extentY;
    outX = grid.originX;
    outComp = 0;
    outBits = 0;
    outBitCount = 0;
}

// Releases the tiles and the component boxes but keeps the grid's dimensions, which the
// end-of-output position set here depends on. Decoding again takes a full reset().
void JPXStream::close() {
    clearComponentBoxes();
    grid.tiles.clear();
    grid.tiles.shrink_to_fit();
    // With the tiles gone there is nothing left to deliver.
    outY = grid.extentY;
    outBitCount = 0;
    peekStream->close();
}

bool JPXStream::isBinary(bool) {
    // The argument is ignored: the compressed data is binary whatever the caller passes, so true
    // goes down the chain.
    return input->isBinary(true);
}

//------------------------------------------------------------------------
// byte readers
//------------------------------------------------------------------------

bool JPXStream::readUByte(unsigned int* x) {
    int c = nextByte();
    if (c == EOF) {
        return false;
    }
    *x = (unsigned int)c;
    return true;
}

// Reads one byte as two's complement: 0x7F stays 127, while 0xFE becomes 0xFE - 0x100 = -2. EOF is
// tested first, so a data byte of 0xFF, which yields -1, is still told apart from the end of the
// data by the return value.
bool JPXStream::readByte(int* x) {
    int c = nextByte();
    if (c == EOF) {
        return false;
    }
    *x = (c & 0x80) ? c - 0x100 : c;
    return true;
}

// Big-endian, like the other multi-byte readers here. Both bytes are fetched before either is
// tested, so a failed call may already have consumed one; callers treat failure as final and do
// not retry.
bool JPXStream::readUWord(unsigned int* x) {
    int c0 = nextByte();
    int c1 = nextByte();
    if (c0 == EOF || c1 == EOF) {
        return false;
    }
    *x = ((unsigned int)c0 << 8) | (unsigned int)c1;
    return true;
}

// The output is written only after all four bytes have arrived, so a short read leaves the
// caller's variable untouched.
bool JPXStream::readULong(unsigned int* x) {
    unsigned int v = 0;
    for (int i = 0; i < 4; ++i) {
        int c = nextByte();
        if (c == EOF) {
            return false;
        }
        v = (v << 8) | (unsigned int)c;
    }
    *x = v;
    return true;
}

// Reads a big-endian integer of 1 to 8 bytes. Any other width is refused before a byte is
// consumed, and callers see that refusal as the same false they get at the end of the data.
bool JPXStream::readNBytes(int nBytes, bool signd, int* x) {
    // Wider values (palette columns above 32 bits) keep their low 32 bits.
    if (nBytes < 1 || nBytes > 8) {
        return false;
    }
    unsigned int v = 0;
    for (int i = 0; i < nBytes; ++i) {
        int c = nextByte();
        if (c == EOF) {
            return false;
        }
        v = (v << 8) | (unsigned int)c;
    }
    // Copies the sign bit into the unused high bytes: a single byte 0xFE becomes 0xFE |
    // 0xFFFFFF00, which is -2. From four bytes on, the 32 bits are already full and nothing needs
    // extending; the nBytes < 4 test also keeps both shifts below the width of the type.
    if (signd && nBytes < 4 && (v & (1u << (8 * nBytes - 1)))) {
        v |= ~0u << (8 * nBytes);
    }
    *x = (int)v;
    return true;
}

bool JPXStream::skipBytes(unsigned int n) {
    for (unsigned int i = 0; i < n; ++i) {
        if (nextByte() == EOF) {
            return false;
        }
    }
    return true;
}

// Delivers the box type, the total length and the payload length after the header. A plain header
// takes 8 bytes, so a length of 45 leaves 37. A length field of 1 announces a 64-bit length and a
// 16-byte header, of which only values below 2^32 are accepted. A field of 0 gives no length and
// comes back as 0 in both outputs. Totals smaller than their header give a payload of 0, which
// avoids unsigned wraparound.
bool JPXStream::readBoxHdr(unsigned int* boxTypeOut, unsigned int* boxLen, unsigned int* dataLen) {
    unsigned int len, lenH;
    if (!readULong(&len) || !readULong(boxTypeOut)) {
        return false;
    }
    if (len == 1) {
        if (!readULong(&lenH) || !readULong(&len)) {
            return false;
        }
        if (lenH) {
            error(catSyntaxError, getPos(), "JPX stream contains a box larger than 2^32 bytes");
            return false;
        }
        *boxLen = len;
        *dataLen = len >= 16 ? len - 16 : 0;
    } else if (len == 0) {
        *boxLen = 0;
        *dataLen = 0;
    } else {
        *boxLen = len;
        *dataLen = len >= 8 ? len - 8 : 0;
    }
    return true;
}

//------------------------------------------------------------------------
// boxes
//------------------------------------------------------------------------

bool JPXStream::readBoxes() {
    unsigned int bt, boxLen, dataLen;
    haveImageHeader = false;

    // A codestream opens with a marker, whose first byte is 0xFF. A JP2 file opens with a box
    // length, whose high byte is zero for its short signature box. One byte of lookahead separates
    // them without consuming anything.
    if (peekStream->lookChar() == 0xff) {
        error(catSyntaxWarning, getPos(), "Naked JPEG 2000 codestream, missing JP2/JPX wrapper");
        // No box surrounds the data, so 0 is passed as the length, the same value a box with a
        // length field of 0 produces.
        if (!readCodestream(0)) {
            return false;
        }
        headerComponentCount = grid.componentCount;
        componentDepths.clear();
        for (const JPXTileComp& tc : grid.tiles[0].tileComps) {
            // Rebuilds the byte an image header would have held: depth minus one in the low seven
            // bits, signedness in the top bit. A signed 12-bit component gives 11 | 0x80 = 0x8B,
            // so later users find one encoding whichever way the stream was wrapped.
            componentDepths.push_back((tc.prec - 1) | (tc.sgned ? 0x80 : 0));
        }
        haveComponentDepths = true;
        imageWidth = grid.extentX - grid.originX;
        imageHeight = grid.extentY - grid.originY;
        return true;
    }

    // A header that cannot be read ends the loop, be it at the end of the data or at an oversized
    // box. That counts as success, and what was read before it stands.
    while (readBoxHdr(&bt, &boxLen, &dataLen)) {
        if (bt == jpxBoxJP2Header) {
            // a superbox: its boxes are read as if they stood at the top level
        } else if (bt == jpxBoxImageHeader) {
            unsigned int height, width, nComps, bpc, compression, unknownColorspace, ipr;
            if (!readULong(&height) || !readULong(&width) || !readUWord(&nComps) ||
                !readUByte(&bpc) || !readUByte(&compression) || !readUByte(&unknownColorspace) ||
                !readUByte(&ipr)) {
                error(catSyntaxError, getPos(), "Unexpected EOF in JPX stream");
                return false;
            }
            if (compression != 7) {
                error(catSyntaxError, getPos(), "Unknown compression type in JPX stream");
                return false;
            }
            imageWidth = width;
            imageHeight = height;
            headerComponentCount = nComps;
            // Gives each component the common depth byte, still in its encoded form. This also
            // sizes the vector, which the bits per component branch depends on when it overwrites
            // the entries by index.
            componentDepths.assign(nComps, bpc);
            haveComponentDepths = true;
            haveImageHeader = true;
            // The fields read above take 4 + 4 + 2 + 1 + 1 + 1 + 1 = 14 bytes; anything beyond
            // them is passed over to reach the next box.
            if (dataLen > 14 && !skipBytes(dataLen - 14)) {
                error(catSyntaxError, getPos(), "Unexpected EOF in JPX stream");
                return false;
            }
        } else if (bt == jpxBoxBitsPerComponent) {
            if (!haveImageHeader) {
                error(catSyntaxError, getPos(),
                      "Found bits per component box before image header box in JPX stream");
                return false;
            }
            // The box holds one byte per component, so its payload length must equal the component
            // count. The equality also keeps the loop below within both the box and the vector.
            if (dataLen != headerComponentCount) {
                error(catSyntaxError, getPos(), "Invalid bits per component box in JPX stream");
                return false;
            }
            for (unsigned int i = 0; i < headerComponentCount; ++i) {
                if (!readUByte(&componentDepths[i])) {
                    error(catSyntaxError, getPos(), "Unexpected EOF in JPX stream");
                    return false;
                }
            }
        } else if (bt == jpxBoxColorSpec) {
            if (!readColorSpecBox(dataLen)) {
                return false;
            }
        } else if (bt == jpxBoxPalette) {
            unsigned int ne, npc;
            if (!readUWord(&ne) || !readUByte(&npc)) {
                error(catSyntaxError, getPos(), "Unexpected EOF in JPX stream");
                return false;
            }
            // The entries are read from the data itself, so the box length bounds them.
            if (dataLen < 3 + npc || (unsigned long long)ne * npc > dataLen) {
                error(catSyntaxError, getPos(), "Unexpected EOF in JPX stream");
                return false;
            }
            palette = JPXPaletteBox();
            palette.entryCount = ne;
            palette.columnCount = npc;
            for (unsigned int j = 0; j < npc; ++j) {
                unsigned int b;
                if (!readUByte(&b)) {
                    error(catSyntaxError, getPos(), "Unexpected EOF in JPX stream");
                    return false;
                }
                // Stored as the raw byte plus one, with the sign flag still inside: 0x87 is kept
                // as 0x88. The entry loop subtracts the one again before it separates flag and
                // width.
                palette.depths.push_back(b + 1);
            }
            palette.values.resize((size_t)ne * npc);
            for (unsigned int i = 0; i < ne; ++i) {
                for (unsigned int j = 0; j < npc; ++j) {
                    unsigned int d = palette.depths[j] - 1;
                    // Rounds the column's bit depth up to whole bytes. With d = 11 the depth is 12
                    // bits and (11 + 1 + 7) >> 3 = 2 bytes. The mask removes the sign flag first.
                    // Columns wider than 64 bits are turned down by readNBytes and end the decode.
                    int nBytes = (int)(((d & 0x7f) + 1 + 7) >> 3);
                    // Values are stored row by row, one row per palette entry, so column j of
                    // entry i sits at i * npc + j.
                    if (!readNBytes(nBytes, (d & 0x80) != 0, &palette.values[i * npc + j])) {
                        error(catSyntaxError, getPos(), "Unexpected EOF in JPX stream");
                        return false;
                    }
                }
            }
            havePalette = true;
        } else if (bt == jpxBoxCompMapping) {
            componentMap = JPXComponentMap();
            // A mapping takes 2 + 1 + 1 = 4 bytes and the box stores no count, so the count comes
            // from the payload length: 12 bytes give 3 channels.
            for (unsigned int i = 0; i < dataLen / 4; ++i) {
                JPXComponentMap::Entry e;
                if (!readUWord(&e.component) || !readUByte(&e.mappingType) ||
                    !readUByte(&e.paletteColumn)) {
                    error(catSyntaxError, getPos(), "Unexpected EOF in JPX stream");
                    return false;
                }
                componentMap.channels.push_back(e);
            }
            haveComponentMap = true;
        } else if (bt == jpxBoxChannelDefn) {
            unsigned int n;
            if (!readUWord(&n)) {
                error(catSyntaxError, getPos(), "Unexpected EOF in JPX stream");
                return false;
            }
            channelDefinitions = JPXChannelMap();
            for (unsigned int i = 0; i < n; ++i) {
                JPXChannelMap::Entry e;
                if (!readUWord(&e.channel) || !readUWord(&e.type) || !readUWord(&e.association)) {
                    error(catSyntaxError, getPos(), "Unexpected EOF in JPX stream");
                    return false;
                }
                channelDefinitions.entries.push_back(e);
            }
            haveChannelDefinitions = true;
        } else if (bt == jpxBoxContigCodestream) {
            // Neither of these two conditions stops the decode. They are reported, and the
            // codestream is still read, since it carries its own component sizes and depths.
            if (!haveComponentDepths) {
                error(catSyntaxError, getPos(), "JPX stream is missing the image header box");
            }
            if (!haveColourSpec) {
                error(catSyntaxError, getPos(), "JPX stream has no supported color spec");
            }
            // One codestream per decode: a second would overwrite the tiles of the first.
            if (!grid.tiles.empty()) {
                break;
            }
            if (!readCodestream(dataLen)) {
                return false;
            }
        } else {
            if (!skipBytes(dataLen)) {
                error(catSyntaxError, getPos(), "Unexpected EOF in JPX stream");
                return false;
            }
        }
    }
    return true;
}

// Parses one colour box and keeps it if it beats the one already held. A method other than 1 is
// skipped and still returns true, so a later box can supply a usable colour space; a rejected
// enumerated value returns false and ends the decode.
bool JPXStream::readColorSpecBox(unsigned int dataLen) {
    JPXColourBox newCS;
    unsigned int meth, approx;
    int prec;
    if (!readUByte(&meth) || !readByte(&prec) || !readUByte(&approx)) {
        error(catSyntaxError, getPos(), "Error in JPX color spec");
        return false;
    }
    newCS.meth = (unsigned char)meth;
    newCS.prec = (signed char)prec;
    if (meth == 1) {
        if (!readULong(&newCS.enumCS) || !acceptedEnumCS(newCS.enumCS)) {
            error(catSyntaxError, getPos(), "Error in JPX color spec");
            return false;
        }
        if (newCS.enumCS == 14) {
            // Colour space 14 comes in two sizes. Method, precedence, approximation and the
            // enumerated value take 7 bytes; seven parameters of 4 bytes bring that to 35. The
            // short form carries no parameters and gets the fixed defaults below. Other sizes are
            // refused.
            if (dataLen == 35) {
                if (!readULong(&newCS.rl) || !readULong(&newCS.ol) || !readULong(&newCS.ra) ||
                    !readULong(&newCS.oa) || !readULong(&newCS.rb) || !readULong(&newCS.ob) ||
                    !readULong(&newCS.il)) {
                    error(catSyntaxError, getPos(), "Error in JPX color spec");
                    return false;
                }
            } else if (dataLen == 7) {
                newCS.rl = 100;
                newCS.ol = 0;
                newCS.ra = 255;
                newCS.oa = 128;
                newCS.rb = 255;
                newCS.ob = 96;
                newCS.il = 0x00443530;
            } else {
                error(catSyntaxError, getPos(), "Error in JPX color spec");
                return false;
            }
        } else if (dataLen > 7 && !skipBytes(dataLen - 7)) {
            // trailing bytes of a longer box belong to it, not to the next box
            error(catSyntaxError, getPos(), "Error in JPX color spec");
            return false;
        }
        // Several colour boxes may appear. The highest precedence wins, and on a tie the earlier
        // box stays because the comparison is strict. Precedence is signed, so the first box is
        // accepted through the flag and not by comparing it with an initial value.
        if (!haveColourSpec || newCS.prec > colourSpec.prec) {
            colourSpec = newCS;
            haveColourSpec = true;
        }
    } else {
        if (dataLen > 3 && !skipBytes(dataLen - 3)) {
            error(catSyntaxError, getPos(), "Error in JPX color spec");
            return false;
        }
    }
    return true;
}

//------------------------------------------------------------------------
// getImageParams
//------------------------------------------------------------------------

void JPXStream::getImageParams(int* bitsPerComponent, StreamColorSpaceMode* csMode) {
    unsigned int bt, boxLen, dataLen;
    bool haveBPC = false, haveCSMode = false;
    int csPrec = 0;

    peekStream->reset();
    if (peekStream->lookChar() == 0xff) {
        getImageParams2(bitsPerComponent, csMode);
    } else {
        while (readBoxHdr(&bt, &boxLen, &dataLen)) {
            if (bt == jpxBoxJP2Header) {
                // entered
            } else if (bt == jpxBoxImageHeader) {
                unsigned int bpc;
                // Passes over height, width and component count (4 + 4 + 2 bytes), takes the depth
                // byte, then passes over the last three single-byte fields, which completes the
                // 14-byte image header.
                if (skipBytes(10) && readUByte(&bpc) && skipBytes(3)) {
                    *bitsPerComponent = (int)(bpc & 0x7f) + 1;
                    haveBPC = true;
                }
                if (dataLen > 14 && !skipBytes(dataLen - 14)) {
                    break;
                }
            } else if (bt == jpxBoxColorSpec) {
                int meth, prec;
                unsigned int approx, enumCS;
                if (!readByte(&meth) || !readByte(&prec) || !readUByte(&approx)) {
                    break;
                }
                if (meth == 1) {
                    if (!readULong(&enumCS)) {
                        break;
                    }
                    StreamColorSpaceMode cs = streamCSNone;
                    if (enumCS == 0 || enumCS == 17) {
                        cs = streamCSDeviceGray;
                    } else if (enumCS == 16 || enumCS == 20 || enumCS == 21) {
                        cs = streamCSDeviceRGB;
                    } else if (enumCS == 12) {
                        cs = streamCSDeviceCMYK;
                    }
                    // Colour spaces with no device equivalent do not set the flag, which leaves
                    // the codestream to decide. Among those that map, a later box replaces an
                    // earlier one only with a strictly higher precedence.
                    if (cs != streamCSNone && (!haveCSMode || prec > csPrec)) {
                        *csMode = cs;
                        csPrec = prec;
                        haveCSMode = true;
                    }
                    if (dataLen > 7 && !skipBytes(dataLen - 7)) {
                        break;
                    }
                } else if (dataLen > 3 && !skipBytes(dataLen - 3)) {
                    break;
                }
            } else if (bt == jpxBoxContigCodestream) {
                // If either value is still open, the codestream header is consulted. It can
                // rewrite both outputs, including one that a box has already supplied. The scan
                // stops here in either case, so boxes after the codestream have no influence.
                if (!haveBPC || !haveCSMode) {
                    getImageParams2(bitsPerComponent, csMode);
                }
                break;
            } else if (!skipBytes(dataLen)) {
                break;
            }
        }
    }
    peekStream->close();
}

// Steps through the marker segments until it meets SIZ (0x51), then derives both outputs from it.
// The depth is that of the first component alone. Component counts other than 1, 3 and 4 leave the
// colour mode as it was.
void JPXStream::getImageParams2(int* bitsPerComponent, StreamColorSpaceMode* csMode) {
    int segType;
    unsigned int segLen, dummy, nComps, bpc;
    while (readMarkerHdr(&segType, &segLen)) {
        if (segType == 0x51) {
            if (!readUWord(&dummy)) {
                return;
            }
            // The 16-bit field above and these eight 32-bit size and offset fields are read only
            // to reach the component count that follows them.
            for (int i = 0; i < 8; ++i) {
                if (!readULong(&dummy)) {
                    return;
                }
            }
            if (!readUWord(&nComps) || !readUByte(&bpc)) {
                return;
            }
            *bitsPerComponent = (int)(bpc & 0x7f) + 1;
            if (nComps == 1) {
                *csMode = streamCSDeviceGray;
            } else if (nComps == 3) {
                *csMode = streamCSDeviceRGB;
            } else if (nComps == 4) {
                *csMode = streamCSDeviceCMYK;
            }
            return;
        }
        // A segment's length includes its own two bytes, which have been read by now, so a length
        // of 12 leaves 10 to skip. The test keeps smaller lengths from wrapping around in the
        // subtraction.
        if (segLen > 2 && !skipBytes(segLen - 2)) {
            return;
        }
    }
}
