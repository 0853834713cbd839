// Decoding coded strings into display text through the string cache: the
// cache keeps string records read from the per-language string files, asks
// for missing files through the registered download function, polls for
// their arrival, and hands each waiting decode its strings; a decode
// replaces string ids by their templates until only literal runs are left,
// then runs the language fix-ups and calls its result function.
#include "base/crypt/crypt.h"
#include "base/rtl/file.h"
#include "base/rtl/rtlcore.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "engine/text/textint.h"

// Strings not used for this long leave the cache.
static const uint32_t TEXT_EVICT_AGE_MS = 60000;
static const unsigned TEXT_EVICT_PER_UPDATE = 128;
// Files waited for are polled every 32 ms for the first 256 ms, then every
// 128 ms.
static const uint32_t TEXT_POLL_FAST_MS = 32;
static const uint32_t TEXT_POLL_FAST_UNTIL_MS = 256;
static const uint32_t TEXT_POLL_SLOW_MS = 128;
// The string table's slot count grows with the entries up to this.
static const unsigned TEXT_STRING_SLOTS_MAX = 1u << 16;

//============================================================================
// File source
//============================================================================

static void* TextArchiveOpen(const char16_t* name)
{
    return FileOpen(name, FILE_OPEN_READ, nullptr);
}

static uint32_t TextArchiveGetSize(void* file)
{
    return FileGetSize(static_cast<HFile>(file));
}

static const void* TextArchiveReadAll(void* file, uint32_t* bytes)
{
    return FileReadAll(static_cast<HFile>(file), bytes);
}

static void TextArchiveRelease(void* file, const void* data)
{
    FileRelease(static_cast<HFile>(file), data);
}

static void TextArchiveClose(void* file)
{
    HandleClose(static_cast<HFile>(file));
}

static const TextFileSource s_archiveSource = {
    TextArchiveOpen, TextArchiveGetSize, TextArchiveReadAll, TextArchiveRelease, TextArchiveClose};
static const TextFileSource* s_fileSource = &s_archiveSource;

// The source is kept by pointer, so it has to outlive its use. Open files are read and closed
// through the source in force at that time, so change it while none is open.
void TextSetFileSource(const TextFileSource* source)
{
    s_fileSource = source ? source : &s_archiveSource;
}

//============================================================================
// Context
//============================================================================

TextContext::TextContext()
{
    m_stringTable.Initialize(LINK_OFFSET(TextStringEntry, m_hashLink));
    m_stringTable.m_slotMaxCount = TEXT_STRING_SLOTS_MAX;
    m_readyList.SetLinkOffset(LINK_OFFSET(TextStringEntry, m_readyLink));
    m_loadList.SetLinkOffset(LINK_OFFSET(TextFileEntry, m_loadLink));
    // The active and the free list share m_link, so a decode record is on one of them at a time
    // and linking it to one takes it off the other.
    m_activeList.SetLinkOffset(LINK_OFFSET(TextDecodeRec, m_link));
    m_freeList.SetLinkOffset(LINK_OFFSET(TextDecodeRec, m_link));
    m_table.Initialize(LINK_OFFSET(TextDecodeRec, m_hashLink));
}

TextContext::~TextContext()
{
    for (unsigned i = 0; i < usedBuffers.Count(); ++i)
        MEM_DELETE(usedBuffers[i]);
    for (unsigned i = 0; i < freeBuffers.Count(); ++i)
        MEM_DELETE(freeBuffers[i]);

    // Decodes still under way when the context goes are freed quietly: their
    // callers are gone with it.
    while (TextDecodeRec* decode = m_activeList.Head()) {
        m_table.Remove(decode);
        MEM_DELETE(decode);
    }
    while (TextDecodeRec* decode = m_freeList.Head())
        MEM_DELETE(decode);
    ASSERT_MSG(!m_table.Head(), "!m_table.Head()");

    m_readyList.UnlinkAll();
    while (TextStringEntry* entry = m_stringTable.Head()) {
        m_stringTable.Remove(entry);
        MEM_FREE(entry->record);
        MEM_DELETE(entry);
    }
    m_loadList.UnlinkAll();
    for (TArray<TextFileEntry*>& files : m_fileArray) {
        for (unsigned i = 0; i < files.Count(); ++i) {
            // A file still waited for may hold a handle opened by an earlier poll.
            if (files[i]->file)
                s_fileSource->close(files[i]->file);
            MEM_DELETE(files[i]);
        }
    }
}

