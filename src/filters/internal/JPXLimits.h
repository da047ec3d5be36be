// Bounds on what a JPEG 2000 file may make the decoder allocate or compute.
#ifndef JX_FILTERS_INTERNAL_JPXLIMITS_H
#define JX_FILTERS_INTERNAL_JPXLIMITS_H

// Tile indexes are 16-bit.
const unsigned long long jpxMaxTiles = 65535;
// Tiles times components: the size of the tile table built from the SIZ segment.
const unsigned long long jpxMaxTileComps = 1 << 18;
// Samples held for one image (4 bytes each).
const unsigned long long jpxMaxSamples = 1ull << 26;
// Code blocks of one image (each costs a record of about 160 bytes).
const unsigned long long jpxMaxCodeBlocks = 1 << 18;
// Bit-plane coder work for one image, in coefficient visits over all coding passes: a base
// amount plus an amount per byte of encoded data. Passes decoded from padding past the real
// data would otherwise cost time without bound.
const unsigned long long jpxBasePassWork = 1ull << 25;
const unsigned long long jpxPassWorkPerByte = 1ull << 13;
// Samples are held in 32-bit integers with room for the level shift.
const unsigned int jpxMaxPrecision = 31;
// Bit-planes a code block may decode before its magnitudes would overflow.
const unsigned int jpxMaxBitPlanes = 30;
// Widest codeword-segment length field the packet reader accepts.
const unsigned int jpxMaxLengthBits = 25;

#endif
