// The recorder: a context's events in record file format, kept in blocks
// until the context ends and then written to its record file.
#include "engine/event/evtrec.h"
#include "base/os/win32/osansi.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlproduct.h"
#include "base/os/win32/osinput.h"
#include "engine/event/evtinput.h"
#include "engine/event/evtint.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

static const unsigned RECORD_BLOCK_BYTES = 8192;
static const unsigned RECORD_BLOCK_ROUND = 1024;

// Empties the recording and forgets which keys are held masked. The byte limit m_limit stays as it
// is.
void EventRecordBufferClear(EventRecordBuffer* buffer)
{
    while (EventRecordBlock* block = buffer->m_blocks.Head()) {
        buffer->m_blocks.Unlink(block);
        MEM_FREE(block);
    }
    buffer->m_bytes = 0;
    buffer->m_lastBlock = nullptr;
    buffer->m_lastBytes = 0;
    std::memset(buffer->m_maskedKeys, 0, sizeof(buffer->m_maskedKeys));
}

// Records are packed without padding, with a head of one byte for ids of fixed size and three for
// the others. The source bit shares the byte with the id, so the id must stay below it.
int EventRecordWrite(EventRecordBuffer* buffer, unsigned id, unsigned bytes, const void* data,
                     bool source)
{
    ASSERT_MSG(id < arrsize(s_sizeof), "id < arrsize(s_sizeof)");
    ASSERT_MSG(s_sizeof[id] == EVENT_SIZE_VAR || s_sizeof[id] == bytes,
               "s_sizeof[id] == (unsigned)-1 || s_sizeof[id] == bytes");
    ASSERT_MSG(id < HDR_ID_FLAG_SOURCE, "id < HDR_ID_FLAG_SOURCE");
    const bool var = s_sizeof[id] == EVENT_SIZE_VAR;
    // The size field of the file has 16 bits.
    if (var && bytes > 0xffff)
        return 0;
    // Twelve bytes of data take 13 bytes under a fixed-size id and 15 under a variable one.
    const unsigned encoded = bytes + 1 + (var ? 2 : 0);
    if (uint64_t(buffer->m_bytes) + encoded > buffer->m_limit)
        return 0;

    EventRecordBlock* block = buffer->m_blocks.Tail();
    // A record is never split over two blocks. The room left in the old block is lost in memory
    // only, as EventRecordSave writes just the used part of each.
    if (!block || block->m_size - block->m_used < encoded) {
        // A record above 8192 bytes gets a block rounded up to 1024: 10003 becomes 10240.
        unsigned size = encoded <= RECORD_BLOCK_BYTES ? RECORD_BLOCK_BYTES
                                                      : (encoded + RECORD_BLOCK_ROUND - 1) /
                                                            RECORD_BLOCK_ROUND * RECORD_BLOCK_ROUND;
        block = new (MEM_ALLOC(sizeof(EventRecordBlock) + size)) EventRecordBlock;
        block->m_used = 0;
        block->m_size = size;
        buffer->m_blocks.LinkTail(block);
    }
    uint8_t* dest = block->Data() + block->m_used;
    *dest++ = uint8_t(id | (source ? HDR_ID_FLAG_SOURCE : 0));
    if (var) {
        *dest++ = uint8_t(bytes);
        *dest++ = uint8_t(bytes >> 8);
    }
    if (bytes)
        std::memcpy(dest, data, bytes);
    block->m_used += encoded;
    buffer->m_bytes += encoded;
    // Remembered so that EventRecordReplaceMessage can take this record back.
    buffer->m_lastBlock = block;
    buffer->m_lastBytes = encoded;
    return 1;
}

static bool EventWriteAll(int fd, const void* data, size_t bytes)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // One write may take fewer bytes than asked for, so the loop goes on with the rest.
    while (bytes) {
        ssize_t n = write(fd, p, bytes);
        if (n <= 0)
            return false;
        p += n;
        bytes -= size_t(n);
    }
    return true;
}

// Stores the low byte first whatever the byte order of the machine.
static void EventPutWord(uint8_t* dest, uint32_t value)
{
    for (unsigned i = 0; i < 4; ++i)
        dest[i] = uint8_t(value >> (8 * i));
}

static uint32_t EventGetWord(const uint8_t* src)
{
    // Each byte is widened before its shift; as a plain int, a high byte of 0x80 or more would
    // overflow when shifted by 24.
    return uint32_t(src[0]) | uint32_t(src[1]) << 8 | uint32_t(src[2]) << 16 |
           uint32_t(src[3]) << 24;
}