unsigned TextGetLanguage()
{
    return TextContextGet()->language;
}

// Holds for decodes started from now on: TextDecode copies language and gender into the record, so
// decodes under way keep theirs.
void TextSetLanguage(unsigned language)
{
    ASSERT_MSG(language < LANGUAGES, "language < LANGUAGES");
    TextContextGet()->language = language;
}

void TextSetGender(unsigned female)
{
    TextContextGet()->gender = female;
}

void TextSetDownloadFunc(TextDownloadFunc downloadFunc, unsigned stringsPerFile)
{
    TextContext* context = TextContextGet();
    context->m_downloadFunc = downloadFunc;
    context->m_stringsPerFile = stringsPerFile;
}

// Call once per language and after TextSetDownloadFunc, which sets the strings per file. With
// 1,000 strings per file, file 2 covers ids 2,000 to 2,999; endId is exclusive.
void TextSetLanguageFiles(unsigned language, unsigned count, const char16_t* const* fileNames)
{
    TextContext* context = TextContextGet();
    ASSERT_MSG(language < LANGUAGES, "language < LANGUAGES");
    ASSERT_MSG(context->m_stringsPerFile, "m_stringsPerFile");
    ASSERT_MSG(!context->m_fileArray[language].Count(), "!m_fileArray[language].Count()");
    ASSERT(fileNames || !count);
    for (unsigned i = 0; i < count; ++i) {
        TextFileEntry* file = MEM_NEW(TextFileEntry);
        StrCopy(file->name, fileNames[i], 4);
        file->language = language;
        file->firstId = i * context->m_stringsPerFile;
        file->endId = (i + 1) * context->m_stringsPerFile;
        context->m_fileArray[language].Push(file);
    }
}

//============================================================================
// Records
//============================================================================

// Codes 1 to 31 of packed records.
static const char16_t s_codeAlphabet[] = u"0123456strnum()[]<>%#/:-'\" ,.!\n";
static_assert(sizeof(s_codeAlphabet) / sizeof(char16_t) == 32, "31 codes");

