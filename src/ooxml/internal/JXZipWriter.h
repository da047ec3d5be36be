// A small zip archive writer over zlib: deflated entries, CRC-32, DOS times.
//
// The archive is written to a temporary file beside its final path and renamed there by
// CloseZipZ; ZipAbort (and any failed close) deletes the temporary file, so a failure never
// leaves a partial archive nor touches a previous file of that name. Handles are used by one
// thread at a time.
#pragma once

#include <cstdint>

struct JXZipArchive;
typedef JXZipArchive* HZIP;
typedef unsigned long ZRESULT;

constexpr ZRESULT ZR_OK = 0;
constexpr ZRESULT ZR_NOFILE = 0x00000200;   // a source file cannot be opened or read
constexpr ZRESULT ZR_ARGS = 0x00010000;     // bad arguments or entry name
constexpr ZRESULT ZR_WRITE = 0x00000400;    // writing the archive failed
constexpr ZRESULT ZR_FLATE = 0x00000500;    // compression failed
constexpr ZRESULT ZR_TOOLARGE = 0x00000800; // beyond the 4 GB / 65535-entry limits

// A new archive for the path, or null on failure; password must be null.
HZIP CreateZip(const char* path, const char* password);
// Adds the file at sourcePath under entryName ("/"-separated, relative, without "..").
ZRESULT ZipAdd(HZIP zip, const char* entryName, const char* sourcePath);
// Writes the central directory and moves the archive into place; frees the handle whatever
// the result.
ZRESULT CloseZipZ(HZIP zip);
// Discards an unfinished archive and frees the handle.
void ZipAbort(HZIP zip);
// Always true for the handles made here (no reading side exists).
bool IsZipHandleZ(HZIP zip);
// True when the file is the archive being written (so a walk does not add it to itself).
bool ZipIsOwnFile(HZIP zip, uint64_t device, uint64_t inode);
