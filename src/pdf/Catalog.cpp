/*
 * Reads a document's root dictionary and serves its pages, named destinations, metadata and
 * attached files. The constructor settles the page count from a shared page table, else from the
 * page tree, else from a scan for page objects. Pages are then built on first request, either by
 * walking down tree nodes that are kept between calls or straight from the table. Callers number
 * pages from 1, while the slots count from 0. Attached files come from the name tree at
 * construction and from page annotations only when first asked for.
 */
#include "pdf/Catalog.h"

#include "pdf/Error.h"
#include "pdf/GList.h"
#include "pdf/Link.h"
#include "pdf/PDFDoc.h"
#include "pdf/PDFDocEncoding.h"
#include "pdf/Page.h"
#include "pdf/Stream.h"
#include "pdf/XRef.h"
#include "pdf/gfile.h"
#include "pdf/gmem.h"

#include <algorithm>
#include <climits>
#include <new>
#include <set>
#include <vector>

namespace {

// Trees deeper than this are damaged or hostile; real page and name trees stay shallow.
const int kMaxTreeDepth = 256;

bool refEquals(Ref a, Ref b) {
    return a.num == b.num && a.gen == b.gen;
}

} // namespace

PageTreeNode::PageTreeNode(Ref refA, int countA, PageTreeNode* parentA)
    : nodeRef(refA), pageCount(countA), parentNode(parentA) {}

// A node owns the child nodes made so far, its kid list and the attributes it hands down, so
// deleting the root frees the whole tree.
PageTreeNode::~PageTreeNode() {
    for (auto& kv : kidNodes) {
        delete kv.second;
    }
    delete kids;
    delete inheritedAttrs;
}

// Takes over nameA, which the destructor gives to gfree, and the stream reference by plain
// assignment; the caller must free neither afterwards.
EmbeddedFile::EmbeddedFile(unsigned int* nameA, int nameLenA, Object* streamRefA)
    : nameChars(nameA), nameLength(nameLenA), streamObject(*streamRefA) {}

EmbeddedFile::~EmbeddedFile() {
    gfree(nameChars);
    streamObject.free();
}

//------------------------------------------------------------------------

Catalog::Catalog(PDFDoc* docA) : doc(docA), xref(docA->getXRef()) {
    // Set to null objects before anything can fail, because the destructor frees them all even
    // when the constructor returns early.
    dests.initNull();
    nameTree.initNull();
    metadata.initNull();
    structTreeRoot.initNull();
    outline.initNull();
    acroForm.initNull();
    ocProperties.initNull();

    Object catDict;
    xref->getCatalog(&catDict);
    if (!catDict.isDict()) {
        error(catSyntaxError, -1, "Catalog object is wrong type ({0:s})", catDict.getTypeName());
        catDict.free();
        ok = false;
        return;
    }
    // The table holds for this opening only when it starts at this file's tree.
    const std::shared_ptr<const SharedPageTable>& table = doc->getSharedPageTable();
    Object pagesRef;
    if (table && !table->nodes.empty() && catDict.dictLookupNF("Pages", &pagesRef)->isRef() &&
        refEquals(pagesRef.getRef(), table->nodes[0].ref)) {
        sharedTable = table;
        // One slot for each inner node of the table, filled by sharedNodeAttrs when a page below
        // that node is first loaded. In this mode pages and pageRefs are not allocated; heldPages
        // takes their place.
        sharedAttrs.assign(table->nodes.size(), nullptr);
        numPages = (int)table->pageRefs.size();
    }
    pagesRef.free();
    // The order carries the fallback: the tree is read only without a matching table, and the scan
    // of all objects runs only when the tree gives no valid root or count.
    if (!sharedTable && !readPageTree(&catDict) && !recoverPages()) {
        catDict.free();
        ok = false;
        return;
    }

    catDict.dictLookup("Dests", &dests);
    Object obj;
    if (catDict.dictLookup("Names", &obj)->isDict()) {
        obj.dictLookup("Dests", &nameTree);
    }
    obj.free();

    if (catDict.dictLookup("URI", &obj)->isDict()) {
        Object base;
        if (obj.dictLookup("Base", &base)->isString() && base.getString()->getLength() > 0) {
            baseURI = new GString(base.getString());
        }
        base.free();
    }
    obj.free();
    if (!baseURI) {
        GString* fileName = doc->getFileName();
        if (fileName) {
            GString* dir = grabPath(fileName->getCString());
            makePathAbsolute(dir);
            if (dir->getLength() > 0 && dir->getChar(0) == '/') {
                baseURI = new GString("file://localhost");
            } else {
                baseURI = new GString("file://localhost/");
            }
            baseURI->append(dir);
            delete dir;
        } else {
            baseURI = new GString("file://localhost/");
        }
    }

    catDict.dictLookup("Metadata", &metadata);
    catDict.dictLookup("StructTreeRoot", &structTreeRoot);
    catDict.dictLookup("Outlines", &outline);
    catDict.dictLookup("AcroForm", &acroForm);
    catDict.dictLookup("OCProperties", &ocProperties);

    readEmbeddedListFile(&catDict);
    catDict.free();
}

Catalog::~Catalog() {
    delete pageTreeRoot;
    for (PageAttrs* a : sharedAttrs) {
        delete a;
    }
    // Only allocatePageSlots fills this array; with a shared table the pages are in heldPages and
    // are deleted further down.
    if (pages) {
        for (int i = 0; i < numPages; ++i) {
            delete pages[i];
        }
        gfree(pages);
    }
    gfree(pageRefs);
    for (auto& held : heldPages) {
        delete held.second.page;
    }
    dests.free();
    nameTree.free();
    delete baseURI;
    metadata.free();
    structTreeRoot.free();
    outline.free();
    acroForm.free();
    ocProperties.free();
    pendingAttachmentRoot.free();
    if (embeddedFiles) {
        for (int i = 0; i < embeddedFiles->getLength(); ++i) {
            delete (EmbeddedFile*)embeddedFiles->get(i);
        }
        delete embeddedFiles;
    }
}

