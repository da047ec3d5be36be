// JPXStream: the codestream's marker segments, main header and tile-part headers.
#include "filters/JPXStream.h"
#include "filters/internal/JPXLimits.h"
#include "pdf/Error.h"

// Walks the codestream marker by marker, stores its coding parameters in `grid`, and passes tile
// data to the packet reader. readCodestream drives it: readMarkerHdr yields a marker code and
// length, and the reader for that code consumes the body. SIZ comes first because it creates the
// tiles that the COD, COC, QCD and QCC readers fill. In the main header those four write to all
// tiles; from readTilePart they write to one tile, and only before initTile has built its
// structures. Once EOC is reached, the tiles are transformed back into samples. A failure ends the
// whole decode.
int JPXStream::readMarkerHdr(int* segType, unsigned int* segLen) {
    unsigned int c;
    // Three things are passed over here: bytes before an 0xff, repeated 0xff fill bytes, and an
    // 0xff followed by 0x00, which is no marker. The bytes 12 ff 00 ff ff 52 therefore give type
    // 0x52. Because of this scan, bytes a segment reader leaves unread do not stop the search for
    // the next marker unless they look like one themselves.
    do {
        do {
            if (!readUByte(&c)) {
                return false;
            }
        } while (c != 0xff);
        do {
            if (!readUByte(&c)) {
                return false;
            }
        } while (c == 0xff);
    } while (c == 0x00);
    *segType = (int)c;
    // These markers stand alone with no length field, so reading one would swallow two bytes of
    // whatever follows, such as the packet data after SOD (0x93).
    if ((c >= 0x30 && c <= 0x3f) || c == 0x4f || c == 0x92 || c == 0x93 || c == 0xd9) {
        *segLen = 0;
        return true;
    }
    // The length counts its own two bytes but not the marker, so a segment with an empty body has
    // length 2.
    return readUWord(segLen);
}

// Expects the marker and the length field to be consumed already, hence len - 2. A length of 2 or
// less leaves nothing to skip and succeeds, and testing it first keeps the unsigned subtraction
// from wrapping.
bool JPXStream::skipSegment(unsigned int len, const char* message) {
    if (len > 2 && !skipBytes(len - 2)) {
        error(catSyntaxError, getPos(), message);
        return false;
    }
    return true;
}

// Marker segments read past; `notice` names a feature the decoder does not apply.
struct JPXSkippedSegment {
    // Second byte of the marker, as readMarkerHdr returns it; -1 ends a list.
    int type;
    // Null for segments that are passed over silently.
    const char* notice;
    // Reported when the data ends inside the segment.
    const char* message;
};

namespace {

// The final entry with type -1 is required, since skipOtherSegment has no other bound on its
// search. The order of the rest does not matter.
const JPXSkippedSegment mainHeaderSkips[] = {
    {0x5e, "got a JPX RGN segment", "Error in JPX RGN marker segment"},
    {0x5f, "got a JPX POC segment", "Error in JPX POC marker segment"},
    {0x60, "Got a JPX PPM segment", "Error in JPX PPM marker segment"},
    {0x55, nullptr, "Error in JPX TLM marker segment"},
    {0x57, nullptr, "Error in JPX PLM marker segment"},
    {0x63, nullptr, "Error in JPX CRG marker segment"},
    {0x64, nullptr, "Error in JPX COM marker segment"},
    {-1, nullptr, nullptr},
};

// Differs from the main header's list because some segments belong to one kind of header only. A
// code missing here, such as 0x55, is still skipped, but reported as unknown.
const JPXSkippedSegment tilePartSkips[] = {
    {0x5e, "Got a JPX RGN segment", "Error in JPX RGN marker segment"},
    {0x5f, "Got a JPX POC segment", "Error in JPX POC marker segment"},
    {0x61, "Got a JPX PPT segment", "Error in JPX PPT marker segment"},
    {0x58, nullptr, "Error in JPX PLT marker segment"},
    {0x64, nullptr, "Error in JPX COM marker segment"},
    {-1, nullptr, nullptr},
};

} // namespace

