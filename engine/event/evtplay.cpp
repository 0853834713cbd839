// Playback: the reader of a record file and the replay step, which handles
// the playback queue's records up to and including one recorded frame.
#include "base/os/win32/exe/exetime.h"
#include "base/rtl/file.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlproduct.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtlstr.h"
#include "base/rtl/rtltime.h"
#include "engine/event/evtint.h"
#include "engine/event/evtrec.h"

#include <cstring>

namespace {

bool (*s_evtplayMarkProc)();
bool (*s_evtplayQuitProc)();

class CEventPlaybackReader final : public CEventPlaybackSource
{
  public:
    explicit CEventPlaybackReader(const char16_t* filename)
    {
        StrCopy(m_filename, filename, arrsize(m_filename));
    }

    void Attach(EventContext* context) override
    {
        ASSERT_MSG(!m_context, "!m_context");
        ASSERT_MSG(!m_file, "!m_file");
        m_context = context;
        unsigned error = 0;
        m_file = FileOpen(m_filename, FILE_OPEN_READ, &error);
        if (!m_file) {
            Refuse("Failed to open playback file '%s'");
            return;
        }
        uint32_t bytes = 0;
        m_data = static_cast<const uint8_t*>(FileReadAll(m_file, &bytes));
        m_curr = m_data;
        m_term = m_data ? m_data + bytes : nullptr;
        uint32_t build = 0;
        switch (EventRecordCheckHeader(m_curr, m_term, &build)) {
            case EVENT_RECORD_HEADER_INVALID:
                Refuse("Invalid playback file '%s'");
                break;
            case EVENT_RECORD_HEADER_OTHER_BUILD: {
                char path[MAX_PATH * 3];
                StrToUtf8(path, m_filename, sizeof(path));
                EventLogAt(3, __FILE__, __LINE__,
                           "Incorrect build id for playback file '%s': found %u, expected %u", path,
                           build, ProductGetBuild());
                m_curr = m_term;
                break;
            }
            case EVENT_RECORD_HEADER_OK:
                m_curr += EVENT_RECORD_HEADER_BYTES;
                break;
        }
    }

    int Refill(unsigned) override
    {
        ASSERT_MSG(m_context, "m_context");
        if (!m_file || m_curr >= m_term)
            return 0;
        unsigned bytes = unsigned(m_term - m_curr);
        EventContextFeedPlayback(m_context, m_curr, &bytes);
        m_curr += bytes;
        ASSERT_MSG(m_curr <= m_term, "m_curr <= m_term");
        return bytes != 0;
    }

    void Destroy() override
    {
        if (m_file) {
            if (m_data)
                FileRelease(m_file, m_data);
            HandleClose(m_file);
        }
        MEM_DELETE(this);
    }

  private:
    // A file that cannot be replayed is logged and replays nothing: the
    // playback context quits at its second step.
    void Refuse(const char* format)
    {
        char path[MAX_PATH * 3];
        StrToUtf8(path, m_filename, sizeof(path));
        EventLogAt(3, __FILE__, __LINE__, format, path);
        m_curr = m_term;
    }

    char16_t m_filename[MAX_PATH] = {};
    EventContext* m_context = nullptr;
    HFile m_file = nullptr;
    const uint8_t* m_data = nullptr;
    const uint8_t* m_curr = nullptr;
    const uint8_t* m_term = nullptr;
};

// Drops the rest of the recording. A context that never got its clock from
// a start record takes the platform clock, so that its quit handlers and the
// log can read the time.
void EventReplayDrop(EventContext* context)
{
    EventQueueReader reader;
    EventQueueReaderAttach(&reader, &context->m_playbackQueue);
    unsigned id, bytes;
    bool source;
    const void* data;
    while (EventQueueReaderPop(&reader, &id, &bytes, &source, &data)) {
    }
    EventQueueReaderFinish(&reader);
    if (context->m_playback) {
        context->m_playback->Destroy();
        context->m_playback = nullptr;
    }
    const TimeContext* time = static_cast<const TimeContext*>(PropContextGetSlot(PROP_SLOT_TIME));
    if (time && !time->realTime) {
        TimeSetContextTime(ExeTimeGetSystemTime(), context->m_now);
        context->m_clock = context->m_now;
    }
    context->m_flags &= ~EVENT_CONTEXT_REPLAY_REFUSED;
}

// After a refused record the context quits as at the end of any replay.
void EventReplayAbandon(EventContext* context)
{
    EventLogAt(2, __FILE__, __LINE__, "Playback ended: the record file is damaged");
    EventReplayDrop(context);
}

} // namespace

void EventSetReplayMarkProc(bool (*proc)())
{
    s_evtplayMarkProc = proc;
}

void EventSetReplayQuitProc(bool (*proc)())
{
    s_evtplayQuitProc = proc;
}

CEventPlaybackSource* EventPlaybackOpen(const char16_t* recordFilename)
{
    ASSERT(recordFilename);
    return MEM_NEW(CEventPlaybackReader, recordFilename);
}

void EventReplayStep(EventContext* context)
{
    // Asked from outside, the replay ends wherever it stands, also held at a
    // mark or waiting for a completion.
    if (s_evtplayQuitProc && s_evtplayQuitProc()) {
        EventLogAt(0, __FILE__, __LINE__, "Replay stopped: asked to end");
        EventReplayDrop(context);
        EventDispatchOne(context, EVENT_QUIT, 0, nullptr, false, false);
        return;
    }
    EventQueueReader reader;
    EventQueueReaderAttach(&reader, &context->m_playbackQueue);
    unsigned id, bytes;
    bool source;
    const void* data;
    bool frameDone = false;
    while (!frameDone && !(context->m_flags & EVENT_CONTEXT_REPLAY_REFUSED) &&
           EventQueueReaderPop(&reader, &id, &bytes, &source, &data)) {
        switch (id) {
            case EVENT_FRAME:
                // This run's own input first, then the recorded frame.
                EventDispatchQueue(context);
                frameDone = true;
                if (context->m_flags & EVENT_CONTEXT_QUIT) {
                    EventQueueReaderPushBack(&reader, bytes);
                    break;
                }
                EventDispatchOne(context, id, bytes, data, true, source);
                break;
            case EVENT_MARKER:
                if (s_evtplayMarkProc && !s_evtplayMarkProc()) {
                    // Held at the mark: the step ends without a frame.
                    EventQueueReaderPushBack(&reader, bytes);
                    frameDone = true;
                }
                break;
            case EVENT_QUIT:
            case EVENT_RESERVED_24:
                break;
            case EVENT_SIGNAL: {
                uint32_t token;
                std::memcpy(&token, data, sizeof(token));
                bool signalled;
                {
                    CCritSectLock lock(&context->m_signalLock);
                    signalled = context->m_signalled.Test(token);
                    context->m_awaitedToken = signalled ? 0 : token;
                }
                if (!signalled) {
                    // Wait, step after step, for the completion the recording saw.
                    EventQueueReaderPushBack(&reader, bytes);
                    frameDone = true;
                    break;
                }
                EventDispatchOne(context, id, bytes, data, true, source);
                break;
            }
            default:
                EventDispatchOne(context, id, bytes, data, true, source);
                break;
        }
    }
    EventQueueReaderFinish(&reader);

    if (context->m_flags & EVENT_CONTEXT_REPLAY_REFUSED) {
        EventReplayAbandon(context);
        return;
    }
    if (context->m_playback &&
        !context->m_playback->Refill(EventQueueBytes(&context->m_playbackQueue))) {
        context->m_playback->Destroy();
        context->m_playback = nullptr;
    }
}