// Makes an empty index when there is none yet; filling it is left to the caller. The shared
// pointer owns it, so the result must not be deleted.
FormFieldIndex* Catalog::getFormFieldIndex() {
    if (!formFieldIndex) {
        formFieldIndex = std::make_shared<FormFieldIndex>();
    }
    return formFieldIndex.get();
}

// Records a form field leaf and, when it has a parent way, a copy of that way, which the leaf
// refers to by index; -1 means none. Leaves added after finish() are not found by find().
void FormFieldIndex::addLeaf(Ref ref, const FormFieldWay* parentWay) {
    int way = -1;
    if (parentWay) {
        way = (int)parentWays.size();
        parentWays.push_back(*parentWay);
    }
    leaves.push_back(FormFieldLeaf{ref, way});
}

// Builds the lookup list of ((num, gen), leaf index) and sorts it, so leaves with the same
// reference stand together in the order they were added. Call it once, after the last addLeaf: it
// appends to byRef without emptying it first.
void FormFieldIndex::finish() {
    byRef.reserve(leaves.size());
    for (size_t i = 0; i < leaves.size(); ++i) {
        byRef.emplace_back(std::make_pair(leaves[i].ref.num, leaves[i].ref.gen), i);
    }
    std::sort(byRef.begin(), byRef.end());
    leaves.shrink_to_fit();
    parentWays.shrink_to_fit();
}

void FormFieldIndex::clear() {
    leaves.clear();
    parentWays.clear();
    byRef.clear();
}

// Appends the index of every leaf with this reference to *out, which is not cleared. Index 0 in
// the key sorts before or level with any real entry of that reference, so lower_bound lands on the
// first one: leaves with objects 5, 9, 5 give 0 and 2 for object 5.
void FormFieldIndex::find(Ref ref, std::vector<size_t>* out) const {
    auto key = std::make_pair(std::make_pair(ref.num, ref.gen), (size_t)0);
    for (auto it = std::lower_bound(byRef.begin(), byRef.end(), key);
         it != byRef.end() && it->first == key.first; ++it) {
        out->push_back(it->second);
    }
}

// Settles only the page count and the root node; the nodes below are read by loadPage as pages are
// asked for. Returning false sends the constructor on to recoverPages.
bool Catalog::readPageTree(Object* catDict) {
    Object topPagesRef, topPages, countObj;
    if (!catDict->dictLookupNF("Pages", &topPagesRef)->isRef()) {
        error(catSyntaxError, -1, "Top-level pages reference is wrong type ({0:s})",
              topPagesRef.getTypeName());
        topPagesRef.free();
        return false;
    }
    if (!topPagesRef.fetch(xref, &topPages)->isDict()) {
        error(catSyntaxError, -1, "Top-level pages object is wrong type ({0:s})",
              topPages.getTypeName());
        topPages.free();
        topPagesRef.free();
        return false;
    }
    // A top node without an integer Count is taken to hold one page.
    int count = 1;
    if (topPages.dictLookup("Count", &countObj)->isInt()) {
        count = countObj.getInt();
        // A page needs an object of its own, so a Count beyond the object count is damage:
        // count the tree instead of allocating for the claimed number.
        if (count == 0 || count > std::max(xref->getNumObjects(), 1)) {
            // A Count of 5000 in a file of 40 objects is recounted, and so is 0, which may hide
            // real kids. A tree that is really empty comes back as 0 and is accepted, with no
            // slots allocated.
            count = countPageTree(&topPagesRef);
        }
    }
    countObj.free();
    topPages.free();
    // A negative Count is not recounted above, so it ends here as a failure.
    if (count < 0) {
        error(catSyntaxError, -1, "Invalid page count");
        topPagesRef.free();
        numPages = 0;
        return false;
    }
    numPages = count;
    pageTreeRoot = new PageTreeNode(topPagesRef.getRef(), count, nullptr);
    topPagesRef.free();
    if (numPages > 0) {
        allocatePageSlots();
    }
    return true;
}

// Empty page and reference slots for numPages pages, loaded as they are asked for.
void Catalog::allocatePageSlots() {
    pages = (Page**)gmallocn(numPages, sizeof(Page*));
    pageRefs = (Ref*)gmallocn(numPages, sizeof(Ref));
    for (int i = 0; i < numPages; ++i) {
        pages[i] = nullptr;
        // -1 marks a reference not yet known. loadPage replaces it only after reaching a
        // dictionary for the page, so a page that failed earlier in the walk keeps -1.
        pageRefs[i].num = -1;
        pageRefs[i].gen = -1;
    }
}

