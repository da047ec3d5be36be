// Checked allocation for the PDF parser: sizes are signed ints and every failure throws
// GMemException instead of ending the process, so a hostile size can be caught where the
// document or page work started.
#ifndef JX_PDF_GMEM_H
#define JX_PDF_GMEM_H

// Thrown by value on a negative or overflowing size and on exhausted memory. Not derived
// from std::exception on purpose: callers catch it by name at the document and page level.
class GMemException {
public:
    GMemException() {}
};

// Size 0 gives null; a negative size or failed malloc throws.
void* gmalloc(int size);
// Size 0 frees p and gives null; null p allocates. On a throw p is left untouched.
void* grealloc(void* p, int size);
// count 0 gives null; count < 0, itemSize <= 0 or count * itemSize >= 2^31 - 1 throws.
void* gmallocn(int count, int itemSize);
// As gmallocn, with the bytes zeroed; a large buffer is asked of the system in large pages.
void* gcallocn(int count, int itemSize);
// count 0 frees p and gives null; the same overflow checks as gmallocn.
void* greallocn(void* p, int count, int itemSize);
// Accepts null.
void gfree(void* p);
// A gmalloc'd copy of s with its NUL; release with gfree.
char* copyString(const char* s);

#endif
