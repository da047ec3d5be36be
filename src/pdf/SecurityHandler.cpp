/*
 * Turns an Encrypt dictionary into a file key, or into a refusal. The factory picks a handler by
 * Filter name, and the standard handler's constructor reads the whole dictionary at once, reducing
 * the accepted version, revision and crypt filter combinations to a few pairs that the key
 * derivation is called with. The ok flag links the two phases: it is set only when the dictionary
 * was usable, and authorize refuses everything while it is false. checkEncryption then drives
 * authorize with the supplied passwords, and the results stay in the handler's fields until it is
 * deleted.
 */
#include "pdf/SecurityHandler.h"

#include "pdf/Decrypt.h"
#include "pdf/Error.h"
#include "pdf/GString.h"
#include "pdf/Object.h"
#include "pdf/PDFDoc.h"
#include "pdf/XRef.h"

#include <cstring>

//------------------------------------------------------------------------
// SecurityHandler
//------------------------------------------------------------------------

SecurityHandler* SecurityHandler::make(PDFDoc* docA, Object* encryptDict) {
    Object filter;
    encryptDict->dictLookup("Filter", &filter);
    SecurityHandler* handler = nullptr;
    // Only a name selects a handler. An unknown name and a missing or wrongly typed entry get
    // separate messages, and both leave the result null.
    if (filter.isName("Standard")) {
        handler = new StandardSecurityHandler(docA, encryptDict);
    } else if (filter.isName()) {
        error(catSyntaxError, -1, "Couldn't find the '{0:s}' security handler", filter.getName());
    } else {
        error(catSyntaxError, -1, "Missing or invalid 'Filter' entry in encryption dictionary");
    }
    // Freed only now because the error message above still reads the name held by this object.
    filter.free();
    return handler;
}

// Makes one attempt with the supplied passwords, then up to three with records from getAuthData.
// Each record is freed right after its attempt, so authorize must not keep pointers into it.
int SecurityHandler::checkEncryption(GString* ownerPassword, GString* userPassword) {
    void* authData = nullptr;
    if (ownerPassword || userPassword) {
        authData = makeAuthData(ownerPassword, userPassword);
    }
    // With neither password given authData is still null here, and authorize treats that as an
    // attempt without passwords.
    int ok = authorize(authData);
    if (authData) {
        freeAuthData(authData);
    }
    // A null record ends the loop early. The standard handler returns null at once, so for it the
    // first attempt is the only one.
    for (int i = 0; !ok && i < 3; ++i) {
        authData = getAuthData();
        if (!authData) {
            break;
        }
        ok = authorize(authData);
        freeAuthData(authData);
    }
    if (!ok) {
        error(catCommandLine, -1, "Incorrect password");
    }
    return ok;
}

//------------------------------------------------------------------------
// StandardSecurityHandler
//------------------------------------------------------------------------

StandardSecurityHandler::StandardSecurityHandler(PDFDoc* docA, Object* encryptDictA)
    : SecurityHandler(docA) {
    Object trailerID;
    // Without a document, an xref or a trailer dictionary, trailerID stays a null object, and
    // readEncryptDict falls back to an empty file ID.
    XRef* xref = doc ? doc->getXRef() : nullptr;
    Object* trailer = xref ? xref->getTrailerDict() : nullptr;
    if (trailer && trailer->isDict()) {
        trailer->dictLookup("ID", &trailerID);
    }
    readEncryptDict(encryptDictA, &trailerID);
    trailerID.free();
}

namespace {

bool isStringOfLength(Object* obj, int len) {
    return obj->isString() && obj->getString()->getLength() == len;
}

// The lengths that the password algorithms of a revision read from O, U, OE and UE.
bool keyStringsFit(int revision, Object* o, Object* u, Object* oe, Object* ue) {
    if (revision <= 4) {
        return o->getString()->getLength() == 32 && u->getString()->getLength() == 32;
    }
    if (revision == 5) {
        return o->getString()->getLength() >= 48 && u->getString()->getLength() >= 48 &&
               isStringOfLength(oe, 32) && isStringOfLength(ue, 32);
    }
    return false;
}

} // namespace