bool Catalog::recoverPages() {
    delete pageTreeRoot;
    pageTreeRoot = nullptr;
    numPages = 0;
    std::vector<Ref> found;
    // Object 0 heads the free list in a PDF and is never a page. The pages found are kept in
    // object number order, which need not be their order in the lost tree.
    for (int num = 1; num < xref->getNumObjects(); ++num) {
        const XRefSlot* e = xref->getEntry(num);
        if (!e || e->type == slotFree) {
            continue;
        }
        // Objects held in object streams have generation 0 by definition; only an uncompressed
        // slot carries a generation of its own.
        int gen = e->type == slotUncompressed ? e->gen : 0;
        Object obj, type;
        if (xref->fetch(num, gen, &obj)->isDict() &&
            obj.dictLookupNF("Type", &type)->isName("Page")) {
            Object kids;
            // A node with kids is no page, whatever its type says.
            if (!obj.dictLookupNF("Kids", &kids)->isArray()) {
                found.push_back({num, gen});
            }
            kids.free();
        }
        type.free();
        obj.free();
    }
    if (found.empty()) {
        return false;
    }
    error(catSyntaxWarning, -1, "Page tree is lost: using the {0:d} page objects of the file",
          (int)found.size());
    recoveredPages = true;
    numPages = (int)found.size();
    // The root stands for no object, hence the reference -1. Because its kid list is set here,
    // loadPage does not try to fetch it, and with one page per kid, slot k leads straight to
    // found[k]. The pages inherit no attributes, as the root has none.
    pageTreeRoot = new PageTreeNode(Ref{-1, -1}, numPages, nullptr);
    pageTreeRoot->kids = new std::vector<PageTreeKid>();
    pageTreeRoot->kids->reserve(found.size());
    for (const Ref& r : found) {
        pageTreeRoot->kids->push_back(PageTreeKid{r, 1});
    }
    allocatePageSlots();
    return true;
}

// Counts a dictionary with a Kids array as the sum of its kids and any other dictionary as one
// page, ignoring the Type and Count entries; anything else adds nothing.
int Catalog::countPageTree(Object* pagesObj) {
    // Walks the tree with the references on the current path (a kid that leads back to an
    // ancestor adds nothing) and a budget of node visits, so that a tree whose nodes share
    // subtrees cannot make the count explode.
    long long budget = 4LL * std::max(xref->getNumObjects(), 1) + 1024;
    std::vector<Ref> path;
    bool tooMany = false;
    struct Walker {
        Catalog* cat;
        long long* budget;
        std::vector<Ref>* path;
        bool* tooMany;
        long long walk(Object* nodeNF, int depth) {
            if (depth > kMaxTreeDepth || --*budget < 0) {
                return 0;
            }
            bool pushed = false;
            if (nodeNF->isRef()) {
                for (const Ref& r : *path) {
                    if (refEquals(r, nodeNF->getRef())) {
                        return 0;
                    }
                }
                path->push_back(nodeNF->getRef());
                pushed = true;
            }
            Object node, kids;
            long long n = 0;
            if (nodeNF->fetch(cat->xref, &node)->isDict()) {
                if (node.dictLookup("Kids", &kids)->isArray()) {
                    for (int i = 0; i < kids.arrayGetLength() && n < INT_MAX; ++i) {
                        Object kid;
                        kids.arrayGetNF(i, &kid);
                        n += walk(&kid, depth + 1);
                        kid.free();
                    }
                } else {
                    n = 1;
                }
                kids.free();
            }
            node.free();
            if (pushed) {
                // The reference leaves the path once its subtree is done, so a sibling may point
                // to the same node and is counted again; only a loop back to an ancestor is
                // refused.
                path->pop_back();
            }
            // Capping every level at INT_MAX keeps the sums above far from overflow and makes the
            // final cast to int exact.
            if (n >= INT_MAX) {
                *tooMany = true;
                n = INT_MAX;
            }
            return n;
        }
    };
    Walker w{this, &budget, &path, &tooMany};
    long long n = w.walk(pagesObj, 0);
    if (tooMany) {
        error(catSyntaxError, -1, "Page tree contains too many pages");
    }
    return (int)n;
}

// With a shared table, indexing heldPages makes an entry for a slot that has none, and the entry
// stays until doneWithPage erases it. The slot must already be checked against numPages.
Page*& Catalog::pageSlot(int slot) {
    return sharedTable ? heldPages[slot].page : pages[slot];
}

Ref& Catalog::pageRefSlot(int slot) {
    return sharedTable ? heldPages[slot].ref : pageRefs[slot];
}

// Returns null only for a number outside 1 to numPages; a page that cannot be read comes back as
// an empty one. The catalog owns the page, which lives until doneWithPage or the end of the
// catalog.
Page* Catalog::getPage(int i) {
    if (i < 1 || i > numPages) {
        return nullptr;
    }
    // A reference to the slot itself: loadPage stores the new page there, and the return below
    // sees it without a second lookup.
    Page*& page = pageSlot(i - 1);
    if (!page) {
        // A page whose tree cannot be allocated fails alone; the document stays usable.
        try {
            loadPage(i);
        } catch (GMemException&) {
            delete page;
            page = new Page(doc, i, Page::StandIn::OutOfMemory);
        } catch (std::bad_alloc&) {
            delete page;
            page = new Page(doc, i, Page::StandIn::OutOfMemory);
        }
    }
    return page;
}

// Deletes the page, so pointers from getPage become invalid; a later getPage builds it again. With
// a shared table the page's reference goes with the entry, otherwise it stays in pageRefs.
void Catalog::doneWithPage(int i) {
    if (i < 1 || i > numPages) {
        return;
    }
    if (sharedTable) {
        auto held = heldPages.find(i - 1);
        if (held != heldPages.end()) {
            delete held->second.page;
            heldPages.erase(held);
        }
        return;
    }
    delete pages[i - 1];
    pages[i - 1] = nullptr;
}

Ref* Catalog::getPageRef(int i) {
    if (i < 1 || i > numPages) {
        return nullptr;
    }
    // The reference becomes known only while the page is loaded, so the page must be loaded first.
    getPage(i);
    return &pageRefSlot(i - 1);
}