// Passes over a segment of the list `skips` (ended by type -1), or an unknown one after
// reporting `unknown`; false when the data ends inside a listed segment.
bool JPXStream::skipOtherSegment(const JPXSkippedSegment* skips, int segType,
                                 unsigned int segLen, const char* unknown) {
    for (; skips->type >= 0; ++skips) {
        if (skips->type == segType) {
            if (skips->notice) {
                // Only a notice: decoding goes on as if the segment were absent.
                error(catUnimplemented, -1, skips->notice);
            }
            return skipSegment(segLen, skips->message);
        }
    }
    error(catSyntaxError, getPos(), unknown, segType);
    // An unknown segment is taken to have an ordinary length field. The outcome of the skip is not
    // checked, so unlike a listed segment this one does not end the decode by itself.
    if (segLen > 2) {
        skipBytes(segLen - 2);
    }
    return true;
}

// Fills `grid` field by field while reading and checks the values afterwards, so after a failure
// `grid` may hold rejected values. On success there is at least one tile and one component, which
// readCOD relies on when it takes the first of each.
bool JPXStream::readSIZ() {
    unsigned int capabilities;
    if (!readUWord(&capabilities) || !readULong(&grid.extentX) || !readULong(&grid.extentY) ||
        !readULong(&grid.originX) || !readULong(&grid.originY) || !readULong(&grid.tileWidth) ||
        !readULong(&grid.tileHeight) || !readULong(&grid.tileOriginX) ||
        !readULong(&grid.tileOriginY) || !readUWord(&grid.componentCount)) {
        error(catSyntaxError, getPos(), "Error in JPX SIZ marker segment");
        return false;
    }
    // The image header box, when there was one, has already announced a component count, and the
    // two must agree.
    if (haveImageHeader && grid.componentCount != headerComponentCount) {
        error(catSyntaxError, getPos(), "Different number of components in JPX SIZ marker segment");
        return false;
    }
    // A codestream without components has nothing to deliver.
    if (grid.componentCount == 0 || grid.extentX == 0 || grid.extentY == 0 ||
        grid.originX >= grid.extentX || grid.originY >= grid.extentY || grid.tileWidth == 0 ||
        grid.tileHeight == 0 || grid.tileOriginX > grid.originX ||
        grid.tileOriginY > grid.originY ||
        (unsigned long long)grid.tileOriginX + grid.tileWidth <= grid.originX ||
        (unsigned long long)grid.tileOriginY + grid.tileHeight <= grid.originY) {
        error(catSyntaxError, getPos(), "Error in JPX SIZ marker segment");
        return false;
    }
    // Tiles are counted from the tile origin, rounding up so that a partial last column counts:
    // extent 1000, origin 0 and width 256 give (1000 + 255) / 256 = 4. The sum needs 64 bits, as
    // two 32-bit fields can exceed 32. Each count stays below 2^32, so the product across * down
    // cannot overflow either.
    unsigned long long across =
        ((unsigned long long)grid.extentX - grid.tileOriginX + grid.tileWidth - 1) / grid.tileWidth;
    unsigned long long down =
        ((unsigned long long)grid.extentY - grid.tileOriginY + grid.tileHeight - 1) /
        grid.tileHeight;
    // Tile indexes are 16-bit, so a larger table could never be filled.
    if (across == 0 || down == 0 || across * down > jpxMaxTiles ||
        across * down * grid.componentCount > jpxMaxTileComps) {
        error(catSyntaxError, getPos(), "Bad tile count in JPX SIZ marker segment");
        return false;
    }
    // Every tile needs a tile-part of at least 14 bytes.
    if (consumed > dataLength || across * down * 14 > dataLength - consumed) {
        // This bounds the tile table by the input size before anything is allocated: 100 tiles
        // need at least 1400 unread bytes. Comparing `consumed` with `dataLength` first keeps the
        // subtraction from wrapping.
        error(catSyntaxError, getPos(), "Bad tile count in JPX SIZ marker segment");
        return false;
    }
    grid.tilesAcross = (unsigned int)across;
    grid.tilesDown = (unsigned int)down;
    // The component records are read once into a template, which is then copied into each tile, so
    // that a tile-part header can later change its own tile alone.
    std::vector<JPXTileComp> comps(grid.componentCount);
    for (JPXTileComp& tc : comps) {
        unsigned int ssiz, xr, yr;
        // A zero separation is refused because these values are subsampling steps, which must be
        // at least 1.
        if (!readUByte(&ssiz) || !readUByte(&xr) || !readUByte(&yr) || xr == 0 || yr == 0) {
            error(catSyntaxError, getPos(), "Error in JPX SIZ marker segment");
            return false;
        }
        // The top bit marks signed samples and the low seven hold the precision minus one: 0x87
        // means signed with 8 bits, 0x07 unsigned with 8 bits.
        tc.sgned = (ssiz & 0x80) != 0;
        tc.prec = (ssiz & 0x7f) + 1;
        tc.hSep = xr;
        tc.vSep = yr;
        // Samples are 32-bit integers: wider precisions cannot be held.
        if (tc.prec > jpxMaxPrecision) {
            error(catSyntaxError, getPos(), "Error in JPX SIZ marker segment");
            return false;
        }
    }
    grid.tiles.resize(across * down);
    for (JPXTile& tile : grid.tiles) {
        tile.tileComps = comps;
    }
    return true;
}

