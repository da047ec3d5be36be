// The standard Huffman tables of JBIG2, in decoding order with their canonical codes.
#include "filters/internal/JBIG2Huffman.h"

// The columns are base value, code length, number of extra bits and code. Bits 10 00000101 give 16
// + 5 = 21. The ranges join without gaps: 0 to 15, 16 to 271, 272 to 65807, then 65808 and up.
// There is no row for negative values or for out-of-band.
const JBIG2HuffmanTable huffTableA[] = {{0, 1, 4, 0x0},
                                        {16, 2, 8, 0x2},
                                        {272, 3, 16, 0x6},
                                        {65808, 3, 32, 0x7},
                                        {0, 0, jbig2HuffmanEOT, 0}};

// Small values cost least: 0, 1 and 2 take one to three bits with no extra bits. The code 111111
// is out-of-band, for which decodeInt returns false. Since the end of the data reads as 1-bits, it
// decodes as out-of-band here too.
const JBIG2HuffmanTable huffTableB[] = {{0, 1, 0, 0x0},
                                        {1, 2, 0, 0x2},
                                        {2, 3, 0, 0x6},
                                        {3, 4, 3, 0xe},
                                        {11, 5, 6, 0x1e},
                                        {75, 6, 32, 0x3e},
                                        {0, 6, jbig2HuffmanOOB, 0x3f},
                                        {0, 0, jbig2HuffmanEOT, 0}};

// Covers the ranges of huffTableB and adds negative values. The row at -256 reaches -256 to -1
// with its 8 extra bits. The LOW row counts downward from -257: an extra value of 3 gives -260.
const JBIG2HuffmanTable huffTableC[] = {{0, 1, 0, 0x0},
                                        {1, 2, 0, 0x2},
                                        {2, 3, 0, 0x6},
                                        {3, 4, 3, 0xe},
                                        {11, 5, 6, 0x1e},
                                        {0, 6, jbig2HuffmanOOB, 0x3e},
                                        {75, 7, 32, 0x7e},
                                        {-256, 8, 8, 0xfe},
                                        {-257, 8, jbig2HuffmanLOW, 0xff},
                                        {0, 0, jbig2HuffmanEOT, 0}};

// The ranges of huffTableB moved up by one, so the smallest result is 1. Without an out-of-band
// row, the open range from 76 gets the 5-bit code 11111.
const JBIG2HuffmanTable huffTableD[] = {{1, 1, 0, 0x0},
                                        {2, 2, 0, 0x2},
                                        {3, 3, 0, 0x6},
                                        {4, 4, 3, 0xe},
                                        {12, 5, 6, 0x1e},
                                        {76, 5, 32, 0x1f},
                                        {0, 0, jbig2HuffmanEOT, 0}};

// The ranges of huffTableC moved up by one, without out-of-band. Zero has no row of its own: it is
// the top of the row at -255, as -255 + 255. The LOW row starts right below, at -256.
const JBIG2HuffmanTable huffTableE[] = {{1, 1, 0, 0x0},
                                        {2, 2, 0, 0x2},
                                        {3, 3, 0, 0x6},
                                        {4, 4, 3, 0xe},
                                        {12, 5, 6, 0x1e},
                                        {76, 6, 32, 0x3e},
                                        {-255, 7, 8, 0x7e},
                                        {-256, 7, jbig2HuffmanLOW, 0x7f},
                                        {0, 0, jbig2HuffmanEOT, 0}};

// Rows are sorted by code length, not by value, because decodeInt depends on that order. Put in
// value order, the ranges join without gaps from -2048 to 2047, with the LOW row below and the
// 32-bit row above. Bits 1011 00001 give -32 + 1 = -31.
const JBIG2HuffmanTable huffTableF[] = {{0, 2, 7, 0x0},
                                        {128, 3, 7, 0x2},
                                        {256, 3, 8, 0x3},
                                        {-1024, 4, 9, 0x8},
                                        {-512, 4, 8, 0x9},
                                        {-256, 4, 7, 0xa},
                                        {-32, 4, 5, 0xb},
                                        {512, 4, 9, 0xc},
                                        {1024, 4, 10, 0xd},
                                        {-2048, 5, 10, 0x1c},
                                        {-128, 5, 6, 0x1d},
                                        {-64, 5, 5, 0x1e},
                                        {-2049, 6, jbig2HuffmanLOW, 0x3e},
                                        {2048, 6, 32, 0x3f},
                                        {0, 0, jbig2HuffmanEOT, 0}};