// Returns the page number, or 0 when no page has this reference. Pages are loaded in order up to
// the match, so finding page 40 loads pages 1 to 40 and a miss loads the whole document.
int Catalog::findPage(int num, int gen) {
    for (int i = 1; i <= numPages; ++i) {
        const Ref* ref = getPageRef(i);
        if (ref->num == num && ref->gen == gen) {
            return i;
        }
    }
    return 0;
}

namespace {

// The page its dictionary describes, or an empty page of that number when the dictionary
// makes none: a broken page must not end the document.
Page* newPageOrEmpty(PDFDoc* doc, int pageNum, Dict* dict, PageAttrs* attrs) {
    Page* page = new Page(doc, pageNum, dict, attrs);
    if (!page->isOk()) {
        delete page;
        page = new Page(doc, pageNum);
    }
    return page;
}

// The child of `node` that holds page `*indexBelow` of its subtree, with `*indexBelow` made
// relative to that child; null when the counts do not reach it. The same choice as walking
// the kids in order and subtracting their counts, without the walk: a long flat tree would
// cost its length for every page.
int findChild(PageTreeNode* node, int* indexBelow) {
    const std::vector<PageTreeKid>& kids = *node->kids;
    int n = (int)kids.size();
    std::vector<long long>& ends = node->childEnds;
    // Builds the running totals once per node: kid counts 3, 2, 4 give ends 3, 5, 9. The binary
    // search below needs ends that never fall, so one negative count empties the list and leaves
    // the choice to the plain walk.
    if (ends.empty() && n > 0) {
        long long end = 0;
        bool monotonic = true;
        ends.reserve((size_t)n);
        for (int i = 0; i < n && monotonic; ++i) {
            int count = kids[(size_t)i].count;
            monotonic = count >= 0;
            end += count;
            ends.push_back(end);
        }
        if (!monotonic) {
            ends.clear();
        }
    }
    // Reached when a negative count emptied the list. A node without kids has 0 ends for 0 kids
    // and goes to the search instead, which returns -1.
    if ((int)ends.size() != n) {
        for (int i = 0; i < n; ++i) {
            int count = kids[(size_t)i].count;
            if (*indexBelow < count) {
                return i;
            }
            *indexBelow -= count;
        }
        return -1;
    }
    // The first end above the index belongs to the kid wanted. With ends 3, 5, 9 and index 4 that
    // is kid 1, and the index becomes 4 - 3 = 1. A kid with count 0 shares the end before it, or
    // has end 0 when first, so it is never chosen.
    auto it = std::upper_bound(ends.begin(), ends.end(), (long long)*indexBelow);
    if (it == ends.end()) {
        return -1;
    }
    size_t i = (size_t)(it - ends.begin());
    *indexBelow -= (int)(i == 0 ? 0 : ends[i - 1]);
    return (int)i;
}

// The node of kid i of node, made when first needed.
PageTreeNode* kidNode(PageTreeNode* node, int i) {
    PageTreeNode*& kid = node->kidNodes[i];
    if (!kid) {
        const PageTreeKid& k = (*node->kids)[(size_t)i];
        kid = new PageTreeNode(k.ref, k.count, node);
    }
    return kid;
}

// Drops a node that turned out to have no kids (a page, or an unreadable node): nothing
// in it is needed again, and the next visit reads it anew as before.
void dropLeaf(PageTreeNode* node) {
    PageTreeNode* parent = node->parentNode;
    // The root stays because pageTreeRoot points to it, and a node with kids stays because later
    // pages pass through it.
    if (!parent || node->kids) {
        return;
    }
    for (auto it = parent->kidNodes.begin(); it != parent->kidNodes.end(); ++it) {
        if (it->second == node) {
            // The entry must go before the node is deleted, or the parent's destructor would
            // delete the node a second time.
            parent->kidNodes.erase(it);
            break;
        }
    }
    delete node;
}

} // namespace