void TextRecordUnpack(const uint8_t* record, uint64_t key, TArray<uint8_t>* scratch,
                      TArray<char16_t>* templ)
{
    // The header gives the size of the whole record, header included, low byte first, then the
    // signed character base and the bits per code.
    const unsigned size = record[0] | unsigned(record[1]) << 8;
    const int16_t base = int16_t(record[2] | unsigned(record[3]) << 8);
    const unsigned bits = record[4];
    ASSERT(size >= TEXT_RECORD_HEADER_BYTES && bits >= 1 && bits <= 16);
    const unsigned n = size - TEXT_RECORD_HEADER_BYTES;
    const uint8_t* payload = record + TEXT_RECORD_HEADER_BYTES;

    // With a key of 0 the payload is taken as it is. Otherwise the key's eight bytes, low byte
    // first, seed an RC4 key. It is made anew for each record, since RC4 is a stream cipher whose
    // state moves on with use.
    if (!key) {
        scratch->Assign(payload, n);
    } else if (n) {
        uint8_t seed[8];
        for (unsigned i = 0; i < 8; ++i)
            seed[i] = uint8_t(key >> (8 * i));
        TArray<uint8_t> cipherKey;
        CryptKeyDerive(CRYPT_RC4, sizeof(seed), seed, &cipherKey);
        HCryptKey cryptKey = CryptKeyCreate(CRYPT_RC4, cipherKey.Count(), cipherKey.Ptr());
        CryptKeyApply(cryptKey, scratch, n, payload);
        HandleClose(cryptKey);
    } else {
        scratch->Truncate(0);
    }
    const uint8_t* data = scratch->Ptr();

    templ->Truncate(0);
    // Base 0 with 16 bits and an even size marks plain 16-bit units, low byte first; an empty
    // payload then gives just the terminator.
    if (base == 0 && bits == 16 && !(n & 1)) {
        templ->SetCount(n / 2 + 1);
        char16_t* out = templ->Ptr();
        for (unsigned i = 0; i < n / 2; ++i)
            out[i] = char16_t(data[2 * i] | unsigned(data[2 * i + 1]) << 8);
        out[n / 2] = 0;
        return;
    }
    // One code more than the whole ones is read, so leftover bits are not lost. Five bytes at 7
    // bits a code hold five codes and 5 bits over, which zeros fill up to a sixth. With nothing
    // left over, the extra code is 0 and ends the text.
    const unsigned count = 8 * n / bits + 1;
    uint32_t held = 0;
    unsigned heldBits = 0;
    unsigned next = 0;
    for (unsigned c = 0; c < count; ++c) {
        // Codes are packed low bits first. At most 15 bits are held when a byte is added, so
        // `held` needs no more than 23. Bytes past the end count as 0.
        while (heldBits < bits) {
            const uint32_t byte = next < n ? data[next] : 0;
            ++next;
            held |= byte << heldBits;
            heldBits += 8;
        }
        const unsigned code = held & ((1u << bits) - 1);
        held >>= bits;
        heldBits -= bits;
        // Code 0 is a terminator, 1 to 31 index the table, and the rest count from the base: code
        // 8 is 's', and code 33 with base 96 is 97, 'a'.
        if (!code)
            templ->Push(0);
        else if (code < 32)
            templ->Push(s_codeAlphabet[code - 1]);
        else
            templ->Push(char16_t(base + int(code) - 32));
    }
    // Packed texts end at their first zero code; the final 0 stays as the
    // terminator.
    if (templ->Top())
        templ->Push(0);
}

//============================================================================
// Decodes
//============================================================================

static uint32_t TextDecodeHash(TextResultFunc resultFunc, void* param)
{
    // Folds the high half of a 64-bit address into the hash. The cast to uint64_t keeps the shift
    // by 32 defined where pointers have 32 bits.
    const uintptr_t key =
        reinterpret_cast<uintptr_t>(resultFunc) ^ reinterpret_cast<uintptr_t>(param);
    return uint32_t(key ^ (uint64_t(key) >> 32));
}

static void TextFinishStep(TextContext* context, TextDecodeRec* decode);
static void TextRequest(TextContext* context, TextDecodeRec* decode, uint32_t stringId);

static void TextLogInvalid(const char16_t* text, unsigned count)
{
    if (!TextLogAllowed(TextContextGet()))
        return;
    LogMsgW(2, u"Invalid string:");
    char line[8 * 5 + 1];
    unsigned used = 0;
    for (unsigned i = 0; i < count; ++i) {
        StrPrintfA(line + used, sizeof(line) - used, "%04x ", unsigned(text[i]));
        used += 5;
        if (used == 8 * 5 || i + 1 == count) {
            LogMsg(2, "%s", line);
            used = 0;
        }
    }
}

// A string the decode waits for cannot be had: it finishes with the empty
// text.
static void TextStringFailed(TextContext* context, TextDecodeRec* decode)
{
    // Other strings of this decode may still be outstanding, so the failure is just noted and
    // counted off; the result function runs when the count reaches 0.
    decode->failed = true;
    TextFinishStep(context, decode);
}

