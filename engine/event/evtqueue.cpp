// The event queue: records packed back to back in large blocks, recycled
// through a spare list; a drain takes all pending blocks in one locked step,
// so producers on other threads never wait for handlers.
#include "base/rtl/rtllog.h"
#include "engine/event/evtint.h"

#include <cstring>

static unsigned EventQueuePad(unsigned bytes)
{
    // Rounds up to a multiple of four, which keeps each record head aligned behind the one before
    // it: a 4-byte head with 5 bytes of data takes 12 bytes, not 9.
    return (bytes + 3) & ~3u;
}

void EventQueueInit(EventQueue* queue)
{
    CritSectInit(&queue->m_lock);
}

static void EventQueueFreeBlocks(EventQueueBlockList* blocks)
{
    while (EventQueueBlock* block = blocks->Head()) {
        blocks->Unlink(block);
        // Blocks are built with placement new in MEM_ALLOC memory, so the destructor is run by
        // hand before the memory goes back.
        block->~EventQueueBlock();
        MEM_FREE(block);
    }
}

void EventQueueDestroy(EventQueue* queue)
{
    CCritSectLock lock(&queue->m_lock);
    // Readers still attached lose their unread blocks here and get a null m_queue, so a later
    // EventQueueReaderPop finds nothing and does not touch the dead queue.
    while (EventQueueReader* reader = queue->m_readers.Head()) {
        queue->m_readers.Unlink(reader);
        EventQueueFreeBlocks(&reader->m_blocks);
        reader->m_queue = nullptr;
    }
    EventQueueFreeBlocks(&queue->m_pending);
    EventQueueFreeBlocks(&queue->m_spare);
    CritSectDestroy(&queue->m_lock);
}

// A block whose data area holds `totalBytes`: the last pending block when the
// record fits behind its write position, else a spare or a new block at the
// tail of the pending list. Called with the queue lock held.
static EventQueueBlock* EventQueueTakeBlock(EventQueue* queue, unsigned totalBytes)
{
    // Only the tail block is tried. Room left in an earlier block stays unused, since a record put
    // there would be read ahead of younger ones.
    if (EventQueueBlock* last = queue->m_pending.Tail()) {
        if (last->m_term + totalBytes <= last->Data() + last->m_dataSize)
            return last;
    }
    EventQueueBlock* block = nullptr;
    // The first spare that is large enough wins, not the best fitting one.
    for (EventQueueBlock* spare = queue->m_spare.Head(); spare;
         spare = queue->m_spare.Next(spare)) {
        if (spare->m_dataSize >= totalBytes) {
            block = spare;
            break;
        }
    }
    if (!block) {
        // A record larger than the standard block gets a block of its own size, rounded up to 1024
        // bytes: 5000 would become 5120.
        unsigned dataSize = totalBytes <= EVENT_QUEUE_BLOCK_BYTES ? EVENT_QUEUE_BLOCK_BYTES
                                                                  : (totalBytes + 1023) & ~1023u;
        void* memory = MEM_ALLOC(sizeof(EventQueueBlock) + dataSize);
        block = new (memory) EventQueueBlock();
        block->m_dataSize = dataSize;
    }
    ASSERT_MSG(block->m_dataSize >= totalBytes, "ptr->dataSize >= totalBytes");
    // A recycled block still has the positions of its last use, so both are set back to the start
    // of its data.
    block->m_curr = block->Data();
    block->m_term = block->Data();
    queue->m_pending.LinkTail(block);
    return block;
}