namespace {

// Reads one byte per resolution level, lowest resolution first, if bit 0 of `style` is set;
// otherwise no input is consumed. `resLevels` must already have its final size, because that
// decides how many bytes are read. The reader comes in as a member pointer since readUByte is
// private and this is a free function.
bool readPrecinctSizes(JPXStream* str, unsigned int style, JPXTileComp* tc,
                       bool (JPXStream::*readByteFn)(unsigned int*)) {
    for (JPXResLevel& rl : tc->resLevels) {
        if (style & 1) {
            unsigned int b;
            if (!(str->*readByteFn)(&b)) {
                return false;
            }
            // Both values are exponents, width in the low four bits and height in the high four:
            // 0x87 gives 2^7 by 2^8.
            rl.precinctWidth = b & 0x0f;
            rl.precinctHeight = (b >> 4) & 0x0f;
        } else {
            // Without explicit sizes the exponent is 15, the largest the four-bit fields can
            // express.
            rl.precinctWidth = rl.precinctHeight = 15;
        }
    }
    return true;
}

} // namespace

// Sets the coding style of all components, in all tiles for the main header or in `tileA` alone
// for a tile-part header. `tileA` is used only in the second case and may be null in the first.
bool JPXStream::readCOD(bool mainHeader, JPXTile* tileA, unsigned int) {
    unsigned int style, progOrder, nLayers, multiComp, nDecomp, xcb, ycb, cbStyle, transform;
    if (!readUByte(&style) || !readUByte(&progOrder) || !readUWord(&nLayers) ||
        !readUByte(&multiComp) || !readUByte(&nDecomp) || !readUByte(&xcb) || !readUByte(&ycb) ||
        !readUByte(&cbStyle) || !readUByte(&transform) || nDecomp > 32 || xcb > 8 || ycb > 8) {
        error(catSyntaxError, getPos(), "Error in JPX COD marker segment");
        return false;
    }
    size_t first = 0, last = grid.tiles.size();
    if (!mainHeader) {
        // Turns the pointer back into an index so that both cases share the loops below; `tileA`
        // must therefore point into `grid.tiles`.
        first = (size_t)(tileA - grid.tiles.data());
        last = first + 1;
    }
    for (size_t t = first; t < last; ++t) {
        JPXTile& tile = grid.tiles[t];
        tile.progOrder = progOrder;
        tile.nLayers = nLayers;
        tile.multiComp = multiComp;
        for (JPXTileComp& tc : tile.tileComps) {
            tc.style = style;
            tc.nDecompLevels = nDecomp;
            // The stream stores the exponent minus 2, so a byte of 4 means 2^6 = 64 samples. The
            // limit of 8 checked above caps a side at 2^10 = 1024.
            tc.codeBlockW = xcb + 2;
            tc.codeBlockH = ycb + 2;
            tc.codeBlockStyle = cbStyle;
            tc.transform = transform;
            // Clearing first drops the levels of an earlier COD, so that the new ones start from
            // their defaults. There is one level more than there are decompositions, the extra one
            // being the lowest resolution: 5 decompositions give 6 levels.
            tc.resLevels.clear();
            tc.resLevels.resize(nDecomp + 1);
        }
    }
    // The sizes are read once and copied to every component concerned.
    JPXTileComp& firstComp = grid.tiles[first].tileComps[0];
    // The precinct bytes end the segment and occur once, however many tiles and components they
    // apply to. They can be read only now, after `resLevels` has been sized.
    if (!readPrecinctSizes(this, style, &firstComp, &JPXStream::readUByte)) {
        error(catSyntaxError, getPos(), "Error in JPX COD marker segment");
        return false;
    }
    for (size_t t = first; t < last; ++t) {
        for (JPXTileComp& tc : grid.tiles[t].tileComps) {
            for (unsigned int r = 0; r <= nDecomp; ++r) {
                tc.resLevels[r].precinctWidth = firstComp.resLevels[r].precinctWidth;
                tc.resLevels[r].precinctHeight = firstComp.resLevels[r].precinctHeight;
            }
        }
    }
    return true;
}