// The decode receives one of its strings.
static void TextStringLoaded(TextContext* context, TextDecodeRec* decode, uint32_t stringId,
                             const uint8_t* record)
{
    if (decode->failed) {
        TextFinishStep(context, decode);
        return;
    }
    // The two buffers swap roles with each string: the text so far is read from one while the text
    // with the template put in is written to the other.
    const CTextBuffer& source = decode->m_buffer[decode->current];
    decode->current ^= 1;
    CTextBuffer& destination = decode->m_buffer[decode->current];
    destination.Truncate(0);

    const uint64_t key = TextParserFindKey(source.Ptr(), stringId);
    TextRecordUnpack(record, key, &context->cryptScratch, &context->templateScratch);
    // Characters below the first one cannot be carried in a literal run: the
    // text would hold control characters, so it ends empty at once.
    const TArray<char16_t>& templ = context->templateScratch;
    for (unsigned i = 0; templ[i]; ++i) {
        if (templ[i] < STRING_CHAR_FIRST) {
            TextLogInvalid(templ.Ptr(), StrLen(templ.Ptr()));
            decode->current ^= 1;
            TextStringFailed(context, decode);
            return;
        }
    }
    // The id array and the template scratch belong to the whole context, so the ids of one step
    // have to be gone before another begins. The ids gathered here are those the template brought
    // in.
    ASSERT(!context->decodeIdArray.Count());
    TextParserSubstitute(source.Ptr(), stringId, context->templateScratch.Ptr(), &destination,
                         &context->decodeIdArray);
    ASSERT_MSG(CParser::Validate(destination.Ptr(), destination.Term(), true) == destination.Term(),
               "CParser::Validate(dest->Ptr(), dest->Term(), true ) == dest->Term()");

    // A request never finishes this decode (this string still counts), so
    // nothing re-enters while the ids are read.
    for (unsigned i = 0; i < context->decodeIdArray.Count(); ++i) {
        ++decode->m_pendingCount;
        TextRequest(context, decode, context->decodeIdArray[i]);
    }
    // Emptied before the finishing step, which may run a result function: a decode started there
    // fills the same array.
    context->decodeIdArray.Truncate(0);
    TextFinishStep(context, decode);
}

static void TextFinishStep(TextContext* context, TextDecodeRec* decode)
{
    // The count covers the strings asked for and not yet answered, plus one while TextDecode is
    // starting. Two ids raise it from 1 to 3, and the end of the start lowers it to 2. A string
    // that brings in one new id takes it to 3 and back to 2. At 0 the decode finishes.
    ASSERT_MSG(decode->m_pendingCount, "m_pendingCount");
    if (--decode->m_pendingCount)
        return;

    const CTextBuffer& source = decode->m_buffer[decode->current];
    decode->current ^= 1;
    CTextBuffer& destination = decode->m_buffer[decode->current];
    destination.Truncate(0);
    if (decode->failed) {
        destination.Push(0);
    } else {
        TextFixup(context, &destination, source.Ptr(), decode->language, decode->gender);
        ASSERT_MSG(destination.Count(), "dest->Count()");
        ASSERT_MSG(!destination.Top(), "!*dest->Top()");
        const unsigned count = destination.Count() - 1;
        for (unsigned i = 0; i < count; ++i) {
            const char16_t ch = destination[i];
            // The line feed, 10, is the one control character allowed; any other makes the whole
            // text empty.
            if (ch < 32 && ch != 10) {
                TextLogInvalid(destination.Ptr(), count);
                destination.Truncate(0);
                destination.Push(0);
                break;
            }
        }
    }

    // A cancelled decode has no result function left. The text lies in a buffer that a later
    // decode reuses, so the function has to copy what it wants to keep.
    if (decode->resultFunc)
        decode->resultFunc(decode->param, destination.Ptr());

    context->m_table.Remove(decode);
    decode->resultFunc = nullptr;
    decode->param = nullptr;
    decode->failed = false;
    // Put on the free list after the call, so a decode started inside the result function takes a
    // different record.
    context->m_freeList.LinkTail(decode);
}