// Writes the header and then the blocks in order, stopping at the first failure. The buffer is
// left as it was; clearing it is up to the caller.
bool EventRecordSave(EventRecordBuffer* buffer, const char16_t* filename)
{
    ASSERT(filename);
    char path[OS_POSIX_PATH_BYTES];
    if (!OsPathToPosix(path, filename, sizeof(path))) {
        EventLogAt(2, __FILE__, __LINE__, "Record file name too long");
        return false;
    }
    // Record files hold typed keys: only the owner may read them.
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // The mode given to open counts only for a new file. One that already exists keeps its old
    // mode, so it is narrowed here before a byte is written.
    bool ok = fd >= 0 && fchmod(fd, 0600) == 0;
    if (ok) {
        uint8_t header[EVENT_RECORD_HEADER_BYTES];
        EventPutWord(header, EVENT_RECORD_MAGIC);
        EventPutWord(header + 4, ProductGetBuild());
        ok = EventWriteAll(fd, header, sizeof(header));
        for (EventRecordBlock* b = buffer->m_blocks.Head(); ok && b; b = buffer->m_blocks.Next(b))
            ok = EventWriteAll(fd, b->Data(), b->m_used);
    }
    // The descriptor is closed after a failure too, and a failing close counts as a failed save,
    // since it can report a late write error.
    if (fd >= 0 && close(fd) != 0)
        ok = false;
    if (!ok)
        EventLogAt(2, __FILE__, __LINE__, "Failed to write record file '%s'", path);
    return ok;
}

// Returns null alike for the end of the data, a cut record and an unknown id; only the last is
// logged. The contents of the data are not checked here, so a caller that relies on them needs
// EventCheckData as well.
const uint8_t* EventRecordParse(const uint8_t** position, const uint8_t* end, unsigned* id,
                                unsigned* bytes, bool* source)
{
    ASSERT(position);
    ASSERT_MSG(*position, "ptr");
    ASSERT_MSG(end, "term");
    ASSERT(id);
    ASSERT(bytes);
    const uint8_t* p = *position;
    // The plain end of the data: nothing to log.
    if (p >= end)
        return nullptr;
    unsigned recordId = *p & ~HDR_ID_FLAG_SOURCE;
    if (recordId >= EVENT_IDS) {
        EventLogAt(2, __FILE__, __LINE__, "Event log file invalid");
        return nullptr;
    }
    ++p;
    unsigned size = s_sizeof[recordId];
    if (size == EVENT_SIZE_VAR) {
        if (end - p < 2)
            return nullptr;
        size = unsigned(p[0]) | unsigned(p[1]) << 8;
        p += 2;
    }
    if (unsigned(end - p) < size)
        return nullptr;
    *id = recordId;
    *bytes = size;
    // Read from the id byte, so it has to come before *position moves on. A caller that does not
    // need it may pass null.
    if (source)
        *source = (**position & HDR_ID_FLAG_SOURCE) != 0;
    *position = p + size;
    return p;
}

EEventRecordHeader EventRecordCheckHeader(const uint8_t* position, const uint8_t* end,
                                          uint32_t* buildId)
{
    // The length is tested before the magic is read. For an invalid header *buildId stays
    // untouched; for another build it is filled in, so the caller can name that build.
    if (!position || end - position < ptrdiff_t(EVENT_RECORD_HEADER_BYTES) ||
        EventGetWord(position) != EVENT_RECORD_MAGIC)
        return EVENT_RECORD_HEADER_INVALID;
    *buildId = EventGetWord(position + 4);
    return *buildId == ProductGetBuild() ? EVENT_RECORD_HEADER_OK : EVENT_RECORD_HEADER_OTHER_BUILD;
}

int EventContextFeedPlayback(EventContext* context, const void* data, unsigned* bytes)
{
    ASSERT(context);
    ASSERT_MSG(bytes, "streamBytes");
    ASSERT_MSG(data || !*bytes, "streamData");
    int result = EventQueueAppendRecorded(&context->m_playbackQueue, data, bytes);
    // Wakes the context even when the data was damaged, because the records ahead of the damage
    // are already in its queue.
    EventContextWake(context);
    return result;
}

void EventRecordSetPrivateInput(bool privateInput)
{
    EventContext* context = EventContextGetCurrent();
    if (!context)
        return;
    if (privateInput)
        context->m_flags |= EVENT_CONTEXT_PRIVATE_INPUT;
    else
        context->m_flags &= ~EVENT_CONTEXT_PRIVATE_INPUT;
}

void EventRecordHoldPrivateInput(bool hold)
{
    EventContext* context = EventContextGetCurrent();
    if (!context)
        return;
    // Kept in a bit of its own: EventRecordHook masks while either bit is set, so clearing one
    // leaves the other in force.
    if (hold)
        context->m_flags |= EVENT_CONTEXT_PRIVATE_HOLD;
    else
        context->m_flags &= ~EVENT_CONTEXT_PRIVATE_HOLD;
}