// Works in three steps: check the kinds and lengths of the entries, let a crypt filter replace
// version, revision, algorithm and key length, then set ok if the resulting pair is supported.
// Every refusal leaves ok false. The looked-up objects are released by hand at the end, so an
// early return would skip that.
void StandardSecurityHandler::readEncryptDict(Object* encryptDict, Object* trailerID) {
    Object v, r, length, o, u, oe, ue, p;
    encryptDict->dictLookup("V", &v);
    encryptDict->dictLookup("R", &r);
    encryptDict->dictLookup("Length", &length);
    encryptDict->dictLookup("O", &o);
    encryptDict->dictLookup("U", &u);
    encryptDict->dictLookup("OE", &oe);
    encryptDict->dictLookup("UE", &ue);
    encryptDict->dictLookup("P", &p);

    bool accepted = false;
    // Length, OE and UE are not tested here: Length has a default, and the other two matter only
    // to revision 5.
    if (!v.isInt() || !r.isInt() || !p.isInt() || !o.isString() || !u.isString()) {
        error(catSyntaxError, -1, "Weird encryption info");
    } else {
        encVersion = v.getInt();
        encRevision = r.getInt();
        accepted = keyStringsFit(encRevision, &o, &u, &oe, &ue);
        if (!accepted) {
            error(catSyntaxError, -1, "Invalid encryption key length");
        }
    }
    if (accepted) {
        encAlgorithm = cryptRC4;
        if (encRevision == 2) {
            fileKeyLength = 5;
        } else {
            // The dictionary's Length is in bits: 128 gives 16 bytes and 40 gives 5, which is also
            // the default. Out-of-range results are corrected further down, once the final version
            // is known.
            fileKeyLength = length.isInt() ? length.getInt() / 8 : 5;
        }
        encryptMetadata = true;

        if ((encVersion == 4 || encVersion == 5) && (encRevision == 4 || encRevision == 5)) {
            Object cf, stmF, strF;
            encryptDict->dictLookup("CF", &cf);
            encryptDict->dictLookup("StmF", &stmF);
            encryptDict->dictLookup("StrF", &strF);
            // Streams and strings must name the same crypt filter, since the handler keeps a
            // single algorithm and key length for both.
            if (cf.isDict() && stmF.isName() && strF.isName() &&
                !std::strcmp(stmF.getName(), strF.getName())) {
                if (stmF.isName("Identity")) {
                    // The pair -1/-1 is what isUnencrypted looks for. It matches none of the
                    // branches below, so no error is reported and ok stays false.
                    encVersion = encRevision = -1;
                } else {
                    Object filterDict;
                    cf.dictLookup(stmF.getName(), &filterDict);
                    if (filterDict.isDict()) {
                        Object cfm;
                        filterDict.dictLookup("CFM", &cfm);
                        bool known = true;
                        // V2 and AESV2 are mapped to version 2, revision 3, so they share that key
                        // derivation and differ only in encAlgorithm. An unknown method changes
                        // nothing; a version 4 dictionary then ends in the unsupported message
                        // below.
                        if (cfm.isName("V2")) {
                            encVersion = 2;
                            encRevision = 3;
                            encAlgorithm = cryptRC4;
                        } else if (cfm.isName("AESV2")) {
                            encVersion = 2;
                            encRevision = 3;
                            encAlgorithm = cryptAES;
                        } else if (cfm.isName("AESV3")) {
                            encVersion = 5;
                            encRevision = 5;
                            encAlgorithm = cryptAES256;
                        } else {
                            known = false;
                        }
                        if (known) {
                            // Taken as bytes here, not bits.
                            Object cfLength;
                            filterDict.dictLookup("Length", &cfLength);
                            if (cfLength.isInt()) {
                                fileKeyLength = cfLength.getInt();
                            }
                            cfLength.free();
                        }
                        cfm.free();
                    }
                    filterDict.free();
                }
            }
            cf.free();
            stmF.free();
            strF.free();
            Object metadata;
            encryptDict->dictLookup("EncryptMetadata", &metadata);
            if (metadata.isBool()) {
                encryptMetadata = metadata.getBool();
            }
            metadata.free();
        }

        permissionFlags = p.getInt();
        // Copies, because o and u are freed at the end of this method while the keys are needed
        // later by authorize.
        ownerKey = new GString(o.getString());
        userKey = new GString(u.getString());

        // Takes plain version 1 and 2 dictionaries as well as those a V2 or AESV2 crypt filter
        // mapped to 2/3.
        if ((encVersion == 1 || encVersion == 2) && (encRevision == 2 || encRevision == 3)) {
            Object id0;
            if (trailerID->isArray() && trailerID->arrayGetLength() > 0) {
                trailerID->arrayGet(0, &id0);
            }
            // Only the first element of the ID array is used. If it is absent or not a string, an
            // empty string takes its place, so fileID is not null on this path.
            fileID = id0.isString() ? new GString(id0.getString()) : new GString();
            id0.free();
            // Caps the key at 16 bytes. This also absorbs a crypt filter Length given in bits: 128
            // was stored as 128 bytes and becomes 16.
            if (fileKeyLength > 16 || fileKeyLength < 0) {
                fileKeyLength = 16;
            }
            // A Length from -7 to 7 bits leaves no key bytes at all; RC4 cannot run on that.
            if (fileKeyLength == 0) {
                error(catSyntaxError, -1, "Invalid encryption key length");
            } else {
                ok = true;
            }
        } else if (encVersion == 5 && encRevision == 5) {
            // A revision 4 dictionary that names AESV3 arrives here with its lengths checked only
            // for revision 4; the revision 5 algorithms need longer O and U and both OE and UE.
            if (!keyStringsFit(5, &o, &u, &oe, &ue)) {
                error(catSyntaxError, -1, "Invalid encryption key length");
            } else {
                fileID = new GString();
                ownerEncKey = new GString(oe.getString());
                userEncKey = new GString(ue.getString());
                if (fileKeyLength > 32 || fileKeyLength < 0) {
                    fileKeyLength = 32;
                }
                if (encAlgorithm == cryptAES256) {
                    // The revision 5 derivation always yields 32 key bytes and AES-256 needs all
                    // of them, whatever the Length entries say.
                    fileKeyLength = 32;
                }
                if (fileKeyLength == 0) {
                    error(catSyntaxError, -1, "Invalid encryption key length");
                } else {
                    ok = true;
                }
            }
        } else if (encVersion != -1 || encRevision != -1) {
            error(catUnimplemented, -1,
                  "Unsupported version/revision ({0:d}/{1:d}) of Standard security handler",
                  encVersion, encRevision);
        }
    }

    v.free();
    r.free();
    length.free();
    o.free();
    u.free();
    oe.free();
    ue.free();
    p.free();
}

