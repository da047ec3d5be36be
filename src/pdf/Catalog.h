#ifndef JX_PDF_CATALOG_H
#define JX_PDF_CATALOG_H

#include "pdf/Object.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

class PDFDoc;
class XRef;
class Page;
class PageAttrs;
class GList;
class GString;
class LinkDest;

// One kid of a page tree node as its parent's Kids gave it: the kid's reference and the pages
// below it (1 for a page). Kept small: a flat tree has one per page in every document copy.
struct PageTreeKid {
    Ref ref;
    int count;
};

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
    // Null until read with Kids. Only kids that are nodes with kids of their own get a
    // PageTreeNode, made when a page below them is first asked for.
    std::vector<PageTreeKid>* kids = nullptr;
    std::map<int, PageTreeNode*> kidNodes; // owned, by position in kids
    PageAttrs* inheritedAttrs = nullptr;   // owned
    // Page index just past each kid (running sum of their counts), so that a page is found
    // among thousands of kids by bisection; empty until first needed, or when a count is
    // negative and only the walk in order gives the file's meaning.
    std::vector<long long> childEnds;
};

// The pages of a document whose page tree is whole (every node a readable dictionary, kid
// counts that add up, no loops) as a list: each page's reference and the inner node it hangs
// from, and the embedded files its pages' annotations name. Built once and then only read:
// the document copies that worker threads open share it instead of each reading every node
// and annotation of the tree again, which on a long document multiplied that work and its
// memory by the workers.
struct SharedPageTable {
    struct Node {
        Ref ref;
        int parent;    // index in nodes, -1 for the root
        bool hasAttrs; // the dictionary holds a key that page attributes read
    };
    std::vector<Node> nodes; // the root first
    std::vector<Ref> pageRefs;
    std::vector<int> pageNodes; // the node each page hangs from
};

// The way from the AcroForm to a form field node: the node's own reference, or, for a node
// given directly inside another, the reference of the nearest node above it given by reference
// ({-1, -1}: the Fields array itself) and the positions in the arrays below it.
struct FormFieldWay {
    Ref anchor = {-1, -1};
    std::vector<int> positions;
};

// A terminal node of the form field tree, as the walk from the AcroForm's Fields meets it: its
// reference and, when its appearance takes the field from the node whose Kids led to it (it
// names no Parent of its own), the position of the way to that node; -1 otherwise.
struct FormFieldLeaf {
    Ref ref;
    int parentWay;
};

// The terminal nodes of a document's form field tree in walk order, by reference only. The
// walk reads the whole tree, so it is made once for the document and shared by its copies
// (every worker's): a page fetches the dictionaries of its own leaves and drops them with the
// page, instead of every copy holding every leaf's dictionaries for the rest of the run.
class FormFieldIndex {
public:
    FormFieldIndex() = default;
    FormFieldIndex(const FormFieldIndex&) = delete;
    FormFieldIndex& operator=(const FormFieldIndex&) = delete;

    // Fills the index with `walk` unless that was done: one caller walks while any other
    // waits. A walk that throws leaves the index empty for the next caller, and the exception
    // goes on.
    template <typename Walk> void buildOnce(Walk&& walk) {
        if (built.load(std::memory_order_acquire)) {
            return;
        }
        std::lock_guard<std::mutex> lock(mutex);
        if (built.load(std::memory_order_relaxed)) {
            return;
        }
        try {
            walk(*this);
            finish();
        } catch (...) {
            clear();
            throw;
        }
        built.store(true, std::memory_order_release);
    }
    // While walking: appends a leaf; parentWay may be null.
    void addLeaf(Ref ref, const FormFieldWay* parentWay);

    // Once built: the positions of the leaves with reference `ref`, in walk order, appended
    // to out.
    void find(Ref ref, std::vector<size_t>* out) const;
    const FormFieldLeaf& leaf(size_t i) const { return leaves[i]; }
    const FormFieldWay& parentWay(const FormFieldLeaf& l) const { return parentWays[l.parentWay]; }
    size_t size() const { return leaves.size(); }

private:
    void finish();
    void clear();

    std::mutex mutex;
    std::atomic<bool> built{false};
    std::vector<FormFieldLeaf> leaves;
    std::vector<FormFieldWay> parentWays;
    // (reference, position) of every leaf, sorted.
    std::vector<std::pair<std::pair<int, int>, size_t>> byRef;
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
    // Reads the catalog; isOk() tells the outcome. May throw GMemException. With the
    // document's shared page table the tree is not read: the table gives the pages.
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
    // The index of the form field tree's leaves, made empty here on first use unless the
    // document's copies share one (setFormFieldIndex); the annotation layer fills it.
    FormFieldIndex* getFormFieldIndex();
    void setFormFieldIndex(std::shared_ptr<FormFieldIndex> index) {
        formFieldIndex = std::move(index);
    }
    Object* getOCProperties() { return &ocProperties; }

    // The page table of this catalog's tree for the copies of its document; null when the
    // tree is not whole (the copies then read it themselves, with its reports).
    std::shared_ptr<const SharedPageTable> makeSharedPageTable();

    // True when the page tree was lost and the pages were found by their dictionaries.
    bool pagesRecovered() const { return recoveredPages; }

private:
    bool readPageTree(Object* catDict);
    // A lost page tree: the file's page dictionaries, in object order, become the pages.
    bool recoverPages();
    void allocatePageSlots();
    // The slot's page and reference, in the arrays or, with the shared table, among the held.
    Page*& pageSlot(int slot);
    Ref& pageRefSlot(int slot);
    int countPageTree(Object* pagesObj);
    void loadPage(int pageNum);
    // The table's way to page pageNum: its parent's attributes and its own dictionary.
    void loadSharedPage(int pageNum);
    // The attributes that node i of the table hands down; null when its dictionary is gone.
    PageAttrs* sharedNodeAttrs(int i);
    bool walkForTable(Ref ref, int count, int parent, int depth, std::vector<Ref>* path,
                      SharedPageTable* table);
    Object* findDestInTree(Object* tree, GString* name, Object* obj);
    void readEmbeddedListFile(Object* catDict);
    void readEmbeddedFileTree(Object* node);
    void readFileAttachmentAnnots(Object* pageNodeRef);
    // The file-attachment walk, on first need: it reads every page and annotation dictionary
    // of the document, which a conversion that never asks for the files does not pay for.
    void readPendingAttachments();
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
    std::shared_ptr<FormFieldIndex> formFieldIndex;
    std::shared_ptr<const SharedPageTable> sharedTable;
    std::vector<PageAttrs*> sharedAttrs; // owned, by node of the table
    // With the shared table, the pages this copy holds and the references of those loaded,
    // by slot: a worker holds a page or two at a time, and slots for every page in every copy
    // made memory grow with the document's length.
    struct HeldPage {
        Page* page = nullptr;
        Ref ref = {-1, -1};
    };
    std::unordered_map<int, HeldPage> heldPages;
    // The page tree's root as the catalog names it, while its annotations are not read yet.
    Object pendingAttachmentRoot;
    bool attachmentsPending = false;
    bool ok = true;
    bool recoveredPages = false;
};

#endif
