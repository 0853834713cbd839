// The coded-text module's per-context state and the walkers shared by its
// parts.
#pragma once

#include "base/rtl/hash.h"
#include "base/rtl/list.h"
#include "engine/text/text.h"

struct TextStringEntry;

// One decode under way (or a free record kept for reuse).
struct TextDecodeRec
{
    TextResultFunc resultFunc = nullptr;
    void* param = nullptr;
    CTextBuffer m_buffer[2]{CTextBuffer(128), CTextBuffer(128)};
    unsigned current = 0;
    unsigned language = 0;
    unsigned gender = 0;
    // One for the start itself plus one per outstanding request.
    unsigned m_pendingCount = 0;
    // A string it needed could not be had: it finishes with the empty text.
    bool failed = false;
    TLink<TextDecodeRec> m_link; // active or free list
    CHashLink m_hashLink;        // by resultFunc XOR param while active
};

// A string file of one language.
struct TextFileEntry
{
    bool downloadRequested = false;
    uint32_t waitMs = 0;
    char16_t name[4] = {};
    void* file = nullptr; // open while waited for
    unsigned language = 0;
    uint32_t firstId = 0;
    uint32_t endId = 0;
    TLink<TextFileEntry> m_loadLink; // list of files to load
};

// One cached string (or one asked for).
struct TextStringEntry
{
    uint32_t id = 0;
    unsigned language = 0;
    TArray<TextDecodeRec*> m_pendingArray{64};
    uint8_t* record = nullptr; // a copy of the record, null until loaded
    uint32_t lastUse = 0;
    CHashLink m_hashLink; // by id; the full list is the order of use
    TLink<TextStringEntry> m_readyLink;
};

// One per property context, in slot 6.
struct TextContext
{
    TextContext();
    ~TextContext();

    TArray<CTextBuffer*> usedBuffers; // handed out since the last recycle
    TArray<CTextBuffer*> freeBuffers;
    uint32_t strCount = 0;
    TArray<uint32_t> encryptedBits;
    const char16_t* parserDebugDataStart = nullptr;
    // Set while a template substitution is under way (failure dumps).
    uint32_t parserDebugStringId = 0;
    const char16_t* parserDebugTemplate = nullptr;

    unsigned language = 0;
    unsigned gender = 0;

    // The string cache.
    TextDownloadFunc m_downloadFunc = nullptr;
    unsigned m_stringsPerFile = 0;
    TArray<TextFileEntry*> m_fileArray[LANGUAGES];
    THashTable<TextStringEntry, uint32_t> m_stringTable;
    TList<TextStringEntry> m_readyList;
    TList<TextFileEntry> m_loadList;
    unsigned m_stringCount = 0;
    uint32_t m_clock = 0;
    unsigned m_updateDepth = 0;

    // Scratch.
    TArray<uint8_t> cryptScratch{256};
    TArray<uint32_t> decodeIdArray{64};
    TArray<char16_t> templateScratch{128};
    TArray<TextFileEntry*> pollScratch;

    // The decodes.
    TList<TextDecodeRec> m_activeList;
    TList<TextDecodeRec> m_freeList;
    THashTable<TextDecodeRec, uint32_t> m_table;

    // Log lines about bad strings and files: a window and its count.
    uint32_t logWindowStart = 0;
    unsigned logCount = 0;
    unsigned logSuppressed = 0;

    // The fix-up stage's spans.
    struct Span
    {
        unsigned start;
        unsigned end; // inclusive
        unsigned spanType;
        const void* fixupData; // the row of a tag
        unsigned nameStart;    // tags: the name, and the quoted text
        unsigned nameLength;
        unsigned textStart;
        unsigned textLength;
    };
    TArray<Span> m_spanArray{16};
};

// The current property context's text context (made for the default context
// on first use).
TextContext* TextContextGet();
// A fresh, empty buffer of the thread's text context.
CTextBuffer* TextBufferGet();

// Parameter kind tests of words.
inline bool IsParam(char16_t word)
{
    return word >= WORD_VALUE_BASE + 1 && word <= WORD_VALUE_BASE + TEXT_PARAM_KINDS;
}
inline bool IsParamSegment(char16_t word)
{
    return word >= WORD_VALUE_BASE + TEXT_PARAM_CODED_1 &&
           word <= WORD_VALUE_BASE + TEXT_PARAM_CODED_3;
}
inline bool IsParamLiteral(char16_t word)
{
    return word >= WORD_VALUE_BASE + TEXT_PARAM_LITERAL_1 &&
           word <= WORD_VALUE_BASE + TEXT_PARAM_LITERAL_3;
}
inline bool IsParamNumeric(char16_t word)
{
    return IsParam(word) && !IsParamSegment(word) && !IsParamLiteral(word);
}

// Whether a report of bad outside data may be logged now: a few a window,
// so that a server or a file cannot flood the log.
bool TextLogAllowed(TextContext* context);

// Logs the words being parsed (and the template of a substitution) before a
// failed check.
void TextParserDump(const char16_t* begin, const char16_t* term);

// The parser's walks over validated coded strings (begin up to its final
// word). Every id of a segment without an unresolved nested segment.
void TextParserCollectIds(const char16_t* codedString, TArray<uint32_t>* ids);
// The key of the last segment with this id (0: none).
uint64_t TextParserFindKey(const char16_t* codedString, uint32_t stringId);
// Copies the source into the destination, replacing each resolvable segment
// of the id by a literal run of the filled template; appends to ids the ids
// of outer segments that became resolvable.
void TextParserSubstitute(const char16_t* source, uint32_t stringId, const char16_t* templ,
                          CTextBuffer* destination, TArray<uint32_t>* ids);
// Appends the template filled with the parameters that start at `params`;
// returns the word after them.
const char16_t* TextParserFillTemplate(const char16_t* params, const char16_t* templ,
                                       CTextBuffer* destination);
// The walker behind TextResolveParams.
void TextParserResolveParams(const char16_t* source, unsigned firstKind, unsigned lastKind,
                             TextResolveFunc resolve, CTextBuffer* destination);

// Unpacks a string record (header and payload) into a zero-terminated
// template, deciphering the payload under a non-zero key.
void TextRecordUnpack(const uint8_t* record, uint64_t key, TArray<uint8_t>* scratch,
                      TArray<char16_t>* templ);

// Appends the display text of a coded string made only of literal runs
// (with a final 0) to the destination.
void TextFixup(TextContext* context, TArray<char16_t>* destination, const char16_t* source,
               unsigned language, unsigned gender);