// Compositions, which private input keeps out of the file.
static bool EventIsComposing(unsigned id)
{
    switch (id) {
        case EVENT_IME_CAND_REFRESH:
        case EVENT_IME_CAND_SHOW:
        case EVENT_IME_CHAR:
        case EVENT_IME_READING:
        case EVENT_IME_SELECTION:
        case EVENT_IME_COMPOSITION:
            return true;
        default:
            return false;
    }
}

// The keys that edit or leave a field and type nothing: private input
// records them as they are, so that a replay leaves the field as the
// player did.
static bool EventIsEditingKey(uint32_t key)
{
    switch (key) {
        case OS_KEY_ALT:
        case OS_KEY_CONTROL:
        case 9:  // Escape
        case 18: // Backspace
        case 19: // Delete
        case OS_KEY_ENTER:
        case 22: // Tab
        case 105: // the keypad's Enter
        case 114: // right Alt
        case 115: // right Control
            return true;
        // The nine navigation keys and twelve function keys fill the 21 codes from 23 to 43
        // without a gap.
        default:
            // End, Home, Insert, the page keys, the arrows and F1 to F12.
            return key >= 23 && key <= 43;
    }
}

// One bit per key, 32 to a word: key 88 is bit 24 of word 2. A code outside the table counts as
// not masked.
static bool EventKeyMasked(const EventRecordBuffer* buffer, uint32_t key)
{
    return key < OS_KEYS && (buffer->m_maskedKeys[key / 32] >> (key % 32) & 1);
}

static void EventSetKeyMasked(EventRecordBuffer* buffer, uint32_t key, bool masked)
{
    if (key >= OS_KEYS)
        return;
    if (masked)
        buffer->m_maskedKeys[key / 32] |= 1u << (key % 32);
    else
        buffer->m_maskedKeys[key / 32] &= ~(1u << (key % 32));
}

// The record of a typed key or character as private input keeps it: false
// when it stays as it is. A key pressed while the input was private is
// released masked too, and one pressed before stays itself.
static bool EventMaskTyping(EventRecordBuffer* buffer, bool privateInput, unsigned id,
                            const void* data, uint8_t* masked)
{
    if (id == EVENT_CHAR) {
        EventCharData ch;
        // The data has no promised alignment, so it is copied into a struct instead of being read
        // through a cast pointer.
        std::memcpy(&ch, data, sizeof(ch));
        // Control characters stay as they are, in line with the editing keys.
        if (!privateInput || ch.ch < 32 || ch.ch == 127)
            return false;
        ch.ch = EVENT_RECORD_MASKED_CHAR;
        // Shift would still tell upper case from lower.
        ch.modifiers &= ~EVENT_MOD_SHIFT;
        std::memcpy(masked, &ch, sizeof(ch));
        return true;
    }
    if (id != EVENT_KEY_DOWN && id != EVENT_KEY_UP)
        return false;
    EventKeyData key;
    std::memcpy(&key, data, sizeof(key));
    // The mark outlives the private state. A key pressed in a password field and released after
    // the focus has moved on still finds its mark and is released masked, so the recorded press
    // and release match.
    bool mask = EventKeyMasked(buffer, key.key);
    if (id == EVENT_KEY_DOWN && !mask && privateInput && !EventIsEditingKey(key.key)) {
        mask = true;
        // A repeat of a key held since before stays unmarked: its release
        // is the key's own.
        if (!(key.flag & uint32_t(OS_MSG_FLAG_REPEAT)))
            EventSetKeyMasked(buffer, key.key, true);
    } else if (id == EVENT_KEY_UP && mask) {
        // The local mask stays true, so this release is still masked, while the next press of the
        // key is judged afresh.
        EventSetKeyMasked(buffer, key.key, false);
    }
    if (!mask)
        return false;
    // All masked keys become the same key, so the recording shows that a key was pressed but not
    // which.
    key.key = EVENT_RECORD_MASKED_KEY;
    key.modifiers &= ~EVENT_MOD_SHIFT;
    std::memcpy(masked, &key, sizeof(key));
    return true;
}

static void EventRecordWriteOrAbandon(EventContext* context, unsigned id, unsigned bytes,
                                      const void* data, bool source)
{
    EventRecordBuffer* buffer = &context->m_record;
    // Zero means that no limit was set yet; without this step EventRecordWrite would refuse every
    // record.
    if (!buffer->m_limit)
        buffer->m_limit = EVENT_RECORD_LIMIT;
    if (!EventRecordWrite(buffer, id, bytes, data, source)) {
        // Too long a run: the recording is abandoned and no file is written.
        EventLogAt(2, __FILE__, __LINE__, "Recording abandoned: the run is too long to record");
        // The blocks go at once, and the empty file name makes EventRecordIsActive answer false
        // from here on.
        EventRecordBufferClear(buffer);
        context->m_recordFilename[0] = 0;
    }
}