// Overrides the coding style of a single component, in all tiles or in `tileA` alone. Progression
// order, layer count and the multiple component transform are not part of this segment and keep
// the values from COD.
bool JPXStream::readCOC(bool mainHeader, JPXTile* tileA, unsigned int) {
    unsigned int comp, style, nDecomp, xcb, ycb, cbStyle, transform;
    // The component index takes one byte up to 256 components, since 0 to 255 then covers them
    // all, and two bytes beyond that.
    bool ok = grid.componentCount > 256 ? readUWord(&comp) : readUByte(&comp);
    if (!ok || comp >= grid.componentCount || !readUByte(&style) || !readUByte(&nDecomp) ||
        !readUByte(&xcb) || !readUByte(&ycb) || !readUByte(&cbStyle) || !readUByte(&transform) ||
        nDecomp > 32 || xcb > 8 || ycb > 8) {
        error(catSyntaxError, getPos(), "Error in JPX COC marker segment");
        return false;
    }
    size_t first = 0, last = grid.tiles.size();
    if (!mainHeader) {
        first = (size_t)(tileA - grid.tiles.data());
        last = first + 1;
    }
    for (size_t t = first; t < last; ++t) {
        JPXTileComp& tc = grid.tiles[t].tileComps[comp];
        // Only bit 0, the explicit precinct sizes, is set per component. The other bits concern
        // the packets as a whole and stay as COD set them: an old style of 7 with a new one of 0
        // becomes 6.
        tc.style = (tc.style & ~1u) | (style & 1);
        tc.nDecompLevels = nDecomp;
        tc.codeBlockW = xcb + 2;
        tc.codeBlockH = ycb + 2;
        tc.codeBlockStyle = cbStyle;
        tc.transform = transform;
        tc.resLevels.clear();
        tc.resLevels.resize(nDecomp + 1);
    }
    JPXTileComp& firstComp = grid.tiles[first].tileComps[comp];
    if (!readPrecinctSizes(this, style, &firstComp, &JPXStream::readUByte)) {
        error(catSyntaxError, getPos(), "Error in JPX COC marker segment");
        return false;
    }
    // The first tile received its sizes straight from the input, so copying starts with the one
    // after it.
    for (size_t t = first + 1; t < last; ++t) {
        JPXTileComp& tc = grid.tiles[t].tileComps[comp];
        for (unsigned int r = 0; r <= nDecomp; ++r) {
            tc.resLevels[r].precinctWidth = firstComp.resLevels[r].precinctWidth;
            tc.resLevels[r].precinctHeight = firstComp.resLevels[r].precinctHeight;
        }
    }
    return true;
}

