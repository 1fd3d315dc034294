// lumidor/interfaces.h - the abstract interfaces every class of the feature
// library implements.
//
// Every object derives from IFtrTypeId, is created by its user with new and is
// destroyed through the virtual destructor. Every other virtual operation answers
// a TxResultCode as a plain int (0 success, a negative code on failure) and gives
// its results through its pointer arguments. The virtual operations are declared
// in slot order; implementations add their own after those of their interface.
#pragma once

namespace tarvex::Lumidor {

class IFtrTemplate;
class IMatchingDetails;

// Root of every object of the library.
class IFtrTypeId {
public:
    virtual ~IFtrTypeId() = default;                       // [0]
    virtual int GetTypeId(int* pTypeId) const = 0;         // [1]
    virtual int GetSubTypeId(int* pSubTypeId) const = 0;   // [2]

protected:
    IFtrTypeId() = default;
    IFtrTypeId(const IFtrTypeId&) = default;
    IFtrTypeId& operator=(const IFtrTypeId&) = default;
};

// An input of an extractor: an image (ImageMedia) or an image with a mask
// (ImageMediaWithMask). Extractors tell them apart by their type id.
class IMedia : public IFtrTypeId {};

// Turns a medium into a template of its own kind.
class IExtractor : public IFtrTypeId {
public:
    // *pExtracted = 1 when pTemplate was filled, 0 when nothing was found (the
    // template then keeps its previous contents).
    virtual int Extract(IMedia* pMedia, IFtrTemplate* pTemplate, int* pExtracted) = 0;   // [3]
    // Blob size of the largest template the extractor is expected to make.
    virtual int GetMaxTemplateSize(int* pSize) const = 0;                               // [4]
};

// A feature template that is at the same time its little-endian byte form.
class IFtrTemplate : public IFtrTypeId {
public:
    // Reads a blob; *pSize = bytes consumed.
    virtual int Load(const void* pBuffer, int bufferSize, int* pSize) = 0;   // [3]
    // Writes the blob; *pSize = bytes written.
    virtual int Save(void* pBuffer, int bufferSize, int* pSize) const = 0;   // [4]
    // The template's record (its blob), valid until the template changes.
    virtual int GetData(void** ppData) = 0;                                  // [5]
    // Blob size in bytes.
    virtual int GetSize(int* pSize) const = 0;                               // [6]
    // 1 when the template holds enough to be matched, else 0.
    virtual int IsUsable(int* pUsable) const = 0;                            // [7]
};

// The result of one IMatcher::Match; owned by the matcher that handed it out.
class IMatchingDetails : public IFtrTypeId {};

// Compares reference templates with one probe template.
class IMatcher : public IFtrTypeId {
public:
    // Takes (a copy of) the probe.
    virtual int SetTemplate(IFtrTemplate* pTemplate) = 0;                                          // [3]
    // Matches one reference against the probe; *ppDetails stays the matcher's and
    // is valid until the next Match.
    virtual int Match(IFtrTemplate* pTemplate, IMatchingDetails** ppDetails) = 0;                  // [4]
    // Closes a matching pass.
    virtual int FinishMatching() = 0;                                                              // [5]
    // Match with flags; not offered by every matcher.
    virtual int MatchEx(IFtrTemplate* pTemplate, int flags, IMatchingDetails** ppDetails) = 0;     // [6]
    virtual int GetFlags(int* pFlags) const = 0;                                                   // [7]
    // The matcher's copy of the probe.
    virtual int GetTemplate(IFtrTemplate** ppTemplate) = 0;                                        // [8]
};

}  // namespace tarvex::Lumidor