// The result function may run before this returns, if the strings are cached or their files can be
// read at once; the record returned may then be on the free list already. A malformed string
// raises an assertion, so unchecked text goes through TextDecodeChecked.
TextDecodeRec* TextDecode(const char16_t* codedString, TextResultFunc resultFunc, void* param)
{
    ASSERT_MSG(codedString, "codedString");
    ASSERT_MSG(resultFunc, "resultFunc");
    ASSERT_MSG((codedString[0] & ~WORD_BIT_MORE) >= WORD_VALUE_BASE,
               "(codedString[0] & ~WORD_BIT_MORE) >= WORD_VALUE_BASE");
    const char16_t* codedStringTerm = codedString + StrLen(codedString) + 1;
    ASSERT_MSG(CParser::Validate(codedString, codedStringTerm, true) == codedStringTerm,
               "CParser::Validate(codedString, codedStringTerm, true ) == codedStringTerm");

    TextContext* context = TextContextGet();
    TextDecodeRec* decode = context->m_freeList.Head();
    if (!decode)
        decode = MEM_NEW(TextDecodeRec);
    context->m_activeList.LinkTail(decode);
    decode->resultFunc = resultFunc;
    decode->param = param;
    context->m_table.Add(decode, TextDecodeHash(resultFunc, param));

    decode->current = 0;
    decode->m_buffer[0].Assign(codedString, unsigned(codedStringTerm - codedString));
    decode->language = context->language;
    decode->gender = context->gender;
    decode->failed = false;
    decode->m_pendingCount = 1;

    TArray<uint32_t>& ids = context->decodeIdArray;
    ASSERT(!ids.Count());
    TextParserCollectIds(decode->m_buffer[0].Ptr(), &ids);
    ASSERT_MSG(ids.Count(), "context->decodeIdArray.Count()");
    // Requests call nothing back while the start still counts.
    for (unsigned i = 0; i < ids.Count(); ++i) {
        ++decode->m_pendingCount;
        TextRequest(context, decode, ids[i]);
    }
    ids.Truncate(0);
    // An update with no time passed delivers cached strings and polls files newly waited for, as a
    // wait of 0 is due. The ids are cleared first, since deliveries use the same array.
    TextCacheUpdate(0);
    TextFinishStep(context, decode);
    return decode;
}

// For malformed text the result function is called at once with the empty string, and no decode is
// started.
void TextDecodeChecked(const char16_t* codedString, TextResultFunc resultFunc, void* param)
{
    if (!TextValidateCoded(codedString)) {
        if (TextLogAllowed(TextContextGet()))
            LogMsg(2, "A malformed coded string (%u characters) shows as empty text",
                   unsigned(StrLen(codedString)));
        resultFunc(param, u"");
        return;
    }
    TextDecode(codedString, resultFunc, param);
}

// Cancels every decode with this pair, as a pair may be in use more than once. The records are not
// freed here: entries may still point to them in m_pendingArray, so they stay active until their
// count reaches 0 and TextFinishStep puts them away.
void TextDecodeCancel(TextResultFunc resultFunc, void* param)
{
    TextContext* context = TextContextGet();
    const uint32_t hash = TextDecodeHash(resultFunc, param);
    while (TextDecodeRec* decode = context->m_table.FindIf(hash, [=](const TextDecodeRec* d) {
        return d->resultFunc == resultFunc && d->param == param;
    })) {
        context->m_table.Remove(decode);
        ASSERT_MSG(!decode->m_hashLink.m_linkToFull.IsLinked(), "!m_hashLink.IsLinked()");
        decode->resultFunc = nullptr;
        decode->param = nullptr;
    }
}

//============================================================================
// String cache
//============================================================================

static TextStringEntry* TextStringFind(TextContext* context, uint32_t stringId, unsigned language)
{
    // The table hashes by string id alone, so the language has to be compared too.
    return context->m_stringTable.FindIf(stringId, [=](const TextStringEntry* entry) {
        return entry->id == stringId && entry->language == language;
    });
}

static TextStringEntry* TextStringCreate(TextContext* context, uint32_t stringId, unsigned language)
{
    TextStringEntry* entry = MEM_NEW(TextStringEntry);
    entry->id = stringId;
    entry->language = language;
    THashTable<TextStringEntry, uint32_t>& table = context->m_stringTable;
    // Tables grow by themselves only to 1,024 slots: keep two entries a slot.
    if (++context->m_stringCount > 2 * table.SlotCount() &&
        table.SlotCount() < TEXT_STRING_SLOTS_MAX)
        table.SetSlotCount(table.SlotCount() * 2);
    table.Add(entry, stringId);
    return entry;
}