namespace {

// Reads the quantisation values of a QCD/QCC body of len bytes after its marker, of which
// headerBytes (length field, index, style) are already consumed.
bool readQuantSteps(JPXStream*, unsigned int style, unsigned int len, unsigned int headerBytes,
                    std::vector<unsigned int>* steps, bool (*rb)(void*, unsigned int*),
                    bool (*rw)(void*, unsigned int*), void* ctx) {
    steps->clear();
    // The low five bits select the layout of the values; the upper three hold the guard bit count
    // and do not affect parsing.
    switch (style & 0x1f) {
    case 0:
        if (len <= headerBytes) {
            return false;
        }
        // Without quantisation there is one byte per subband, and their number follows only from
        // the segment length: a QCD of length 13 has 13 - 3 = 10 values, enough for 3
        // decompositions (3 * 3 + 1).
        for (unsigned int i = 0; i < len - headerBytes; ++i) {
            unsigned int v;
            if (!rb(ctx, &v)) {
                return false;
            }
            steps->push_back(v);
        }
        return true;
    // A single 16-bit value is stored for the whole component, so `quantSteps` has one entry here
    // however many subbands there are.
    case 1: {
        unsigned int v;
        if (!rw(ctx, &v)) {
            return false;
        }
        steps->push_back(v);
        return true;
    }
    case 2:
        if (len < headerBytes + 2) {
            return false;
        }
        // Here each subband has a 16-bit value, so a QCD of length 23 yields (23 - 3) / 2 = 10
        // entries.
        for (unsigned int i = 0; i < (len - headerBytes) / 2; ++i) {
            unsigned int v;
            if (!rw(ctx, &v)) {
                return false;
            }
            steps->push_back(v);
        }
        return true;
    default:
        return false;
    }
}

} // namespace

// Reads the values into a local list first, so the tiles keep their old quantisation if the
// segment is bad. The result replaces that of all components, in all tiles or in `tileA` alone.
bool JPXStream::readQCD(bool mainHeader, JPXTile* tileA, unsigned int len) {
    unsigned int style;
    std::vector<unsigned int> steps;
    // Lambdas without captures convert to plain function pointers, and being written inside a
    // member function they may call the private readers. The stream itself travels as the context
    // argument.
    auto rb = [](void* s, unsigned int* x) { return static_cast<JPXStream*>(s)->readUByte(x); };
    auto rw = [](void* s, unsigned int* x) { return static_cast<JPXStream*>(s)->readUWord(x); };
    // The 3 bytes already consumed are the two of the length field and the style byte.
    if (!readUByte(&style) || !readQuantSteps(this, style, len, 3, &steps, rb, rw, this)) {
        error(catSyntaxError, getPos(), "Error in JPX QCD marker segment");
        return false;
    }
    size_t first = 0, last = grid.tiles.size();
    if (!mainHeader) {
        first = (size_t)(tileA - grid.tiles.data());
        last = first + 1;
    }
    for (size_t t = first; t < last; ++t) {
        for (JPXTileComp& tc : grid.tiles[t].tileComps) {
            tc.quantStyle = style;
            tc.quantSteps = steps;
        }
    }
    return true;
}

// Like readQCD, but for one component. It has to come after the QCD of the same header, which
// overwrites all components.
bool JPXStream::readQCC(bool mainHeader, JPXTile* tileA, unsigned int len) {
    unsigned int comp, style;
    std::vector<unsigned int> steps;
    bool wide = grid.componentCount > 256;
    auto rb = [](void* s, unsigned int* x) { return static_cast<JPXStream*>(s)->readUByte(x); };
    auto rw = [](void* s, unsigned int* x) { return static_cast<JPXStream*>(s)->readUWord(x); };
    bool ok = wide ? readUWord(&comp) : readUByte(&comp);
    // The header is one byte longer than in QCD for the component index, or two bytes longer when
    // the index is wide. A wrong figure here would change the number of steps read.
    if (!ok || comp >= grid.componentCount || !readUByte(&style) ||
        !readQuantSteps(this, style, len, wide ? 5 : 4, &steps, rb, rw, this)) {
        error(catSyntaxError, getPos(), "Error in JPX QCC marker segment");
        return false;
    }
    size_t first = 0, last = grid.tiles.size();
    if (!mainHeader) {
        first = (size_t)(tileA - grid.tiles.data());
        last = first + 1;
    }
    for (size_t t = first; t < last; ++t) {
        JPXTileComp& tc = grid.tiles[t].tileComps[comp];
        tc.quantStyle = style;
        tc.quantSteps = steps;
    }
    return true;
}