// Descends from the root, with indexBelow as the page's position inside the current node. Each
// round either reads a node for the first time or reuses its kid list, then steps into the kid
// that covers the position. Every way out of the loop stores a page in the slot, an empty one on
// failure, so getPage has something to return.
void Catalog::loadPage(int pageNum) {
    if (sharedTable) {
        loadSharedPage(pageNum);
        return;
    }
    int slot = pageNum - 1;
    PageTreeNode* node = pageTreeRoot;
    int indexBelow = slot;
    int depth = 0;
    for (;;) {
        if (indexBelow >= node->pageCount) {
            error(catSyntaxError, -1, "Internal error in page tree");
            pages[slot] = new Page(doc, pageNum);
            dropLeaf(node);
            return;
        }
        if (!node->kids) {
            // Only a node not yet read is compared with its ancestors; one with kids passed this
            // test when it was read. Without it, a node listing itself as a kid would be descended
            // into until the depth limit.
            for (PageTreeNode* a = node->parentNode; a; a = a->parentNode) {
                if (refEquals(a->nodeRef, node->nodeRef)) {
                    error(catSyntaxError, -1, "Loop in Pages tree");
                    pages[slot] = new Page(doc, pageNum);
                    dropLeaf(node);
                    return;
                }
            }
            if (depth > kMaxTreeDepth) {
                error(catSyntaxError, -1, "Page tree is too deep");
                pages[slot] = new Page(doc, pageNum);
                dropLeaf(node);
                return;
            }
            Object dict;
            if (!xref->fetch(node->nodeRef.num, node->nodeRef.gen, &dict)->isDict()) {
                error(catSyntaxError, -1, "Page tree object is wrong type ({0:s})",
                      dict.getTypeName());
                dict.free();
                pages[slot] = new Page(doc, pageNum);
                dropLeaf(node);
                return;
            }
            // Combines what the parent hands down with this dictionary, before it is known whether
            // the node is a page. An inner node keeps the result for its kids; a page is built
            // from it.
            PageAttrs* attrs = new PageAttrs(
                node->parentNode ? node->parentNode->inheritedAttrs : nullptr, dict.getDict());
            Object kids;
            if (dict.dictLookup("Kids", &kids)->isArray()) {
                node->inheritedAttrs = attrs;
                node->kids = new std::vector<PageTreeKid>();
                node->kids->reserve((size_t)kids.arrayGetLength());
                for (int i = 0; i < kids.arrayGetLength(); ++i) {
                    Object kidRef, kid, countObj;
                    // A kid that is no reference or leads to no dictionary is reported and left
                    // out of the list, so the kids after it move up and cover earlier positions.
                    if (!kids.arrayGetNF(i, &kidRef)->isRef()) {
                        error(catSyntaxError, -1, "Page tree reference is wrong type ({0:s})",
                              kidRef.getTypeName());
                    } else if (!kidRef.fetch(xref, &kid)->isDict()) {
                        error(catSyntaxError, -1, "Page tree object is wrong type ({0:s})",
                              kid.getTypeName());
                    } else {
                        // A kid without an integer Count is normally a page and covers one
                        // position. Only its Count is read here; its own kids wait until a page
                        // below it is wanted.
                        int count = 1;
                        if (kid.dictLookup("Count", &countObj)->isInt()) {
                            count = countObj.getInt();
                        }
                        node->kids->push_back(PageTreeKid{kidRef.getRef(), count});
                    }
                    countObj.free();
                    kid.free();
                    kidRef.free();
                }
                kids.free();
                dict.free();
            } else {
                kids.free();
                pageRefs[slot] = node->nodeRef;
                pages[slot] = newPageOrEmpty(doc, pageNum, dict.getDict(), attrs);
                dict.free();
                dropLeaf(node);
                return;
            }
        }
        int next = findChild(node, &indexBelow);
        // The kids cover fewer pages than the node claims: a Count of 10 over kids of 3, 2 and 4
        // brings page 10 here, at index 9 with a last end of 9.
        if (next < 0 || indexBelow < 0) {
            error(catSyntaxError, -1, "Invalid page count in page tree");
            pages[slot] = new Page(doc, pageNum);
            return;
        }
        node = kidNode(node, next);
        ++depth;
    }
}

namespace {

// Whether a node's dictionary holds any key that PageAttrs reads: without one, the node hands
// down what it inherited, and a copy need not read it.
bool hasPageAttrKey(Dict* dict) {
    // A key that PageAttrs reads but this list lacks would make sharedNodeAttrs pass over the
    // dictionary, and the pages below would lose that value.
    static const char* const kKeys[] = {"MediaBox", "CropBox",  "BleedBox",     "TrimBox",
                                        "ArtBox",   "Rotate",   "LastModified", "BoxColorInfo",
                                        "Group",    "Metadata", "PieceInfo",    "SeparationInfo",
                                        "Resources"};
    for (const char* key : kKeys) {
        Object obj;
        // Looked up without resolving, so a key whose value is a reference counts as present and
        // its target is not fetched.
        bool there = !dict->lookupNF(key, &obj)->isNull();
        obj.free();
        if (there) {
            return true;
        }
    }
    return false;
}

} // namespace

// Gives a table that other openings of the same file can start from, or null when this tree cannot
// be described by one. A catalog that itself runs on a table hands on the same one.
std::shared_ptr<const SharedPageTable> Catalog::makeSharedPageTable() {
    if (sharedTable) {
        return sharedTable;
    }
    // A recovered page list has the root reference -1 and gets no table, since the constructor
    // accepts one only if its first node is the file's own Pages object.
    if (!ok || !pageTreeRoot || numPages <= 0 || pageTreeRoot->nodeRef.num < 0) {
        return nullptr;
    }
    auto table = std::make_shared<SharedPageTable>();
    std::vector<Ref> path;
    // All or nothing: one fault anywhere in the tree, or a total other than numPages, drops the
    // table. The walk starts at the root, which puts it at nodes[0], where the constructor looks
    // for it.
    if (!walkForTable(pageTreeRoot->nodeRef, numPages, -1, 0, &path, table.get()) ||
        (int)table->pageRefs.size() != numPages) {
        return nullptr;
    }
    return table;
}