// Writes the head of a record and returns where its data goes. Called with
// the queue lock held.
static uint8_t* EventQueueWriteHead(EventQueue* queue, unsigned id, unsigned bytes, bool source)
{
    // The id shares its 16-bit field with the source bit, so it must stay below that bit.
    ASSERT_MSG(id < SOURCE_FLAG, "hdr.id < SOURCE_FLAG");
    unsigned total = EventQueuePad(unsigned(sizeof(QueueHdr)) + bytes);
    EventQueueBlock* block = EventQueueTakeBlock(queue, total);
    // The padding is cleared so that the queue never holds stale memory.
    std::memset(block->m_term + total - 4, 0, 4);
    // The head goes in after the clearing above: in a record without data the last four bytes are
    // the head itself.
    QueueHdr hdr = {uint16_t(id | (source ? SOURCE_FLAG : 0)), uint16_t(bytes)};
    std::memcpy(block->m_term, &hdr, sizeof(hdr));
    uint8_t* data = block->m_term + sizeof(hdr);
    // From here the record counts as pending although its data is not copied yet. The lock the
    // caller holds keeps a drain away until the copy is done.
    block->m_term += total;
    return data;
}

// Refuses a record whose data does not fit the 16-bit size of its head.
static bool EventQueueCheckSize(unsigned id, uint64_t bytes)
{
    if (bytes <= EVENT_QUEUE_MAX_BYTES)
        return true;
    LogMsgAt(2, __FILE__, __LINE__, "Event %u of %llu bytes refused: too large for the queue",
             id, (unsigned long long)bytes);
    return false;
}

// Joins two pieces of data into one record. Returns 1, or 0 when the record is too large or the
// queue is closed.
int EventQueueAppend(EventQueue* queue, unsigned id, unsigned bytes, const void* data,
                     unsigned bytes2, const void* data2, bool source)
{
    ASSERT_MSG(!bytes || data, "!bytes || data");
    ASSERT_MSG(!bytes2 || data2, "!bytes2 || data2");
    // The sum is made in 64 bits, so two large sizes cannot wrap around to a small one that
    // passes.
    if (!EventQueueCheckSize(id, uint64_t(bytes) + bytes2))
        return 0;
    CCritSectLock lock(&queue->m_lock);
    if (queue->m_flags & EVENT_QUEUE_CLOSED)
        return 0;
    // The quit event closes the queue but is still written itself, which makes it the last record
    // the queue accepts.
    if (id == EVENT_QUIT)
        queue->m_flags |= EVENT_QUEUE_CLOSED;
    uint8_t* dest = EventQueueWriteHead(queue, id, bytes + bytes2, source);
    if (bytes)
        std::memcpy(dest, data, bytes);
    if (bytes2)
        std::memcpy(dest + bytes, data2, bytes2);
    return 1;
}

// Takes the source bit from the queue's setting instead of from the caller, as the next overload
// does too.
int EventQueueAppend(EventQueue* queue, unsigned id, unsigned bytes, const void* data)
{
    return EventQueueAppend(queue, id, bytes, data, 0, nullptr,
                            (queue->m_flags & EVENT_QUEUE_SOURCE) != 0);
}

int EventQueueAppend(EventQueue* queue, unsigned id, unsigned bytes, const void* data,
                     unsigned bytes2, const void* data2)
{
    return EventQueueAppend(queue, id, bytes, data, bytes2, data2,
                            (queue->m_flags & EVENT_QUEUE_SOURCE) != 0);
}

// Gathers the pieces straight into one record behind three words: sender, code and payload size.
// Pieces of 10 and 6 bytes give a payload of 16, data of 28 and a record of 32 bytes with its
// head.
int EventQueueAppendMessage(EventQueue* queue, uint32_t senderId, uint32_t messageCode,
                            unsigned pieceCount, const unsigned* pieceSizes,
                            const void* const* pieces)
{
    uint64_t payload = 0;
    for (unsigned i = 0; i < pieceCount; ++i) {
        ASSERT_MSG(!pieceSizes[i] || pieces[i], "!bytes || data");
        payload += pieceSizes[i];
    }
    const unsigned HEAD_WORDS = 3;
    if (!EventQueueCheckSize(EVENT_MESSAGE, HEAD_WORDS * 4 + payload))
        return 0;

    CCritSectLock lock(&queue->m_lock);
    if (queue->m_flags & EVENT_QUEUE_CLOSED)
        return 0;
    uint8_t* dest = EventQueueWriteHead(queue, EVENT_MESSAGE, unsigned(HEAD_WORDS * 4 + payload),
                                        (queue->m_flags & EVENT_QUEUE_SOURCE) != 0);
    const uint32_t words[HEAD_WORDS] = {senderId, messageCode, uint32_t(payload)};
    std::memcpy(dest, words, sizeof(words));
    dest += sizeof(words);
    for (unsigned i = 0; i < pieceCount; ++i) {
        // An empty piece may have a null pointer, so it is never passed to memcpy.
        if (pieceSizes[i])
            std::memcpy(dest, pieces[i], pieceSizes[i]);
        dest += pieceSizes[i];
    }
    return 1;
}