// Returns true only if the headers, all tile-parts and the inverse transforms succeed. The length
// argument is not used: the main header ends at the first SOT and the codestream at EOC.
bool JPXStream::readCodestream(unsigned int) {
    int segType;
    unsigned int segLen;
    haveSIZ = haveCOD = haveQCD = false;
    bool haveQCDSeen = false;
    for (;;) {
        if (!readMarkerHdr(&segType, &segLen)) {
            error(catSyntaxError, getPos(), "Error in JPX codestream");
            return false;
        }
        // A length below 2 cannot even cover the length field. Markers without a length arrive
        // with 0 and are exempt.
        if (segType != 0x4f && segType != 0x93 && segType != 0xd9 &&
            !(segType >= 0x30 && segType <= 0x3f) && segType != 0x92 && segLen < 2) {
            error(catSyntaxError, getPos(), "Error in JPX codestream");
            return false;
        }
        switch (segType) {
        case 0x4f: // SOC
            break;
        case 0x51: // SIZ
            // A second SIZ would resize and refill tiles that may already carry coding parameters.
            if (haveSIZ) {
                error(catSyntaxError, getPos(), "Duplicate SIZ marker segment in JPX stream");
                return false;
            }
            if (!readSIZ()) {
                return false;
            }
            haveSIZ = true;
            break;
        case 0x52: // COD
            // Before SIZ there are no tiles, and readCOD would index an empty table.
            if (!haveSIZ) {
                error(catSyntaxError, getPos(), "JPX COD marker segment before SIZ segment");
                return false;
            }
            if (!readCOD(true, nullptr, segLen)) {
                return false;
            }
            haveCOD = true;
            break;
        case 0x53: // COC
            if (!haveCOD) {
                error(catSyntaxError, getPos(), "JPX COC marker segment before COD segment");
                return false;
            }
            if (!readCOC(true, nullptr, segLen)) {
                return false;
            }
            break;
        case 0x5c: // QCD
            if (!haveSIZ) {
                error(catSyntaxError, getPos(), "JPX QCD marker segment before SIZ segment");
                return false;
            }
            if (!readQCD(true, nullptr, segLen)) {
                return false;
            }
            haveQCD = haveQCDSeen = true;
            break;
        case 0x5d: // QCC
            if (!haveQCDSeen) {
                error(catSyntaxError, getPos(), "JPX QCC marker segment before QCD segment");
                return false;
            }
            if (!readQCC(true, nullptr, segLen)) {
                return false;
            }
            break;
        case 0x90: // SOT
            // A plain break would leave only the switch, so a goto ends the header loop. The SOT
            // marker and its length are consumed by now, and readTilePart starts at the tile
            // index.
            goto tileParts;
        default:
            if (!skipOtherSegment(mainHeaderSkips, segType, segLen,
                                  "Unknown marker segment {0:02x} in JPX stream")) {
                return false;
            }
            break;
        }
    }

tileParts:
    if (!haveSIZ) {
        error(catSyntaxError, getPos(), "Missing SIZ marker segment in JPX stream");
        return false;
    }
    if (!haveCOD) {
        error(catSyntaxError, getPos(), "Missing COD marker segment in JPX stream");
        return false;
    }
    if (!haveQCD) {
        error(catSyntaxError, getPos(), "Missing QCD marker segment in JPX stream");
        return false;
    }
    // Each pass handles one tile-part and then expects either another SOT or EOC. Parts of
    // different tiles may be interleaved, as each names its tile.
    for (;;) {
        if (!readTilePart()) {
            return false;
        }
        if (!readMarkerHdr(&segType, &segLen)) {
            error(catSyntaxError, getPos(), "Error in JPX codestream");
            return false;
        }
        if (segType == 0x90) {
            continue;
        }
        if (segType != 0xd9) {
            error(catSyntaxError, getPos(), "Missing EOC marker in JPX codestream");
            return false;
        }
        break;
    }

    // Transforms wait until here because a tile's data may be spread over several tile-parts. A
    // tile for which no first tile-part arrived fails the whole image.
    for (JPXTile& tile : grid.tiles) {
        if (!tile.init) {
            error(catSyntaxError, getPos(), "Uninitialized tile in JPX codestream");
            return false;
        }
        // All components of a tile are transformed before inverseMultiCompAndDC, which works
        // across components and needs their finished samples.
        for (JPXTileComp& tc : tile.tileComps) {
            if (!inverseTransform(&tc)) {
                return false;
            }
        }
        if (!inverseMultiCompAndDC(&tile)) {
            return false;
        }
    }
    return true;
}