// Stamps the entry and moves it to the most recently used end.
static void TextStringTouch(TextContext* context, TextStringEntry* entry)
{
    entry->lastUse = context->m_clock;
    // The table's full list doubles as the order of use, oldest at the head, where eviction
    // starts.
    ListLinkBase(&context->m_stringTable.m_fullList, entry, LIST_LINK_BEFORE, nullptr);
}

// The caller has to raise m_pendingCount first, since the answer, by TextStringLoaded or
// TextStringFailed, takes one off.
static void TextRequest(TextContext* context, TextDecodeRec* decode, uint32_t stringId)
{
    const unsigned language = decode->language;
    ASSERT_MSG(language < LANGUAGES, "language < LANGUAGES");
    const TArray<TextFileEntry*>& files = context->m_fileArray[language];
    // Coded strings come from servers: an id past the language's files
    // names no string.
    if (!context->m_stringsPerFile || stringId / context->m_stringsPerFile >= files.Count()) {
        if (TextLogAllowed(context))
            LogMsg(2, "Text: string %u is beyond the string files of language %u", stringId,
                   language);
        TextStringFailed(context, decode);
        return;
    }
    TextStringEntry* entry = TextStringFind(context, stringId, language);
    if (!entry)
        entry = TextStringCreate(context, stringId, language);
    TextStringTouch(context, entry);
    entry->m_pendingArray.Push(decode);
    // A cached string is not delivered here but by the ready list in TextCacheUpdate. Without a
    // record the entry waits for its file, which is linked once however many strings need it.
    if (entry->record)
        context->m_readyList.LinkTail(entry);
    else if (!files[stringId / context->m_stringsPerFile]->m_loadLink.IsLinked())
        context->m_loadList.LinkTail(files[stringId / context->m_stringsPerFile]);
}

// Stores a copy of a good record of a file.
static void TextStoreRecord(TextContext* context, uint32_t stringId, unsigned language,
                            const uint8_t* record, unsigned size)
{
    TextStringEntry* entry = TextStringFind(context, stringId, language);
    // A record of just the header holds no text. It is stored if the string already has an entry
    // and skipped otherwise, so it does not fill the cache.
    if (!entry && size == TEXT_RECORD_HEADER_BYTES)
        return;
    if (!entry)
        entry = TextStringCreate(context, stringId, language);
    TextStringTouch(context, entry);
    // A record already held is kept. A new one is copied because the file's data is released after
    // the read.
    if (!entry->record)
        entry->record = static_cast<uint8_t*>(MEM_ALLOC_COPY(record, size));
}