// Parses records in the file format and appends them one by one. On return *bytes is the length
// consumed. A record cut off at the end is no error: the result stays 1, and the caller has to
// pass the unconsumed rest again with more data behind it. Records ahead of a damaged one stay
// queued even though the result is 0.
int EventQueueAppendRecorded(EventQueue* queue, const void* data, unsigned* bytes)
{
    ASSERT(queue);
    ASSERT(bytes);
    ASSERT(!*bytes || data);
    const uint8_t* start = static_cast<const uint8_t*>(data);
    const uint8_t* term = start + *bytes;
    const uint8_t* curr = start; // behind the last record appended
    int result = 1;
    while (curr < term) {
        unsigned id = *curr & ~HDR_ID_FLAG_SOURCE;
        bool source = (*curr & HDR_ID_FLAG_SOURCE) != 0;
        const uint8_t* pos = curr + 1;
        if (id >= EVENT_IDS) {
            EventLogAt(2, __FILE__, __LINE__, "Event log file invalid");
            result = 0;
            break;
        }
        unsigned size = s_sizeof[id];
        if (size == EVENT_SIZE_VAR) {
            // Half a size field also means an incomplete record; curr still points at its id byte.
            if (term - pos < 2)
                break;
            // The size is stored low byte first: 0x2C 0x01 is 300.
            size = unsigned(pos[0]) | unsigned(pos[1]) << 8;
            pos += 2;
        }
        // The size is checked before the length of the rest, as a damaged size could otherwise
        // pass for a record whose data has yet to come.
        if (!EventCheckDataSize(id, size)) {
            EventLogAt(2, __FILE__, __LINE__, "Event log file invalid: event %u of %u bytes", id,
                     size);
            result = 0;
            break;
        }
        if (unsigned(term - pos) < size)
            break;
        if (!EventCheckData(id, size, pos)) {
            EventLogAt(2, __FILE__, __LINE__,
                       "Event log file invalid: event %u with a wrong byte count", id);
            result = 0;
            break;
        }
        // Fails once the queue is closed, for instance by a quit event earlier in the same data.
        if (!EventQueueAppend(queue, id, size, pos, 0, nullptr, source)) {
            result = 0;
            break;
        }
        // Moves on only after a successful append, so *bytes never includes a refused record.
        curr = pos + size;
    }
    *bytes = unsigned(curr - start);
    return result;
}

bool EventQueueIsEmpty(EventQueue* queue)
{
    CCritSectLock lock(&queue->m_lock);
    // Looking for a block is enough, since every pending block holds an unread record:
    // EventQueueReaderFinish takes out a head block that was read to its end. Records held by an
    // attached reader do not count.
    return queue->m_pending.Empty();
}

// Counts heads and padding too, so a record with 5 bytes of data adds 12.
unsigned EventQueueBytes(EventQueue* queue)
{
    CCritSectLock lock(&queue->m_lock);
    unsigned bytes = 0;
    for (EventQueueBlock* b = queue->m_pending.Head(); b; b = queue->m_pending.Next(b))
        bytes += unsigned(b->m_term - b->m_curr);
    return bytes;
}

// Affects only records appended afterwards through the calls that have no source argument.
void EventQueueSetSource(EventQueue* queue, bool source)
{
    CCritSectLock lock(&queue->m_lock);
    if (source)
        queue->m_flags |= EVENT_QUEUE_SOURCE;
    else
        queue->m_flags &= ~EVENT_QUEUE_SOURCE;
}

