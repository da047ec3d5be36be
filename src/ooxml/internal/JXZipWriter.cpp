#include "ooxml/internal/JXZipWriter.h"

#include "foundation/JXFileManager.h"
#include "foundation/JXOutputPath.h"
#include "foundation/JXSystem.h"
#include "foundation/jx_alloc.h"
#include "foundation/jx_utf8.h"
#include "ooxml/JXZipUtils.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <new>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <zlib.h>

struct JXZipEntry {
    std::string name;
    uint32_t crc = 0;
    uint32_t compressedSize = 0;
    uint32_t size = 0;
    uint16_t dosTime = 0;
    uint16_t dosDate = 0;
    uint16_t flags = 0;
    uint16_t method = 8; // deflate; 0 stores the bytes as they are
    uint32_t mode = 0;
    uint32_t headerOffset = 0;
};

struct JXZipArchive {
    std::string finalPath;
    std::string tempPath;
    FILE* file = nullptr;
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t folderDevice = 0; // the work folder the file is in
    uint64_t folderInode = 0;
    std::vector<JXZipEntry> entries;
    bool failed = false;
    // Where the last write-out to the disk was started.
    long writeBackAt = 0;
};

namespace {

constexpr uint64_t kZip32Limit = 0xFFFFFFFFull;

// A buffer that is written before it is read. Left uncleared, a large one costs only the
// pages a small archive's bytes reach, where clearing it touched them all.
std::unique_ptr<unsigned char[]> uncleared(size_t n) {
    return std::unique_ptr<unsigned char[]>(new unsigned char[n]);
}

void put16(std::vector<unsigned char>& b, uint32_t v) {
    b.push_back(v & 0xFF);
    b.push_back((v >> 8) & 0xFF);
}

void put32(std::vector<unsigned char>& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

bool writeAll(FILE* f, const void* data, size_t n) {
    if (fwrite(data, 1, n, f) == n)
        return true;
    JXFileNoteWriteError(errno);
    return false;
}

void dosDateTime(time_t mtime, uint16_t& dosTime, uint16_t& dosDate) {
    struct tm t = {};
    localtime_r(&mtime, &t);
    if (t.tm_year < 80) {
        t = {};
        t.tm_year = 80;
        t.tm_mday = 1;
    } else if (t.tm_year > 207) {
        t.tm_year = 207;
    }
    dosTime = static_cast<uint16_t>((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2));
    dosDate = static_cast<uint16_t>(((t.tm_year - 80) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
}

bool validEntryName(const char* name) {
    if (name == nullptr || name[0] == '\0' || name[0] == '/' || name[0] == '\\') {
        return false;
    }
    size_t len = strlen(name);
    if (len > 0xFFFF) {
        return false;
    }
    // No empty, "." or ".." component, whichever slash an unpacker splits at: it must never
    // leave its target folder.
    size_t start = 0;
    for (size_t i = 0; i <= len; ++i) {
        if (i == len || name[i] == '/' || name[i] == '\\') {
            size_t n = i - start;
            const char* p = name + start;
            if (n == 0 || (n == 1 && p[0] == '.') || (n == 2 && p[0] == '.' && p[1] == '.')) {
                return false;
            }
            start = i + 1;
        }
    }
    return true;
}

// The fields a local header and a central directory record share, from the version needed to
// extract to the name length.
void putEntryFields(std::vector<unsigned char>& out, const JXZipEntry& e) {
    put16(out, e.method == 0 ? 10 : 20);
    put16(out, e.flags);
    put16(out, e.method);
    put16(out, e.dosTime);
    put16(out, e.dosDate);
    put32(out, e.crc);
    put32(out, e.compressedSize);
    put32(out, e.size);
    put16(out, static_cast<uint32_t>(e.name.size()));
}

std::vector<unsigned char> localHeader(const JXZipEntry& e) {
    std::vector<unsigned char> h;
    put32(h, 0x04034b50);
    putEntryFields(h, e);
    put16(h, 0);
    h.insert(h.end(), e.name.begin(), e.name.end());
    return h;
}

// The parts are written once and read once by a word processor: a harder level than the
// fastest costs more time than the bytes it saves, and pictures are compressed already.
constexpr int kDeflateLevel = 1;

// A large part (the document's body) is cut into pieces deflated at the same time, each
// its own raw stream ended on a byte boundary with no final block but the last, so that
// their concatenation is one valid deflate stream; the packaging step at the end of a run
// then takes a fraction of the time a single stream would. Memory stays at a few pieces.
constexpr size_t kPieceSize = 256 * 1024;
constexpr unsigned kMaxPieceThreads = 8;
std::atomic<unsigned> gPieceThreadLimit{kMaxPieceThreads};

struct Piece {
    std::vector<unsigned char> in;
    std::vector<unsigned char> out;
    uLong crc = 0;
    bool last = false;
    bool ok = false;
    bool noMemory = false; // it failed for want of memory
};

// Starts a raw deflate stream; false when zlib refuses. Memory running out throws
// std::bad_alloc, so that the run names that and not the entry it was packing.
bool startDeflate(z_stream* zs) {
    jx_count_zlib_memory(*zs);
    int rc = deflateInit2(zs, kDeflateLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    if (rc == Z_MEM_ERROR)
        jx_throw_memory_ran_out();
    return rc == Z_OK;
}

// Runs on a thread of its own: nothing thrown leaves it, memory running out is noted instead.
void deflatePiece(Piece& p) {
    z_stream zs = {};
    p.crc = crc32(crc32(0L, Z_NULL, 0), p.in.data(), static_cast<uInt>(p.in.size()));
    try {
        // The bound covers a finished stream; a sync flush adds an empty stored block.
        p.out.resize(compressBound(static_cast<uLong>(p.in.size())) + 16);
        if (!startDeflate(&zs))
            return;
    } catch (const std::bad_alloc&) {
        p.noMemory = true;
        return;
    }
    zs.next_in = p.in.data();
    zs.avail_in = static_cast<uInt>(p.in.size());
    zs.next_out = p.out.data();
    zs.avail_out = static_cast<uInt>(p.out.size());
    int rc = deflate(&zs, p.last ? Z_FINISH : Z_SYNC_FLUSH);
    p.ok = zs.avail_in == 0 && (p.last ? rc == Z_STREAM_END : rc == Z_OK);
    p.out.resize(p.out.size() - zs.avail_out);
    deflateEnd(&zs);
}

// Reads up to `count` pieces; marks the piece that ends the file. False on a read error.
bool readPieces(FILE* in, std::vector<Piece>& pieces, unsigned count) {
    pieces.clear();
    while (pieces.size() < count) {
        Piece p;
        p.in.resize(kPieceSize);
        size_t n = fread(p.in.data(), 1, kPieceSize, in);
        if (ferror(in))
            return false;
        p.in.resize(n);
        int next = n == kPieceSize ? fgetc(in) : EOF;
        if (next == EOF) {
            if (ferror(in))
                return false;
            p.last = true;
            pieces.push_back(std::move(p));
            return true;
        }
        ungetc(next, in);
        pieces.push_back(std::move(p));
    }
    return true;
}

// Deflates the source into the archive piece by piece on several threads; fills the entry's
// sizes and CRC.
JXZipResult deflateFileInPieces(FILE* in, FILE* out, JXZipEntry& e, unsigned threads) {
    uint64_t total = 0, written = 0;
    uLong crc = crc32(0L, Z_NULL, 0);
    std::vector<Piece> pieces;
    bool done = false;
    while (!done) {
        if (!readPieces(in, pieces, threads))
            return JXZipResult_NoFile;
        std::vector<std::thread> running;
        for (size_t i = 1; i < pieces.size(); ++i) {
            try {
                running.emplace_back(deflatePiece, std::ref(pieces[i]));
            } catch (...) {
                break; // the pieces left over are done here below
            }
        }
        deflatePiece(pieces[0]);
        for (auto& t : running)
            t.join();
        for (size_t i = running.size() + 1; i < pieces.size(); ++i)
            deflatePiece(pieces[i]);
        for (Piece& p : pieces) {
            if (p.noMemory)
                jx_throw_memory_ran_out();
            if (!p.ok)
                return JXZipResult_CompressFailed;
            total += p.in.size();
            written += p.out.size();
            if (total > kZip32Limit || written > kZip32Limit)
                return JXZipResult_TooLarge;
            if (!writeAll(out, p.out.data(), p.out.size()))
                return JXZipResult_WriteFailed;
            crc = crc32_combine(crc, p.crc, static_cast<z_off_t>(p.in.size()));
            done = done || p.last;
        }
    }
    e.crc = static_cast<uint32_t>(crc);
    e.size = static_cast<uint32_t>(total);
    e.compressedSize = static_cast<uint32_t>(written);
    return JXZipResult_OK;
}

// True when the file starts as a PNG or a JPEG: its data is compressed already, and deflating
// it again took the packaging step's time to save about a tenth of its bytes.
bool compressedPicture(const unsigned char* data, size_t n);

bool compressedPicture(FILE* in) {
    unsigned char head[8];
    size_t n = fread(head, 1, sizeof head, in);
    rewind(in);
    return compressedPicture(head, n);
}

bool compressedPicture(const unsigned char* data, size_t n) {
    static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    static const unsigned char kJpeg[3] = {0xFF, 0xD8, 0xFF};
    return (n >= sizeof kPng && memcmp(data, kPng, sizeof kPng) == 0) ||
           (n >= sizeof kJpeg && memcmp(data, kJpeg, sizeof kJpeg) == 0);
}

// Deflates the bytes into out as one finished stream; false on failure.
bool deflateBytes(const unsigned char* data, size_t n, std::vector<unsigned char>& out) {
    z_stream zs = {};
    out.resize(compressBound(static_cast<uLong>(n)));
    if (!startDeflate(&zs))
        return false;
    zs.next_in = const_cast<unsigned char*>(data);
    zs.avail_in = static_cast<uInt>(n);
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    bool ok = deflate(&zs, Z_FINISH) == Z_STREAM_END;
    out.resize(out.size() - zs.avail_out);
    deflateEnd(&zs);
    return ok;
}

// Copies the source into the archive unchanged; fills the entry's sizes and CRC.
JXZipResult storeFile(FILE* in, FILE* out, JXZipEntry& e) {
    constexpr size_t kStoreBuffer = 256 * 1024;
    std::unique_ptr<unsigned char[]> buf = uncleared(kStoreBuffer);
    uint64_t total = 0;
    uLong crc = crc32(0L, Z_NULL, 0);
    for (;;) {
        size_t n = fread(buf.get(), 1, kStoreBuffer, in);
        if (ferror(in))
            return JXZipResult_NoFile;
        if (n == 0)
            break;
        total += n;
        if (total > kZip32Limit)
            return JXZipResult_TooLarge;
        crc = crc32(crc, buf.get(), static_cast<uInt>(n));
        if (!writeAll(out, buf.get(), n))
            return JXZipResult_WriteFailed;
    }
    e.crc = static_cast<uint32_t>(crc);
    e.size = static_cast<uint32_t>(total);
    e.compressedSize = static_cast<uint32_t>(total);
    return JXZipResult_OK;
}

// Deflates the source into the archive; fills the entry's sizes and CRC.
JXZipResult deflateFile(FILE* in, FILE* out, JXZipEntry& e) {
    z_stream zs = {};
    std::vector<unsigned char> inBuf(64 * 1024), outBuf(64 * 1024);
    if (!startDeflate(&zs)) {
        return JXZipResult_CompressFailed;
    }
    uint64_t total = 0, written = 0;
    uLong crc = crc32(0L, Z_NULL, 0);
    JXZipResult result = JXZipResult_OK;
    int flush = Z_NO_FLUSH;
    do {
        size_t n = fread(inBuf.data(), 1, inBuf.size(), in);
        if (ferror(in)) {
            result = JXZipResult_NoFile;
            break;
        }
        total += n;
        if (total > kZip32Limit) {
            result = JXZipResult_TooLarge;
            break;
        }
        crc = crc32(crc, inBuf.data(), static_cast<uInt>(n));
        flush = feof(in) ? Z_FINISH : Z_NO_FLUSH;
        zs.next_in = inBuf.data();
        zs.avail_in = static_cast<uInt>(n);
        do {
            zs.next_out = outBuf.data();
            zs.avail_out = static_cast<uInt>(outBuf.size());
            int rc = deflate(&zs, flush);
            if (rc == Z_STREAM_ERROR) {
                result = JXZipResult_CompressFailed;
                break;
            }
            size_t have = outBuf.size() - zs.avail_out;
            written += have;
            if (written > kZip32Limit) {
                result = JXZipResult_TooLarge;
                break;
            }
            if (!writeAll(out, outBuf.data(), have)) {
                result = JXZipResult_WriteFailed;
                break;
            }
        } while (zs.avail_out == 0);
    } while (result == JXZipResult_OK && flush != Z_FINISH);
    deflateEnd(&zs);
    if (result == JXZipResult_OK) {
        e.crc = static_cast<uint32_t>(crc);
        e.size = static_cast<uint32_t>(total);
        e.compressedSize = static_cast<uint32_t>(written);
    }
    return result;
}

void discard(HZIP zip) {
    if (zip->file) {
        fclose(zip->file);
        zip->file = nullptr;
    }
    if (!zip->tempPath.empty()) {
        JXOutputTempFileDiscard(zip->tempPath);
    }
    delete zip;
}

} // namespace

HZIP CreateZip(const char* path, const char* password) {
    if (path == nullptr || path[0] == '\0' || password != nullptr) {
        return nullptr;
    }
    std::string finalPath(path);
    // A private file in a work folder beside the archive, renamed over it once complete.
    std::string temp;
    int fd = JXOutputTempFileOpen(finalPath, &temp);
    if (fd < 0) {
        return nullptr;
    }
    FILE* f = fdopen(fd, "w+b");
    if (f == nullptr) {
        close(fd);
        JXOutputTempFileDiscard(temp);
        return nullptr;
    }
    // Entries arrive as many small writes: fewer, larger writes to the file.
    setvbuf(f, nullptr, _IOFBF, 256 * 1024);
    HZIP zip = new JXZipArchive;
    zip->finalPath = finalPath;
    zip->tempPath = temp;
    zip->file = f;
    struct stat st;
    if (fstat(fd, &st) == 0) {
        zip->device = st.st_dev;
        zip->inode = st.st_ino;
    }
    if (stat(temp.substr(0, temp.rfind('/')).c_str(), &st) == 0) {
        zip->folderDevice = st.st_dev;
        zip->folderInode = st.st_ino;
    }
    return zip;
}

void JXZipSetThreadLimit(unsigned threads) {
    gPieceThreadLimit = threads < 1 ? 1 : threads;
}

namespace {

// A smaller file is read whole and its entry written in one go, header first with its sizes and
// CRC known: no seek back, which would write out the buffer once per picture. Larger ones are
// deflated in pieces on several threads.
constexpr size_t kWholeFileLimit = 2 * kPieceSize;

// The entry's name, flags, time and permissions; false for a bad name.
bool startEntry(JXZipEntry& e, const char* entryName, time_t mtime, uint32_t mode) {
    if (!validEntryName(entryName))
        return false;
    e.name = entryName;
    for (unsigned char c : e.name) {
        if (c >= 0x80) {
            e.flags = 0x0800; // the name is UTF-8
            break;
        }
    }
    dosDateTime(mtime, e.dosTime, e.dosDate);
    e.mode = mode & 0777;
    return true;
}

// Takes the archive back to where a failed entry started, so it can still be completed.
void dropPartialEntry(HZIP zip, long start) {
    fflush(zip->file);
    if (ftruncate(fileno(zip->file), start) != 0 || fseek(zip->file, start, SEEK_SET) != 0)
        zip->failed = true;
}

// An archive built while pages are converted is written out to the disk as it grows, so the
// sync before it is moved into place has little left to wait for. Only a hint: the sync at
// the end still decides.
constexpr long kWriteBackStep = 4 << 20;

void startWriteBack(HZIP zip) {
    long at = ftell(zip->file);
    if (at < 0 || at - zip->writeBackAt < kWriteBackStep)
        return;
    zip->writeBackAt = at;
    sync_file_range(fileno(zip->file), 0, 0, SYNC_FILE_RANGE_WRITE);
}

// Appends the entry, whose sizes and CRC are set, and the n stored or deflated bytes that
// writeBody writes into the archive (false on failure).
template <typename Body>
JXZipResult appendEntryWith(HZIP zip, JXZipEntry& e, uint64_t n, Body&& writeBody) {
    if (zip->entries.size() >= 0xFFFF || n > kZip32Limit)
        return JXZipResult_TooLarge;
    long start = ftell(zip->file);
    if (start < 0 || static_cast<uint64_t>(start) > kZip32Limit) {
        zip->failed = true;
        return start < 0 ? JXZipResult_WriteFailed : JXZipResult_TooLarge;
    }
    e.headerOffset = static_cast<uint32_t>(start);
    std::vector<unsigned char> header = localHeader(e);
    if (!writeAll(zip->file, header.data(), header.size()) || !writeBody()) {
        dropPartialEntry(zip, start);
        return JXZipResult_WriteFailed;
    }
    zip->entries.push_back(e);
    startWriteBack(zip);
    return JXZipResult_OK;
}

JXZipResult appendEntry(HZIP zip, JXZipEntry& e, const unsigned char* data, size_t n) {
    return appendEntryWith(zip, e, n, [&] { return writeAll(zip->file, data, n); });
}

// Stores pictures, deflates anything else, then appends the entry.
JXZipResult appendBytes(HZIP zip, JXZipEntry& e, const unsigned char* data, size_t size) {
    e.crc = static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), data, static_cast<uInt>(size)));
    e.size = static_cast<uint32_t>(size);
    if (compressedPicture(data, size)) {
        e.method = 0;
        e.compressedSize = e.size;
        return appendEntry(zip, e, data, size);
    }
    std::vector<unsigned char> packed;
    if (!deflateBytes(data, size, packed))
        return JXZipResult_CompressFailed;
    e.compressedSize = static_cast<uint32_t>(packed.size());
    return appendEntry(zip, e, packed.data(), packed.size());
}

// The size bytes of the file open at fd, read straight into data (one call as a rule, and no
// buffer of the limit's size zeroed for each picture); a file found shorter gives what it holds.
// False on a read error.
bool readWholeFile(int fd, size_t size, std::vector<unsigned char>& data) {
    data.resize(size);
    ssize_t got = JXFileReadAll(fd, data.data(), size);
    if (got < 0)
        return false;
    data.resize(static_cast<size_t>(got));
    return true;
}

} // namespace

JXZipResult ZipAdd(HZIP zip, const char* entryName, const char* sourcePath) {
    if (zip == nullptr || zip->file == nullptr || sourcePath == nullptr ||
        !validEntryName(entryName)) {
        return JXZipResult_BadArguments;
    }
    if (zip->entries.size() >= 0xFFFF) {
        return JXZipResult_TooLarge;
    }
    FILE* in = fopen(sourcePath, "rb");
    if (in == nullptr) {
        return JXZipResult_NoFile;
    }
    struct stat st;
    if (fstat(fileno(in), &st) != 0 || !S_ISREG(st.st_mode)) {
        fclose(in);
        return JXZipResult_NoFile;
    }
    JXZipEntry e;
    startEntry(e, entryName, st.st_mtime, st.st_mode);
    if (static_cast<uint64_t>(st.st_size) <= kWholeFileLimit) {
        std::vector<unsigned char> data;
        bool read = readWholeFile(fileno(in), static_cast<size_t>(st.st_size), data);
        fclose(in);
        return read ? appendBytes(zip, e, data.data(), data.size()) : JXZipResult_NoFile;
    }
    if (compressedPicture(in)) {
        e.method = 0;
    }
    long start = ftell(zip->file);
    if (start < 0 || static_cast<uint64_t>(start) > kZip32Limit) {
        fclose(in);
        zip->failed = true;
        return start < 0 ? JXZipResult_WriteFailed : JXZipResult_TooLarge;
    }
    e.headerOffset = static_cast<uint32_t>(start);
    std::vector<unsigned char> header = localHeader(e);
    JXZipResult result = writeAll(zip->file, header.data(), header.size())
                             ? JXZipResult_OK
                             : JXZipResult_WriteFailed;
    if (result == JXZipResult_OK) {
        unsigned threads =
            std::min({kMaxPieceThreads, gPieceThreadLimit.load(), JXSystemProcessorCount()});
        if (e.method == 0) {
            result = storeFile(in, zip->file, e);
        } else if (threads > 1) {
            result = deflateFileInPieces(in, zip->file, e, threads);
        } else {
            result = deflateFile(in, zip->file, e);
        }
    }
    fclose(in);
    if (result == JXZipResult_OK) {
        // The sizes and CRC are known now: rewrite the header in place.
        header = localHeader(e);
        long end = ftell(zip->file);
        if (end < 0 || fseek(zip->file, start, SEEK_SET) != 0 ||
            !writeAll(zip->file, header.data(), header.size()) ||
            fseek(zip->file, end, SEEK_SET) != 0) {
            // A seek writes out the buffer first: a full disk shows here.
            JXFileNoteWriteError(errno);
            result = JXZipResult_WriteFailed;
        }
    }
    if (result != JXZipResult_OK) {
        dropPartialEntry(zip, start);
        return result;
    }
    zip->entries.push_back(e);
    return JXZipResult_OK;
}

constexpr size_t kMemoryEntryLimit = size_t(1) << 30;

JXZipResult ZipAddBytes(HZIP zip, const char* entryName, const void* data, size_t size) {
    if (zip == nullptr || zip->file == nullptr || (data == nullptr && size > 0))
        return JXZipResult_BadArguments;
    // The CRC and the deflating take the size, and deflate's bound on the output, in one piece.
    if (size > kMemoryEntryLimit)
        return JXZipResult_TooLarge;
    JXZipEntry e;
    if (!startEntry(e, entryName, time(nullptr), 0644))
        return JXZipResult_BadArguments;
    return appendBytes(zip, e, static_cast<const unsigned char*>(data), size);
}

struct JXZipDeflatedPart {
    z_stream zs = {};
    bool started = false;
    bool ended = false;
    bool failed = false;
    uLong crc = crc32(0L, Z_NULL, 0);
    uint64_t size = 0;
    // The compressed bytes go to a file as the buffer fills, so that a long document's main
    // part does not sit in memory until the end.
    int fd = -1;
    std::string path;
    std::unique_ptr<unsigned char[]> out;
    size_t outSize = 0;
    size_t used = 0;     // bytes in out not yet in the file
    uint64_t packed = 0; // compressed bytes in all
};

namespace {

constexpr size_t kPartBuffer = 256 * 1024;

bool writeFd(int fd, const unsigned char* data, size_t n) {
    while (n > 0) {
        ssize_t w = write(fd, data, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            JXFileNoteWriteError(w < 0 ? errno : ENOSPC);
            return false;
        }
        data += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// Runs deflate over the input with the flush given, writing the output to the part's file as
// the buffer fills; false on failure. Never throws: it runs under the stream's callbacks.
bool deflateInto(JXZipDeflatedPart* part, int flush) {
    for (;;) {
        if (part->outSize - part->used < 64 * 1024) {
            if (!writeFd(part->fd, part->out.get(), part->used))
                return false;
            part->used = 0;
        }
        part->zs.next_out = part->out.get() + part->used;
        part->zs.avail_out = static_cast<uInt>(part->outSize - part->used);
        uInt room = part->zs.avail_out;
        int rc = deflate(&part->zs, flush);
        part->used += room - part->zs.avail_out;
        part->packed += room - part->zs.avail_out;
        if (rc == Z_STREAM_ERROR || part->packed > kZip32Limit)
            return false;
        if (flush == Z_FINISH ? rc == Z_STREAM_END
                              : part->zs.avail_in == 0 && part->zs.avail_out != 0)
            return true;
    }
}

ssize_t writeDeflatedPart(void* cookie, const char* data, size_t n) {
    auto* part = static_cast<JXZipDeflatedPart*>(cookie);
    part->size += n;
    if (part->failed || part->ended || part->size > kZip32Limit) {
        part->failed = true;
        return 0;
    }
    auto* bytes = reinterpret_cast<const unsigned char*>(data);
    for (size_t at = 0; at < n;) {
        uInt step = static_cast<uInt>(std::min<size_t>(n - at, 1u << 30));
        part->crc = crc32(part->crc, bytes + at, step);
        part->zs.next_in = const_cast<unsigned char*>(bytes + at);
        part->zs.avail_in = step;
        if (!deflateInto(part, Z_NO_FLUSH)) {
            part->failed = true;
            return 0;
        }
        at += step;
    }
    return static_cast<ssize_t>(n);
}

// Only the place where the next write goes can be asked for (a writer seeks to the end before
// it starts): the written bytes are compressed already.
int seekDeflatedPart(void* cookie, off64_t* offset, int whence) {
    auto* part = static_cast<JXZipDeflatedPart*>(cookie);
    auto end = static_cast<off64_t>(part->size);
    if ((whence == SEEK_SET && *offset == end) || (whence != SEEK_SET && *offset == 0)) {
        *offset = end;
        return 0;
    }
    return -1;
}

int closeDeflatedPart(void* cookie) {
    auto* part = static_cast<JXZipDeflatedPart*>(cookie);
    if (!part->failed && !part->ended) {
        part->zs.next_in = nullptr;
        part->zs.avail_in = 0;
        part->failed =
            !deflateInto(part, Z_FINISH) || !writeFd(part->fd, part->out.get(), part->used);
        part->used = 0;
    }
    part->ended = true;
    // Its work is done: the buffer goes now rather than with the part.
    part->out.reset();
    part->outSize = 0;
    return part->failed ? EOF : 0;
}

} // namespace

JXZipDeflatedPart* JXZipNewDeflatedPart(const char* filePath) {
    if (filePath == nullptr || filePath[0] == '\0')
        return nullptr;
    auto* part = new JXZipDeflatedPart;
    try {
        part->path = filePath;
        part->out = uncleared(kPartBuffer);
        part->outSize = kPartBuffer;
    } catch (const std::bad_alloc&) {
        delete part;
        throw;
    }
    part->fd = open(filePath, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (part->fd < 0) {
        if (errno != EEXIST)
            JXFileNoteWriteError(errno);
        delete part;
        return nullptr;
    }
    jx_count_zlib_memory(part->zs);
    int rc = deflateInit2(&part->zs, kDeflateLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    if (rc != Z_OK) {
        JXZipFreeDeflatedPart(part);
        if (rc == Z_MEM_ERROR)
            jx_throw_memory_ran_out();
        return nullptr;
    }
    part->started = true;
    return part;
}

FILE* JXZipOpenDeflatedPart(JXZipDeflatedPart* part) {
    if (part == nullptr || part->ended)
        return nullptr;
    cookie_io_functions_t io = {};
    io.write = writeDeflatedPart;
    io.seek = seekDeflatedPart;
    io.close = closeDeflatedPart;
    FILE* stream = fopencookie(part, "w", io);
    if (stream == nullptr && errno == ENOMEM)
        jx_throw_memory_ran_out();
    // Fewer, larger calls into deflate.
    if (stream != nullptr)
        setvbuf(stream, nullptr, _IOFBF, 64 * 1024);
    return stream;
}

JXZipResult ZipAddDeflatedPart(HZIP zip, const char* entryName, const JXZipDeflatedPart* part) {
    if (zip == nullptr || zip->file == nullptr || part == nullptr)
        return JXZipResult_BadArguments;
    if (!part->ended || part->failed)
        return JXZipResult_CompressFailed;
    JXZipEntry e;
    if (!startEntry(e, entryName, time(nullptr), 0644))
        return JXZipResult_BadArguments;
    e.crc = static_cast<uint32_t>(part->crc);
    e.size = static_cast<uint32_t>(part->size);
    e.compressedSize = static_cast<uint32_t>(part->packed);
    bool readFailed = false;
    JXZipResult result = appendEntryWith(zip, e, part->packed, [&] {
        const size_t room = static_cast<size_t>(std::min<uint64_t>(kPartBuffer, part->packed));
        std::unique_ptr<unsigned char[]> buf = uncleared(std::max<size_t>(room, 1));
        for (uint64_t at = 0; at < part->packed;) {
            size_t want = static_cast<size_t>(std::min<uint64_t>(room, part->packed - at));
            ssize_t n = pread(part->fd, buf.get(), want, static_cast<off_t>(at));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                readFailed = true;
                return false;
            }
            if (!writeAll(zip->file, buf.get(), static_cast<size_t>(n)))
                return false;
            at += static_cast<uint64_t>(n);
        }
        return true;
    });
    return readFailed ? JXZipResult_NoFile : result;
}

void JXZipFreeDeflatedPart(JXZipDeflatedPart* part) {
    if (part == nullptr)
        return;
    if (part->started)
        deflateEnd(&part->zs);
    if (part->fd >= 0) {
        close(part->fd);
        unlink(part->path.c_str());
    }
    delete part;
}

JXZipResult CloseZipZ(HZIP zip) {
    if (zip == nullptr) {
        return JXZipResult_BadArguments;
    }
    if (zip->failed || zip->file == nullptr) {
        discard(zip);
        return JXZipResult_WriteFailed;
    }
    long dirStart = ftell(zip->file);
    std::vector<unsigned char> dir;
    for (const JXZipEntry& e : zip->entries) {
        put32(dir, 0x02014b50);
        put16(dir, (3 << 8) | 20); // made on Unix
        putEntryFields(dir, e);
        put16(dir, 0);
        put16(dir, 0);
        put16(dir, 0);
        put16(dir, 0);
        put32(dir, (0100000u | e.mode) << 16);
        put32(dir, e.headerOffset);
        dir.insert(dir.end(), e.name.begin(), e.name.end());
    }
    JXZipResult result = JXZipResult_OK;
    if (dirStart < 0 || static_cast<uint64_t>(dirStart) + dir.size() > kZip32Limit) {
        result = JXZipResult_TooLarge;
    } else {
        uint32_t dirSize = static_cast<uint32_t>(dir.size());
        put32(dir, 0x06054b50);
        put16(dir, 0);
        put16(dir, 0);
        put16(dir, static_cast<uint32_t>(zip->entries.size()));
        put16(dir, static_cast<uint32_t>(zip->entries.size()));
        put32(dir, dirSize);
        put32(dir, static_cast<uint32_t>(dirStart));
        put16(dir, 0);
        if (!writeAll(zip->file, dir.data(), dir.size()) || fflush(zip->file) != 0 ||
            fsync(fileno(zip->file)) != 0) {
            JXFileNoteWriteError(errno);
            result = JXZipResult_WriteFailed;
        }
    }
    if (result == JXZipResult_OK) {
        int rc = fclose(zip->file);
        zip->file = nullptr;
        if (rc != 0 || !JXOutputFileCommit(zip->tempPath, zip->finalPath)) {
            result = JXZipResult_WriteFailed;
        }
    }
    discard(zip);
    return result;
}

void JXZipAbort(HZIP zip) {
    if (zip != nullptr) {
        discard(zip);
    }
}

bool JXZipIsOwnFile(HZIP zip, uint64_t device, uint64_t inode) {
    return zip != nullptr && ((zip->device == device && zip->inode == inode) ||
                              (zip->folderDevice == device && zip->folderInode == inode));
}
