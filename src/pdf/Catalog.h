#ifndef JX_PDF_CATALOG_H
#define JX_PDF_CATALOG_H

#include "pdf/Object.h"

class PDFDoc;
class XRef;
class Page;
class PageAttrs;
class GList;
class GString;
class LinkDest;

// One node of the lazily read page tree.
class PageTreeNode {
public:
    PageTreeNode(Ref refA, int countA, PageTreeNode* parentA);
    ~PageTreeNode();
    PageTreeNode(const PageTreeNode&) = delete;
    PageTreeNode& operator=(const PageTreeNode&) = delete;

    Ref nodeRef;
    int pageCount;
    PageTreeNode* parentNode;
    GList* children = nullptr;           // PageTreeNode*, owned; null until read with Kids
    PageAttrs* inheritedAttrs = nullptr; // owned
};

// One embedded file: its name as code points and the reference to its stream.
class EmbeddedFile {
public:
    // Takes over `nameA` (gmallocn'd) and the reference in `streamRefA`.
    EmbeddedFile(unsigned int* nameA, int nameLenA, Object* streamRefA);
    ~EmbeddedFile();
    EmbeddedFile(const EmbeddedFile&) = delete;
    EmbeddedFile& operator=(const EmbeddedFile&) = delete;

    unsigned int* nameChars;
    int nameLength;
    Object streamObject;
};

// The document catalog and its lazily loaded page tree. Used by one thread.
class Catalog {
public:
    // Reads the catalog; isOk() tells the outcome. May throw GMemException.
    explicit Catalog(PDFDoc* docA);
    ~Catalog();
    Catalog(const Catalog&) = delete;
    Catalog& operator=(const Catalog&) = delete;

    bool isOk() const { return ok; }
    int getNumPages() const { return numPages; }
    // Page i (1-based), loaded on first use and cached; an empty page stands in for one that
    // cannot be read. Null when i lies outside 1..getNumPages().
    Page* getPage(int i);
    // Deletes the cached page i; the next getPage(i) loads it again.
    void doneWithPage(int i);
    // The reference of page i's dictionary; {-1, -1} when unknown.
    Ref* getPageRef(int i);
    // The page whose dictionary is object num gen, or 0.
    int findPage(int num, int gen);
    // A new destination for a named destination, or null.
    LinkDest* findDest(GString* name);
    // The metadata stream's bytes as a new string, or null.
    GString* readMetadata();

    int getNumEmbeddedFiles();
    unsigned int* getEmbeddedFileName(int i);
    int getEmbeddedFileNameLength(int i);
    // The embedded file's stream into obj; null (obj freed) when it is not a stream.
    Object* getEmbeddedFileStreamObj(int i, Object* obj);

    GString* getBaseURI() { return baseURI; }
    Object* getStructTreeRoot() { return &structTreeRoot; }
    Object* getDests() { return &dests; }
    Object* getNameTree() { return &nameTree; }
    Object* getOutline() { return &outline; }
    Object* getAcroForm() { return &acroForm; }
    Object* getOCProperties() { return &ocProperties; }

private:
    bool readPageTree(Object* catDict);
    int countPageTree(Object* pagesObj);
    void loadPage(int pageNum);
    Object* findDestInTree(Object* tree, GString* name, Object* obj);
    void readEmbeddedListFile(Object* catDict);
    void readEmbeddedFileTree(Object* node);
    void readFileAttachmentAnnots(Object* pageNodeRef);
    void readEmbeddedFile(Object* fileSpec, Object* name2);

    PDFDoc* doc;
    XRef* xref;
    PageTreeNode* pageTreeRoot = nullptr;
    Page** pages = nullptr;
    Ref* pageRefs = nullptr;
    int numPages = 0;
    Object dests;
    Object nameTree;
    GString* baseURI = nullptr;
    Object metadata;
    Object structTreeRoot;
    Object outline;
    Object acroForm;
    Object ocProperties;
    GList* embeddedFiles = nullptr;
    bool ok = true;
};

#endif
