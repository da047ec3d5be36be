#pragma once

#include "pdf/CryptAlgorithm.h"

class GString;
class Object;
class PDFDoc;

// Checks the passwords of an encrypted document and yields what decryption needs. The document
// makes one handler, calls checkEncryption, copies the results and deletes it.
class SecurityHandler {
public:
    // A handler for the resolved Encrypt dictionary, or null (reported) when its Filter is not
    // "Standard". A returned handler may still have refused the dictionary: it then fails every
    // authorize.
    static SecurityHandler* make(PDFDoc* docA, Object* encryptDict);

    explicit SecurityHandler(PDFDoc* docA) : doc(docA) {}
    virtual ~SecurityHandler() = default;

    // True when the document, despite its Encrypt dictionary, is read without decryption.
    virtual bool isUnencrypted() { return false; }

    // Tries the given passwords (either may be null) and then what getAuthData supplies. Returns
    // whether access was granted. Passwords are never reported.
    int checkEncryption(GString* ownerPassword, GString* userPassword);

    // An authorization record from the supplied passwords; free it with freeAuthData.
    virtual void* makeAuthData(GString* ownerPassword, GString* userPassword) = 0;
    // Another record from an interactive source, or null when there is none.
    virtual void* getAuthData() = 0;
    virtual void freeAuthData(void* authData) = 0;
    // Checks a record (null: no password) and on success computes the file key.
    virtual int authorize(void* authData) = 0;

    virtual int getPermissionFlags() = 0;
    virtual int getOwnerPasswordOk() = 0;
    virtual unsigned char* getFileKey() = 0;
    virtual int getFileKeyLength() = 0;
    virtual int getEncVersion() = 0;
    virtual CryptAlgorithm getEncAlgorithm() = 0;

protected:
    PDFDoc* doc; // not owned
};

// The standard password-based handler, revisions 2 to 5.
class StandardSecurityHandler : public SecurityHandler {
public:
    StandardSecurityHandler(PDFDoc* docA, Object* encryptDictA);
    ~StandardSecurityHandler() override;

    bool isUnencrypted() override;
    void* makeAuthData(GString* ownerPassword, GString* userPassword) override;
    void* getAuthData() override;
    void freeAuthData(void* authData) override;
    int authorize(void* authData) override;
    int getPermissionFlags() override { return permissionFlags; }
    int getOwnerPasswordOk() override { return ownerPasswordOk; }
    unsigned char* getFileKey() override { return fileKey; }
    int getFileKeyLength() override { return fileKeyLength; }
    int getEncVersion() override { return encVersion; }
    CryptAlgorithm getEncAlgorithm() override { return encAlgorithm; }

private:
    // Reads the dictionary; trailerID is the trailer's ID entry (any kind).
    void readEncryptDict(Object* encryptDict, Object* trailerID);

    int permissionFlags = 0;
    int ownerPasswordOk = false;
    unsigned char fileKey[32] = {};
    int fileKeyLength = 0;
    int encVersion = 0;
    int encRevision = 0;
    CryptAlgorithm encAlgorithm = cryptRC4;
    int encryptMetadata = true;
    GString* ownerKey = nullptr;
    GString* userKey = nullptr;
    GString* ownerEncKey = nullptr;
    GString* userEncKey = nullptr;
    GString* fileID = nullptr;
    int ok = false;
};

// The authorization record of StandardSecurityHandler; both strings owned, either null.
struct StandardAuthRecord {
    GString* ownerPassword;
    GString* userPassword;
};