void EventQueueReaderAttach(EventQueueReader* reader, EventQueue* queue)
{
    ASSERT(!reader->m_queue);
    CCritSectLock lock(&queue->m_lock);
    // Spares that no producer has used by the time of a drain with work are freed, so a burst of
    // events does not hold its memory for good.
    if (!queue->m_pending.Empty())
        EventQueueFreeBlocks(&queue->m_spare);
    reader->m_queue = queue;
    reader->m_last = nullptr;
    queue->m_readers.LinkTail(reader);
    // With the pending list emptied, producers write to other blocks, and the reader can walk its
    // own without the lock.
    ListSplice<EventQueueBlock>(&reader->m_blocks, &queue->m_pending, nullptr, nullptr, LIST_LINK_BEFORE, nullptr);
}

// Hands out the next record in place, without a copy. *data points into the block and holds until
// the next pop, finish or destruction of the queue.
bool EventQueueReaderPop(EventQueueReader* reader, unsigned* id, unsigned* bytes, bool* source,
                         const void** data)
{
    EventQueueBlock* block;
    // A block read to its end is retired by the next call, not when its last record is handed out,
    // because the caller is still using that record.
    while ((block = reader->m_blocks.Head()) && block->m_curr == block->m_term) {
        reader->m_blocks.Unlink(block);
        if (EventQueue* queue = reader->m_queue) {
            // The spare list is shared with the producers, so the lock is taken just for this
            // step.
            CCritSectLock lock(&queue->m_lock);
            queue->m_spare.LinkTail(block);
        } else {
            block->~EventQueueBlock();
            MEM_FREE(block);
        }
    }
    reader->m_last = nullptr;
    if (!block)
        return false;

    ASSERT_MSG(block->m_curr != nullptr, "node->curr != NULL");
    const QueueHdr* hdr = reinterpret_cast<const QueueHdr*>(block->m_curr);
    ASSERT(hdr);
    *id = hdr->id & ~SOURCE_FLAG;
    *source = (hdr->id & SOURCE_FLAG) != 0;
    *bytes = hdr->bytes;
    *data = hdr + 1;
    ASSERT(*data);
    // Must step by the same padded size that EventQueueWriteHead used, or the next head would be
    // read from the wrong place.
    block->m_curr += EventQueuePad(unsigned(sizeof(QueueHdr)) + hdr->bytes);
    reader->m_last = hdr;
    return true;
}

// Makes the record popped last the next one again. The bytes must be the size that pop returned: 5
// moves the position back by 12. Only one record can be undone, as m_last is cleared here.
void EventQueueReaderPushBack(EventQueueReader* reader, unsigned bytes)
{
    EventQueueBlock* block = reader->m_blocks.Head();
    ASSERT(block && reader->m_last);
    unsigned total = EventQueuePad(unsigned(sizeof(QueueHdr)) + bytes);
    ASSERT_MSG(int(bytes + sizeof(QueueHdr)) <= block->m_curr - block->Data(),
               "(int)(bytes + sizeof(QueueHdr)) <= node->curr - node->data");
    block->m_curr -= total;
    ASSERT(reinterpret_cast<const QueueHdr*>(block->m_curr) == reader->m_last);
    reader->m_last = nullptr;
}

// Gives the unread records back and detaches the reader. It must not be called after
// EventQueueDestroy, which has already cleared m_queue.
void EventQueueReaderFinish(EventQueueReader* reader)
{
    EventQueue* queue = reader->m_queue;
    ASSERT(queue);
    CCritSectLock lock(&queue->m_lock);
    EventQueueBlock* first = reader->m_blocks.Head();
    // Only the head block can be used up here, when reading stopped right after its last record;
    // the blocks behind it were not reached yet.
    if (first && first->m_curr == first->m_term) {
        reader->m_blocks.Unlink(first);
        queue->m_spare.LinkTail(first);
    }
    // Unread records come first in the next drain.
    ListSplice<EventQueueBlock>(&queue->m_pending, &reader->m_blocks, nullptr, nullptr, LIST_LINK_AFTER, nullptr);
    queue->m_readers.Unlink(reader);
    reader->m_queue = nullptr;
    reader->m_last = nullptr;
}