// Walks the tree as loadPage would reach each page, and gives up (false) on anything that
// would make loadPage report a fault or give an empty page.
bool Catalog::walkForTable(Ref ref, int count, int parent, int depth, std::vector<Ref>* path,
                           SharedPageTable* table) {
    if (depth > kMaxTreeDepth) {
        return false;
    }
    for (const Ref& r : *path) {
        if (refEquals(r, ref)) {
            return false;
        }
    }
    Object dict, kids;
    bool good = xref->fetch(ref.num, ref.gen, &dict)->isDict();
    if (good && dict.dictLookup("Kids", &kids)->isArray()) {
        // Kids name their parent by index rather than by pointer, because the vector may move as
        // it grows. A parent is always stored before its kids.
        int index = (int)table->nodes.size();
        table->nodes.push_back(SharedPageTable::Node{ref, parent, hasPageAttrKey(dict.getDict())});
        path->push_back(ref);
        long long sum = 0;
        for (int i = 0; good && i < kids.arrayGetLength(); ++i) {
            Object kidRef, kid, countObj;
            int kidCount = 1;
            if (!kids.arrayGetNF(i, &kidRef)->isRef() || !kidRef.fetch(xref, &kid)->isDict()) {
                good = false;
            } else if (kid.dictLookup("Count", &countObj)->isInt()) {
                kidCount = countObj.getInt();
            }
            countObj.free();
            kid.free();
            // Negative counts would make the position arithmetic in findChild depend on the order
            // of the kids, so such a tree is left to loadPage.
            if (good && kidCount < 0) {
                good = false;
            }
            if (good) {
                good = walkForTable(kidRef.getRef(), kidCount, index, depth + 1, path, table);
                sum += kidCount;
            }
            kidRef.free();
        }
        path->pop_back();
        // The kids must add up exactly: a Count of 6 over kids of 2 and 3 gives 5 and no table,
        // because loadPage would fail on the sixth page.
        good = good && sum == count;
    } else if (good) {
        // A page: one slot, under an inner node.
        good = count == 1 && parent >= 0;
        // Both lists grow together and in page order, so entry k of each describes page k + 1: its
        // own reference and the index of the node above it.
        table->pageRefs.push_back(ref);
        table->pageNodes.push_back(parent);
    }
    kids.free();
    dict.free();
    return good;
}

// Returns the attributes that node i hands down, working up to the root first and keeping each
// result, so sibling pages share the work. Null means that this node or one above it could not be
// read; nothing is stored for it then, and the next page tries again.
PageAttrs* Catalog::sharedNodeAttrs(int i) {
    if (sharedAttrs[(size_t)i]) {
        return sharedAttrs[(size_t)i];
    }
    const SharedPageTable::Node& node = sharedTable->nodes[(size_t)i];
    PageAttrs* parentAttrs = nullptr;
    if (node.parent >= 0) {
        parentAttrs = sharedNodeAttrs(node.parent);
        if (!parentAttrs) {
            return nullptr;
        }
    }
    if (!node.hasAttrs) {
        // An empty dictionary adds nothing, so the node passes on what it inherited without its
        // object being fetched.
        Dict empty(xref);
        sharedAttrs[(size_t)i] = new PageAttrs(parentAttrs, &empty);
        return sharedAttrs[(size_t)i];
    }
    Object dict;
    if (!xref->fetch(node.ref.num, node.ref.gen, &dict)->isDict()) {
        error(catSyntaxError, -1, "Page tree object is wrong type ({0:s})", dict.getTypeName());
        dict.free();
        return nullptr;
    }
    sharedAttrs[(size_t)i] = new PageAttrs(parentAttrs, dict.getDict());
    dict.free();
    return sharedAttrs[(size_t)i];
}

// The counterpart of loadPage for a shared table: the page's reference and parent node are looked
// up by slot, with no descent. It too stores a page on every path, an empty one when the page or a
// node above it cannot be read.
void Catalog::loadSharedPage(int pageNum) {
    int slot = pageNum - 1;
    PageAttrs* parentAttrs = sharedNodeAttrs(sharedTable->pageNodes[(size_t)slot]);
    Ref ref = sharedTable->pageRefs[(size_t)slot];
    Object dict;
    if (!parentAttrs) {
        pageSlot(slot) = new Page(doc, pageNum);
        return;
    }
    if (!xref->fetch(ref.num, ref.gen, &dict)->isDict()) {
        error(catSyntaxError, -1, "Page tree object is wrong type ({0:s})", dict.getTypeName());
        dict.free();
        pageSlot(slot) = new Page(doc, pageNum);
        return;
    }
    PageAttrs* attrs = new PageAttrs(parentAttrs, dict.getDict());
    pageRefSlot(slot) = ref;
    pageSlot(slot) = newPageOrEmpty(doc, pageNum, dict.getDict(), attrs);
    dict.free();
}

// Looks in the Dests dictionary first and then in the name tree. The caller owns the result; null
// means the name is unknown or its value makes no valid destination.
LinkDest* Catalog::findDest(GString* name) {
    Object obj1;
    bool found = false;
    if (dests.isDict()) {
        if (!dests.dictLookup(name->getCString(), &obj1)->isNull()) {
            found = true;
        } else {
            // The failed lookup is released here because the name tree search fills the same
            // object next.
            obj1.free();
        }
    }
    if (!found && nameTree.isDict()) {
        if (!findDestInTree(&nameTree, name, &obj1)->isNull()) {
            found = true;
        } else {
            obj1.free();
        }
    }
    if (!found) {
        return nullptr;
    }
    LinkDest* dest = nullptr;
    if (obj1.isArray()) {
        dest = new LinkDest(obj1.getArray());
    } else if (obj1.isDict()) {
        Object obj2;
        // A named destination may be the array itself or a dictionary holding that array under D.
        if (obj1.dictLookup("D", &obj2)->isArray()) {
            dest = new LinkDest(obj2.getArray());
        } else {
            error(catSyntaxWarning, -1, "Bad named destination value");
        }
        obj2.free();
    } else {
        error(catSyntaxWarning, -1, "Bad named destination value");
    }
    obj1.free();
    if (dest && !dest->isOk()) {
        delete dest;
        dest = nullptr;
    }
    return dest;
}