static void TextPollFile(TextContext* context, TextFileEntry* file, uint32_t elapsedMs)
{
    const uint32_t old = file->waitMs;
    file->waitMs += elapsedMs;
    // A poll is due while the wait is 0 and whenever it crosses a multiple of the step. From 30 to
    // 35 ms crosses 32 and polls; from 300 to 360 ms lies between 256 and 384 and does not.
    const bool due = !old || (old <= TEXT_POLL_FAST_UNTIL_MS
                                  ? file->waitMs / TEXT_POLL_FAST_MS != old / TEXT_POLL_FAST_MS
                                  : file->waitMs / TEXT_POLL_SLOW_MS != old / TEXT_POLL_SLOW_MS);
    if (!due)
        return;

    if (!file->downloadRequested) {
        if (const uint32_t fileId = FileIdFromName(file->name)) {
            file->downloadRequested = true;
            if (context->m_downloadFunc)
                context->m_downloadFunc(fileId);
        }
    }
    if (!file->file && !(file->file = s_fileSource->open(file->name)))
        return;
    // At size 0 there is nothing to read yet; the handle stays open for the next poll.
    if (!s_fileSource->getSize(file->file))
        return;

    uint32_t bytes = 0;
    const uint8_t* data = static_cast<const uint8_t*>(s_fileSource->readAll(file->file, &bytes));
    uint32_t offset = 0;
    bool bad = false;
    // Records lie one behind another, starting with firstId, and a record's place follows from the
    // sizes before it, so the read ends at the first bad one. If the data ends early, the
    // remaining ids get no record from it.
    for (uint32_t id = file->firstId; id < file->endId && offset < bytes; ++id) {
        const uint32_t left = bytes - offset;
        const uint8_t* record = data + offset;
        const unsigned size = left >= TEXT_RECORD_HEADER_BYTES ? record[0] | record[1] << 8 : 0;
        const unsigned bits = left >= TEXT_RECORD_HEADER_BYTES ? record[4] : 0;
        if (left < TEXT_RECORD_HEADER_BYTES || size < TEXT_RECORD_HEADER_BYTES || size > left ||
            bits < 1 || bits > 16) {
            if (TextLogAllowed(context))
                LogMsg(2, "Invalid text string file data at language %u string %u", file->language,
                       id);
            bad = true;
            break;
        }
        TextStoreRecord(context, id, file->language, record, size);
        offset += size;
    }
    s_fileSource->release(file->file, data);
    s_fileSource->close(file->file);
    file->file = nullptr;
    file->waitMs = 0;
    context->m_loadList.Unlink(file);

    // Strings waited for are delivered by the ready list; those the file
    // could not give fail, so their decodes finish with the empty text.
    for (uint32_t id = file->firstId; id < file->endId; ++id) {
        TextStringEntry* entry = TextStringFind(context, id, file->language);
        if (!entry || !entry->m_pendingArray.Count())
            continue;
        if (entry->record) {
            context->m_readyList.LinkTail(entry);
            continue;
        }
        if (!bad && TextLogAllowed(context))
            LogMsg(2, "Text: string file of language %u holds no string %u", file->language, id);
        // The count is read afresh each turn, since a failure may run a result function that asks
        // for strings itself.
        while (entry->m_pendingArray.Count())
            TextStringFailed(context, entry->m_pendingArray.Pop());
    }
}

void TextCacheUpdate(uint32_t elapsedMs)
{
    TextContext* context = TextContextGet();
    context->m_clock += elapsedMs;
    ++context->m_updateDepth;

    // Eviction from the least recently used end; a result function that
    // starts a decode runs an update of its own inside this one, and the
    // entries being delivered must stay.
    if (context->m_updateDepth == 1) {
        // Entries go from the oldest on until one was used too recently, has no record or is
        // waited for, and at most 128 go in one update.
        unsigned freed = 0;
        while (freed < TEXT_EVICT_PER_UPDATE) {
            TextStringEntry* entry = context->m_stringTable.Head();
            if (!entry || !entry->record || entry->m_pendingArray.Count() ||
                context->m_clock - entry->lastUse <= TEXT_EVICT_AGE_MS)
                break;
            context->m_stringTable.Remove(entry);
            MEM_FREE(entry->record);
            MEM_DELETE(entry);
            --context->m_stringCount;
            ++freed;
        }
    }

    // Files waited for (a result function may change the list meanwhile).
    TArray<TextFileEntry*> files;
    for (TextFileEntry* file = context->m_loadList.Head(); file;
         file = context->m_loadList.Next(file))
        files.Push(file);
    for (unsigned i = 0; i < files.Count(); ++i) {
        // An update nested in a result function may have read this file and taken it off the list
        // already.
        if (files[i]->m_loadLink.IsLinked())
            TextPollFile(context, files[i], elapsedMs);
    }

    // A template may ask for more strings. Those in the cache join the end of this list, so a
    // chain of cached strings is worked off in one update.
    while (TextStringEntry* entry = context->m_readyList.Head()) {
        while (entry->m_pendingArray.Count()) {
            // Taken off before delivery, so an update nested in a result function does not deliver
            // it a second time.
            TextDecodeRec* decode = entry->m_pendingArray.Pop();
            TextStringLoaded(context, decode, entry->id, entry->record);
        }
        entry->m_pendingArray.Clear();
        context->m_readyList.Unlink(entry);
    }
    --context->m_updateDepth;
}