// No code is shorter than three bits. The ranges join from -1024 to 2047, with open rows on both
// sides. Bits 1011 00111 match the row at 0 and give 7.
const JBIG2HuffmanTable huffTableG[] = {{-512, 3, 8, 0x0},   {256, 3, 8, 0x1},
                                        {512, 3, 9, 0x2},    {1024, 3, 10, 0x3},
                                        {-1024, 4, 9, 0x8},  {-256, 4, 7, 0x9},
                                        {-32, 4, 5, 0xa},    {0, 4, 5, 0xb},
                                        {128, 4, 7, 0xc},    {-128, 5, 6, 0x1a},
                                        {-64, 5, 5, 0x1b},   {32, 5, 5, 0x1c},
                                        {64, 5, 6, 0x1d},    {-1025, 5, jbig2HuffmanLOW, 0x1e},
                                        {2048, 5, 32, 0x1f}, {0, 0, jbig2HuffmanEOT, 0}};

// Out-of-band is among the shortest codes here, 01. The first row covers both 0 and 1 with one
// extra bit, so 00 1 gives 1. Lengths jump from 2 to 3 bits as (1 + 1) << 1 = 4, the code of the
// third row.
const JBIG2HuffmanTable huffTableH[] = {{0, 2, 1, 0x0},       {0, 2, jbig2HuffmanOOB, 0x1},
                                        {4, 3, 4, 0x4},       {-1, 4, 0, 0xa},
                                        {22, 4, 4, 0xb},      {38, 4, 5, 0xc},
                                        {2, 5, 0, 0x1a},      {70, 5, 6, 0x1b},
                                        {134, 5, 7, 0x1c},    {3, 6, 0, 0x3a},
                                        {20, 6, 1, 0x3b},     {262, 6, 7, 0x3c},
                                        {646, 6, 10, 0x3d},   {-2, 7, 0, 0x7c},
                                        {390, 7, 8, 0x7d},    {-15, 8, 3, 0xfc},
                                        {-5, 8, 1, 0xfd},     {-7, 9, 1, 0x1fc},
                                        {-3, 9, 0, 0x1fd},    {-16, 9, jbig2HuffmanLOW, 0x1fe},
                                        {1670, 9, 32, 0x1ff}, {0, 0, jbig2HuffmanEOT, 0}};

// Code lengths and codes match huffTableH row by row; what differs is the bases and the extra
// bits. The first row spans -1 to 2, so zero is read as 00 01, which is -1 + 1.
const JBIG2HuffmanTable huffTableI[] = {{-1, 2, 2, 0x0},      {0, 2, jbig2HuffmanOOB, 0x1},
                                        {7, 3, 5, 0x4},       {-3, 4, 1, 0xa},
                                        {43, 4, 5, 0xb},      {75, 4, 6, 0xc},
                                        {3, 5, 1, 0x1a},      {139, 5, 7, 0x1b},
                                        {267, 5, 8, 0x1c},    {5, 6, 1, 0x3a},
                                        {39, 6, 2, 0x3b},     {523, 6, 8, 0x3c},
                                        {1291, 6, 11, 0x3d},  {-5, 7, 1, 0x7c},
                                        {779, 7, 9, 0x7d},    {-31, 8, 4, 0xfc},
                                        {-11, 8, 2, 0xfd},    {-15, 9, 2, 0x1fc},
                                        {-7, 9, 1, 0x1fd},    {-32, 9, jbig2HuffmanLOW, 0x1fe},
                                        {3339, 9, 32, 0x1ff}, {0, 0, jbig2HuffmanEOT, 0}};

// Three 2-bit codes come first, the third being out-of-band. No code has 3 or 4 bits, so the next
// one is (2 + 1) << 3 = 0x18. The first row spans -2 to 1, and the LOW row starts at -22.
const JBIG2HuffmanTable huffTableJ[] = {{-2, 2, 2, 0x0},      {6, 2, 6, 0x1},
                                        {0, 2, jbig2HuffmanOOB, 0x2}, {-3, 5, 0, 0x18},
                                        {2, 5, 0, 0x19},      {70, 5, 5, 0x1a},
                                        {3, 6, 0, 0x36},      {102, 6, 5, 0x37},
                                        {134, 6, 6, 0x38},    {198, 6, 7, 0x39},
                                        {326, 6, 8, 0x3a},    {582, 6, 9, 0x3b},
                                        {1094, 6, 10, 0x3c},  {-21, 7, 4, 0x7a},
                                        {-4, 7, 0, 0x7b},     {4, 7, 0, 0x7c},
                                        {2118, 7, 11, 0x7d},  {-5, 8, 0, 0xfc},
                                        {5, 8, 0, 0xfd},      {-22, 8, jbig2HuffmanLOW, 0xfe},
                                        {4166, 8, 32, 0xff},  {0, 0, jbig2HuffmanEOT, 0}};