// Fills obj with the value stored for the name, or with a null object when there is none, and
// returns obj; the caller frees it.
Object* Catalog::findDestInTree(Object* tree, GString* name, Object* obj) {
    // Descends one kid per level; the visited set ends a kid that leads back up.
    std::set<int> visited;
    Object node;
    tree->copy(&node);
    for (int depth = 0; depth < kMaxTreeDepth && node.isDict(); ++depth) {
        Object names;
        if (node.dictLookup("Names", &names)->isArray()) {
            // Names holds keys and values in turn, so i steps by two, and a last key without a
            // value is ignored.
            for (int i = 0; i + 1 < names.arrayGetLength(); i += 2) {
                Object key;
                if (names.arrayGet(i, &key)->isString()) {
                    int c = key.getString()->cmp(name);
                    if (c == 0) {
                        names.arrayGet(i + 1, obj);
                        key.free();
                        names.free();
                        node.free();
                        return obj;
                    }
                    // The keys are in sorted order, so the first one past the name ends the
                    // search: among "a", "c", "f", looking for "d" stops at "f".
                    if (c > 0) {
                        key.free();
                        break;
                    }
                }
                key.free();
            }
            names.free();
            break;
        }
        names.free();
        Object kids;
        Object next;
        if (node.dictLookup("Kids", &kids)->isArray()) {
            for (int i = 0; i < kids.arrayGetLength(); ++i) {
                Object kidRef, kid, limits, lo, hi;
                kids.arrayGetNF(i, &kidRef);
                if (kidRef.isRef() && !visited.insert(kidRef.getRefNum()).second) {
                    kidRef.free();
                    continue;
                }
                // Limits gives the lowest and highest key below a kid, so only a kid whose range
                // includes the name is entered. A kid without proper Limits is passed over, and
                // the first match is final: the search does not come back to try its siblings.
                if (kidRef.fetch(xref, &kid)->isDict() &&
                    kid.dictLookup("Limits", &limits)->isArray() &&
                    limits.arrayGet(0, &lo)->isString() && limits.arrayGet(1, &hi)->isString() &&
                    lo.getString()->cmp(name) <= 0 && hi.getString()->cmp(name) >= 0) {
                    // The kid passes to next by plain assignment; resetting kid keeps the free()
                    // below from releasing what next now holds.
                    next = kid;
                    kid = Object();
                }
                hi.free();
                lo.free();
                limits.free();
                kid.free();
                kidRef.free();
                if (!next.isNone()) {
                    break;
                }
            }
        }
        kids.free();
        node.free();
        if (next.isNone()) {
            break;
        }
        node = next;
    }
    node.free();
    return obj->initNull();
}

// Returns the whole metadata stream as a new string that the caller deletes, or null when the
// catalog has no such stream. An unexpected Subtype only brings a warning; the bytes are returned
// all the same.
GString* Catalog::readMetadata() {
    if (!metadata.isStream()) {
        return nullptr;
    }
    Object obj;
    Dict* dict = metadata.streamGetDict();
    if (!dict->lookup("Subtype", &obj)->isName("XML")) {
        error(catSyntaxWarning, -1, "Unknown Metadata type: '{0:s}'",
              obj.isName() ? obj.getName() : "???");
    }
    obj.free();
    GString* s = new GString();
    char buf[4096];
    metadata.streamReset();
    int n;
    while ((n = metadata.getStream()->getBlock(buf, sizeof(buf))) > 0) {
        s->append(buf, n);
    }
    metadata.streamClose();
    return s;
}

int Catalog::getNumEmbeddedFiles() {
    readPendingAttachments();
    return embeddedFiles ? embeddedFiles->getLength() : 0;
}

// i must be between 0 and getNumEmbeddedFiles() - 1. The characters stay the property of the
// catalog, and their number comes from getEmbeddedFileNameLength.
unsigned int* Catalog::getEmbeddedFileName(int i) {
    readPendingAttachments();
    return ((EmbeddedFile*)embeddedFiles->get(i))->nameChars;
}

int Catalog::getEmbeddedFileNameLength(int i) {
    readPendingAttachments();
    return ((EmbeddedFile*)embeddedFiles->get(i))->nameLength;
}

// On success obj holds the stream and the caller frees it. If the reference leads to anything
// else, obj is already freed and null is returned.
Object* Catalog::getEmbeddedFileStreamObj(int i, Object* obj) {
    readPendingAttachments();
    ((EmbeddedFile*)embeddedFiles->get(i))->streamObject.fetch(xref, obj);
    if (!obj->isStream()) {
        obj->free();
        return nullptr;
    }
    return obj;
}

void Catalog::readEmbeddedListFile(Object* catDict) {
    Object names, embFiles;
    if (catDict->dictLookup("Names", &names)->isDict() &&
        names.dictLookup("EmbeddedFiles", &embFiles)->isDict()) {
        readEmbeddedFileTree(&embFiles);
    }
    embFiles.free();
    names.free();
    // Files attached to annotations mean a walk over every page; nothing asks for them while
    // converting, so each document (a worker's copy as well) walks when first asked.
    catDict->dictLookupNF("Pages", &pendingAttachmentRoot);
    // The Pages entry was taken unresolved because readFileAttachmentAnnots accepts references
    // only. It is the catalog's own copy, so it outlives catDict, which the constructor frees
    // right after this.
    attachmentsPending = true;
}

// Each accessor for attached files calls this first, so an index means the same file in all of
// them: those of the name tree come first, then those of the annotations in page order.
void Catalog::readPendingAttachments() {
    if (!attachmentsPending) {
        return;
    }
    // Cleared before the walk, so a walk cut short by an exception is not started again, which
    // would append the same files twice.
    attachmentsPending = false;
    readFileAttachmentAnnots(&pendingAttachmentRoot);
    pendingAttachmentRoot.free();
}