// Records one event, masked or left out as private input demands. The data of the event itself is
// not changed; a masked copy takes its place for the recording only.
static void EventRecordHook(EventContext* context, unsigned id, unsigned bytes, const void* data,
                            bool source)
{
    // Cleared first because this event may leave no record. Otherwise EventRecordReplaceMessage
    // could take back the record of an earlier event.
    context->m_record.m_lastBlock = nullptr;
    const bool privateInput =
        (context->m_flags & (EVENT_CONTEXT_PRIVATE_INPUT | EVENT_CONTEXT_PRIVATE_HOLD)) != 0;
    if (privateInput && EventIsComposing(id))
        return;
    uint8_t masked[12];
    static_assert(sizeof(masked) == sizeof(EventKeyData) && sizeof(masked) == sizeof(EventCharData));
    // The size test keeps the copies in EventMaskTyping within bounds; other events of 12 bytes
    // are turned away there by their id.
    if (bytes == sizeof(masked) && EventMaskTyping(&context->m_record, privateInput, id, data, masked))
        data = masked;
    EventRecordWriteOrAbandon(context, id, bytes, data, source);
}

bool EventRecordIsActive()
{
    EventContext* context = EventContextGetCurrent();
    return context && !(context->m_flags & EVENT_CONTEXT_PLAYBACK) && context->m_recordFilename[0];
}

// Takes the last record off the end of its block and writes a new one in its place. If the new one
// does not fit, the whole recording is abandoned, as the old record is already gone.
void EventRecordReplaceMessage(uint32_t messageCode, const void* data, unsigned bytes)
{
    ASSERT(data || !bytes);
    EventContext* context = EventContextGetCurrent();
    if (!context || !context->m_recordFilename[0] || !EventGetContextHooks().record)
        return;
    EventRecordBuffer* buffer = &context->m_record;
    EventRecordBlock* block = buffer->m_lastBlock;
    // Only the message event being handled: its record is the last one.
    const unsigned head = 1 + 2 + 12;
    // Id byte, 16-bit size and three words make 15 bytes, the least a message record can have.
    if (!block || buffer->m_lastBytes < head)
        return;
    // The last record ends at the block's write position: with 500 bytes used and a record of 47
    // it begins at 453.
    uint8_t* record = block->Data() + block->m_used - buffer->m_lastBytes;
    if ((record[0] & ~HDR_ID_FLAG_SOURCE) != EVENT_MESSAGE)
        return;
    const bool source = (record[0] & HDR_ID_FLAG_SOURCE) != 0;
    // The new message is put together before the old record is taken back, since the sender is
    // read from it.
    uint8_t* message = static_cast<uint8_t*>(MEM_ALLOC(12 + bytes));
    std::memcpy(message, record + 3, 4); // the sender
    std::memcpy(message + 4, &messageCode, 4);
    std::memcpy(message + 8, &bytes, 4);
    if (bytes)
        std::memcpy(message + 12, data, bytes);
    // Both counts go back, that of the block and that of the recording, or the limit would count
    // the record twice.
    block->m_used -= buffer->m_lastBytes;
    buffer->m_bytes -= buffer->m_lastBytes;
    // A successful write below sets it again, so a second call for the same event replaces the
    // replacement.
    buffer->m_lastBlock = nullptr;
    // With the 12 bytes of the three words, at most 65523 bytes of data fit the 16-bit size.
    if (12 + bytes > 0xffff) {
        EventLogAt(2, __FILE__, __LINE__, "Recording abandoned: a message of %u bytes", bytes);
        EventRecordBufferClear(buffer);
        context->m_recordFilename[0] = 0;
    } else {
        EventRecordWriteOrAbandon(context, EVENT_MESSAGE, 12 + bytes, message, source);
    }
    MEM_FREE(message);
}

// The mark goes through the context's queue like other events, so it takes its place behind what
// is already queued there.
void EventContextPostMark()
{
    EventContext* context = EventContextGetCurrent();
    ASSERT(context);
    EventQueueAppend(&context->m_queue, EVENT_MARKER, 0, nullptr);
}

static void EventSaveRecordHook(EventContext* context)
{
    EventRecordSave(&context->m_record, context->m_recordFilename);
    // The recording is dropped whether or not the file could be written.
    EventRecordBufferClear(&context->m_record);
}

void EventRecordInstallHooks()
{
    // Starts from the hooks in place and changes four of them, so the others are kept.
    EventContextHooks hooks = EventGetContextHooks();
    hooks.record = EventRecordHook;
    hooks.replay = EventReplayStep;
    hooks.saveRecord = EventSaveRecordHook;
    hooks.openPlayback = EventPlaybackOpen;
    EventSetContextHooks(hooks);
}