// Reads one tile-part from just after the SOT length field: the rest of SOT, the header segments
// up to SOD, then the packet data. Part 0 must come first for its tile, since it builds the
// structures that later parts add to.
bool JPXStream::readTilePart() {
    unsigned int tileIdx, tilePartLen, tilePartIdx, nTileParts;
    int segType;
    unsigned int segLen;

    if (!readUWord(&tileIdx) || !readULong(&tilePartLen) || !readUByte(&tilePartIdx) ||
        !readUByte(&nTileParts)) {
        error(catSyntaxError, getPos(), "Error in JPX SOT marker segment");
        return false;
    }
    // A tile-part holds at least its SOT segment and the SOD marker.
    if (tilePartLen != 0 && tilePartLen < 14) {
        error(catSyntaxError, getPos(), "Error in JPX SOT marker segment");
        return false;
    }
    // A second first tile-part would rebuild a tile that already holds data.
    if (tileIdx >= grid.tiles.size() || (tilePartIdx != 0 && !grid.tiles[tileIdx].init) ||
        (tilePartIdx == 0 && grid.tiles[tileIdx].init)) {
        error(catSyntaxError, getPos(), "Weird tile index in JPX stream");
        return false;
    }
    JPXTile* tile = &grid.tiles[tileIdx];
    bool toEOC = tilePartLen == 0;
    // Takes off the 12 bytes of the SOT segment: marker, length field and 8 bytes of body. From
    // here `tilePartLen` counts what is left of the part. A declared length of 0 means the part
    // runs to EOC, and the largest value stands in for the unknown length.
    tilePartLen = toEOC ? 0xffffffffu : tilePartLen - 12;

    bool haveSOD = false;
    while (!haveSOD) {
        if (!readMarkerHdr(&segType, &segLen)) {
            error(catSyntaxError, getPos(), "Error in JPX tile-part codestream");
            return false;
        }
        // Only SOD may come without a length here. Other standalone markers, such as a second SOC,
        // are refused.
        if (segType != 0x93 && segLen < 2) {
            error(catSyntaxError, getPos(), "Error in JPX tile-part codestream");
            return false;
        }
        // Header segments must lie inside the tile-part.
        if (!toEOC) {
            if ((unsigned long long)segLen + 2 > tilePartLen) {
                error(catSyntaxError, getPos(), "Error in JPX tile-part codestream");
                return false;
            }
            // The 2 is the marker itself, which segLen leaves out. With a declared length of 100,
            // 88 bytes remain after SOT, 74 after a COD of length 12 and 72 after SOD; those 72
            // are the packet data.
            tilePartLen -= segLen + 2;
        }
        // Coding and quantisation parameters cannot change once a tile's structures exist.
        if ((segType == 0x52 || segType == 0x53 || segType == 0x5c || segType == 0x5d) &&
            tile->init) {
            error(catSyntaxError, getPos(),
                  "Coding parameters after the first tile-part in JPX stream");
            return false;
        }
        switch (segType) {
        case 0x52:
            if (!readCOD(false, tile, segLen)) {
                return false;
            }
            break;
        case 0x53:
            if (!readCOC(false, tile, segLen)) {
                return false;
            }
            break;
        case 0x5c:
            if (!readQCD(false, tile, segLen)) {
                return false;
            }
            break;
        case 0x5d:
            if (!readQCC(false, tile, segLen)) {
                return false;
            }
            break;
        case 0x93:
            haveSOD = true;
            break;
        default:
            if (!skipOtherSegment(tilePartSkips, segType, segLen,
                                  "Unknown marker segment {0:02x} in JPX tile-part stream")) {
                return false;
            }
            break;
        }
    }

    // Runs after the header loop so that the tile is built with any parameters its own header has
    // just overridden.
    if (tilePartIdx == 0 && !initTile(tile)) {
        return false;
    }
    return readTilePartData(tileIdx, tilePartLen, toEOC);
}
