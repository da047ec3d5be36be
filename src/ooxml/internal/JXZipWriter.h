// A small zip archive writer over zlib: deflated entries (PNG and JPEG files stored as they
// are), CRC-32, DOS times.
//
// The archive is written to a private file in a work folder beside its final path and renamed
// there by CloseZipZ, with the mode of the file it replaces; JXZipAbort (and any failed close)
// deletes the work folder, so a failure never leaves a partial archive nor touches a previous
// file of that name. Handles are used by one thread at a time.
#pragma once

#include <cstdint>
#include <cstdio>

struct JXZipArchive;
typedef JXZipArchive* HZIP;
// What an archive operation came to; OK is zero.
enum JXZipResult {
    JXZipResult_OK = 0,
    JXZipResult_NoFile,         // a source file cannot be opened or read
    JXZipResult_BadArguments,   // bad arguments or entry name
    JXZipResult_WriteFailed,    // writing the archive failed
    JXZipResult_CompressFailed, // compression failed
    JXZipResult_TooLarge        // beyond the 4 GB / 65535-entry limits
};

// A new archive for the path, or null on failure; password must be null.
HZIP CreateZip(const char* path, const char* password);
// Adds the file at sourcePath under entryName ("/"-separated, relative, without "..").
JXZipResult ZipAdd(HZIP zip, const char* entryName, const char* sourcePath);
// Adds the size bytes at data under entryName, dated now; a small part made in memory needs no
// file of its own. More than 1 GiB is refused as too large.
JXZipResult ZipAddBytes(HZIP zip, const char* entryName, const void* data, size_t size);

// A part deflated as it is written, for an entry added when it is complete: a large part is
// then compressed while the rest of the work goes on, instead of being written out whole and
// compressed at the end. The compressed bytes wait in a file, not in memory.
struct JXZipDeflatedPart;
// A new empty part whose compressed bytes go to a new file at filePath (not one that exists),
// or null; free it with JXZipFreeDeflatedPart, which deletes the file. Memory running out
// throws std::bad_alloc, here and in JXZipOpenDeflatedPart.
JXZipDeflatedPart* JXZipNewDeflatedPart(const char* filePath);
// A stream whose writes the part deflates; closing it ends the part, and fclose fails when any
// write or the compression failed. Null on failure. Open one stream per part, and close it
// before the part is freed.
FILE* JXZipOpenDeflatedPart(JXZipDeflatedPart* part);
// Adds an ended part under entryName, dated now; a part not ended or failed is refused.
JXZipResult ZipAddDeflatedPart(HZIP zip, const char* entryName, const JXZipDeflatedPart* part);
void JXZipFreeDeflatedPart(JXZipDeflatedPart* part);
// Writes the central directory and moves the archive into place; frees the handle whatever
// the result.
JXZipResult CloseZipZ(HZIP zip);
// Discards an unfinished archive and frees the handle.
void JXZipAbort(HZIP zip);
// True when the file is the archive being written, or the folder is the work folder it is
// written in (so a walk does not add it to itself).
bool JXZipIsOwnFile(HZIP zip, uint64_t device, uint64_t inode);