void Catalog::readEmbeddedFileTree(Object* root) {
    // An explicit stack with a visited set: a kid that refers back to an ancestor is skipped.
    std::set<int> visited;
    std::vector<std::pair<Object, int>> stack;
    Object first;
    root->copy(&first);
    stack.emplace_back(first, 0);
    while (!stack.empty()) {
        // The stack entry is taken over by plain assignment and popped without being freed; node
        // is then the only holder and is freed at the end of the round.
        Object node = stack.back().first;
        int depth = stack.back().second;
        stack.pop_back();
        Object kids, namesArr;
        if (node.dictLookup("Kids", &kids)->isArray()) {
            // Kids at the depth limit are left unread, which also ends a chain of direct objects
            // that the visited set cannot follow.
            if (depth < kMaxTreeDepth) {
                // Pushed in reverse so that kids are read in order.
                for (int i = kids.arrayGetLength() - 1; i >= 0; --i) {
                    Object kidRef, kid;
                    kids.arrayGetNF(i, &kidRef);
                    if (kidRef.isRef() && !visited.insert(kidRef.getRefNum()).second) {
                        kidRef.free();
                        continue;
                    }
                    if (kidRef.fetch(xref, &kid)->isDict()) {
                        // The stack now holds the kid, so it is freed only when it is popped and
                        // read, unlike in the other branch.
                        stack.emplace_back(kid, depth + 1);
                    } else {
                        kid.free();
                    }
                    kidRef.free();
                }
            }
        } else if (node.dictLookup("Names", &namesArr)->isArray()) {
            for (int i = 0; i + 1 < namesArr.arrayGetLength(); i += 2) {
                Object name, fileSpec;
                namesArr.arrayGet(i, &name);
                namesArr.arrayGet(i + 1, &fileSpec);
                // The key of the tree entry goes along as the name to use when the file
                // specification has none of its own.
                readEmbeddedFile(&fileSpec, &name);
                fileSpec.free();
                name.free();
            }
        }
        namesArr.free();
        kids.free();
        node.free();
    }
}

// Visits the page tree without using page counts or building Page objects, and collects the files
// of FileAttachment annotations on the nodes without kids.
void Catalog::readFileAttachmentAnnots(Object* pageNodeRef) {
    int numObjects = xref->getNumObjects();
    if (numObjects <= 0) {
        return;
    }
    std::vector<char> visited(numObjects, 0);
    std::vector<Object> stack;
    Object first;
    pageNodeRef->copy(&first);
    stack.push_back(first);
    while (!stack.empty()) {
        Object ref = stack.back();
        stack.pop_back();
        // visited has one mark per object number, so the number is checked against its size before
        // it is used as an index. Direct objects are dropped here, and an object met twice is read
        // once, which also ends loops.
        if (!ref.isRef() || ref.getRefNum() < 0 || ref.getRefNum() >= numObjects ||
            visited[ref.getRefNum()]) {
            ref.free();
            continue;
        }
        visited[ref.getRefNum()] = 1;
        Object node, kids, annots;
        if (ref.fetch(xref, &node)->isDict()) {
            if (node.dictLookup("Kids", &kids)->isArray()) {
                for (int i = kids.arrayGetLength() - 1; i >= 0; --i) {
                    Object kid;
                    // The stack takes the kid over, so it is not freed here. Going backwards
                    // leaves the first kid on top, and the pages are read in document order.
                    stack.push_back(*kids.arrayGetNF(i, &kid));
                }
            } else if (node.dictLookup("Annots", &annots)->isArray()) {
                for (int i = 0; i < annots.arrayGetLength(); ++i) {
                    Object annot, subtype, fs, contents;
                    if (annots.arrayGet(i, &annot)->isDict() &&
                        annot.dictLookup("Subtype", &subtype)->isName("FileAttachment")) {
                        annot.dictLookup("FS", &fs);
                        annot.dictLookup("Contents", &contents);
                        // The annotation's Contents text serves as the name when the file
                        // specification gives none.
                        readEmbeddedFile(&fs, &contents);
                    }
                    contents.free();
                    fs.free();
                    subtype.free();
                    annot.free();
                }
            }
        }
        annots.free();
        kids.free();
        node.free();
        ref.free();
    }
}

// Adds one entry for a file specification whose EF dictionary has a reference under F; any other
// is skipped silently. The file's data is not read here, only its reference is kept.
void Catalog::readEmbeddedFile(Object* fileSpec, Object* name2) {
    if (!fileSpec->isDict()) {
        return;
    }
    Object name, ef, streamRef;
    GString* nameStr = nullptr;
    // The name is the first string found among UF, F and the caller's name2, and "?" when there is
    // none.
    if (fileSpec->dictLookup("UF", &name)->isString()) {
        nameStr = name.getString();
    } else {
        name.free();
        if (fileSpec->dictLookup("F", &name)->isString()) {
            nameStr = name.getString();
        } else if (name2->isString()) {
            nameStr = name2->getString();
        }
    }
    GString unknown("?");
    int nameLen = 0;
    unsigned int* chars = decodePDFTextString(nameStr ? nameStr : &unknown, &nameLen);
    // nameStr may point into name, so name can be freed only after the text has been decoded.
    name.free();
    if (fileSpec->dictLookup("EF", &ef)->isDict() && ef.dictLookupNF("F", &streamRef)->isRef()) {
        if (!embeddedFiles) {
            embeddedFiles = new GList();
        }
        embeddedFiles->append(new EmbeddedFile(chars, nameLen, &streamRef));
        // The new entry took the reference over by plain copy; emptying streamRef keeps the free()
        // below from releasing it too.
        streamRef = Object();
    } else {
        // No entry was made to own the decoded name, so it is released here.
        gfree(chars);
    }
    streamRef.free();
    ef.free();
}