// A refused dictionary leaves some or all of these null, which delete accepts.
StandardSecurityHandler::~StandardSecurityHandler() {
    delete ownerKey;
    delete userKey;
    delete ownerEncKey;
    delete userEncKey;
    delete fileID;
}

bool StandardSecurityHandler::isUnencrypted() {
    return encVersion == -1 && encRevision == -1;
}

// Copies both passwords, so the record does not depend on the caller's strings. A null password
// stays null, which keeps "not given" distinct from an empty one.
void* StandardSecurityHandler::makeAuthData(GString* ownerPassword, GString* userPassword) {
    StandardAuthRecord* rec = new StandardAuthRecord;
    rec->ownerPassword = ownerPassword ? new GString(ownerPassword) : nullptr;
    rec->userPassword = userPassword ? new GString(userPassword) : nullptr;
    return rec;
}

void* StandardSecurityHandler::getAuthData() {
    // Documents are always opened without an interactive password source.
    return nullptr;
}

// Must release exactly what makeAuthData allocated: the two copies and the record itself. Null is
// accepted.
void StandardSecurityHandler::freeAuthData(void* authData) {
    StandardAuthRecord* rec = static_cast<StandardAuthRecord*>(authData);
    if (!rec) {
        return;
    }
    delete rec->ownerPassword;
    delete rec->userPassword;
    delete rec;
}

// Refuses before looking at any password when the dictionary was not usable, as the key strings
// may then be null. Otherwise makeFileKey receives fileKey and ownerPasswordOk to fill in, which
// the getters expose afterwards.
int StandardSecurityHandler::authorize(void* authData) {
    if (!ok) {
        return false;
    }
    StandardAuthRecord* rec = static_cast<StandardAuthRecord*>(authData);
    GString* ownerPassword = rec ? rec->ownerPassword : nullptr;
    GString* userPassword = rec ? rec->userPassword : nullptr;
    return Decrypt::makeFileKey(encVersion, encRevision, fileKeyLength, ownerKey, userKey,
                                ownerEncKey, userEncKey, permissionFlags, fileID, ownerPassword,
                                userPassword, fileKey, encryptMetadata, &ownerPasswordOk);
}