// Results start at 1, with neither negative values nor out-of-band. No code has 3 bits, so the
// 4-bit codes start at (2 + 1) << 2 = 0xc. Bits 11101 10 give 9 + 2 = 11.
const JBIG2HuffmanTable huffTableK[] = {{1, 1, 0, 0x0},     {2, 2, 1, 0x2},
                                        {4, 4, 0, 0xc},     {5, 4, 1, 0xd},
                                        {7, 5, 1, 0x1c},    {9, 5, 2, 0x1d},
                                        {13, 6, 2, 0x3c},   {17, 7, 2, 0x7a},
                                        {21, 7, 3, 0x7b},   {29, 7, 4, 0x7c},
                                        {45, 7, 5, 0x7d},   {77, 7, 6, 0x7e},
                                        {141, 7, 32, 0x7f}, {0, 0, jbig2HuffmanEOT, 0}};

// Also starts at 1, but gives more short codes to low values than to wide ranges: the open range
// from 73 needs 8 bits. Bits 110 1 give 3 + 1 = 4.
const JBIG2HuffmanTable huffTableL[] = {{1, 1, 0, 0x0},    {2, 2, 0, 0x2},
                                        {3, 3, 1, 0x6},    {5, 5, 0, 0x1c},
                                        {6, 5, 1, 0x1d},   {8, 6, 1, 0x3c},
                                        {10, 7, 0, 0x7a},  {11, 7, 1, 0x7b},
                                        {13, 7, 2, 0x7c},  {17, 7, 3, 0x7d},
                                        {25, 7, 4, 0x7e},  {41, 8, 5, 0xfe},
                                        {73, 8, 32, 0xff}, {0, 0, jbig2HuffmanEOT, 0}};

// The row at 7 stands before the one at 3 because its code is shorter. Bits 101 110 give 7 + 6 =
// 13. The last two rows are those of huffTableK.
const JBIG2HuffmanTable huffTableM[] = {{1, 1, 0, 0x0},     {2, 3, 0, 0x4},
                                        {7, 3, 3, 0x5},     {3, 4, 0, 0xc},
                                        {5, 4, 1, 0xd},     {4, 5, 0, 0x1c},
                                        {15, 6, 1, 0x3a},   {17, 6, 2, 0x3b},
                                        {21, 6, 3, 0x3c},   {29, 6, 4, 0x3d},
                                        {45, 6, 5, 0x3e},   {77, 7, 6, 0x7e},
                                        {141, 7, 32, 0x7f}, {0, 0, jbig2HuffmanEOT, 0}};

// A closed set, -2 to 2, with no extra bits and no open range. The five codes use up the whole
// code space, so three bits at most settle a value: 100 is -2 and 111 is 2.
const JBIG2HuffmanTable huffTableN[] = {{0, 1, 0, 0x0},  {-2, 3, 0, 0x4},
                                        {-1, 3, 0, 0x5}, {1, 3, 0, 0x6},
                                        {2, 3, 0, 0x7},  {0, 0, jbig2HuffmanEOT, 0}};

// Mirrored around zero: for instance 11100 starts -4 to -3 and 11101 starts 3 to 4. Bits 11100 1
// give -4 + 1 = -3. The open rows begin at -25 and 25.
const JBIG2HuffmanTable huffTableO[] = {
    {0, 1, 0, 0x0},    {-1, 3, 0, 0x4},           {1, 3, 0, 0x5},  {-2, 4, 0, 0xc},
    {2, 4, 0, 0xd},    {-4, 5, 1, 0x1c},          {3, 5, 1, 0x1d}, {-8, 6, 2, 0x3c},
    {5, 6, 2, 0x3d},   {-24, 7, 4, 0x7c},         {9, 7, 4, 0x7d}, {-25, 7, jbig2HuffmanLOW, 0x7e},
    {25, 7, 32, 0x7f}, {0, 0, jbig2HuffmanEOT, 0}};
