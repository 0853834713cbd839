/*
 * Keeps the cinematic state of the current thread and turns server messages into calls on one
 * CCineScript. Script bytes collect in the context until an empty chunk builds the script; token
 * bindings and a start message follow, and scenes then play as the camera calls the update each
 * frame. Starting puts the map, agent views and downloader into cinematic mode, and
 * CinematicCliEnd takes them out again. A new script, streamed or empty, first ends the one that
 * exists.
 */
#include "game/cinematic/cinematiccli.h"
#include "game/cinematic/cinematicclireset.h"
#include "game/cinematic/cinematicmsg.h"
#include "game/cinematic/cinescript.h"
#include "game/cinematic/cinesvc.h"

#include "base/os/win32/exe/exeheap.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "engine/agent/agent.h"

#include <algorithm>

namespace {

// Destroy clears the id only when it names the stored agent. If agent 7 is created after agent 5,
// the later destroy of 5 leaves 7 in place.
void CinematicCliAgentNotify(const AgentNotify* notify)
{
    CinematicCliContext* context = CinematicCliGetContext();
    if (notify->code == NOTIFY_CREATE)
        context->agentId = notify->targetAgent;
    else if (notify->code == NOTIFY_DESTROY && context->agentId == notify->targetAgent)
        context->agentId = 0;
}

// Registers the agent definition along with the context, so the factory becomes known once a
// context exists. It is reached through the property system's callback or from
// CinematicCliGetContext on first use.
void* CinematicCliCreate()
{
    CinematicCliContext* context = MEM_NEW(CinematicCliContext);
    AgentRegisterDef(CINEMATIC_AGENT_DEF, CinematicCliAgentFactory);
    return context;
}

void CinematicCliDestroy(void* value)
{
    CinematicCliContext* context = static_cast<CinematicCliContext*>(value);
    MEM_DELETE(context->script);
    MEM_DELETE(context);
}

struct CCinematicCliRegister
{
    CCinematicCliRegister()
    {
        PropRegisterCreate(PROP_SLOT_CINEMATIC, CinematicCliCreate);
        PropRegisterDestroy(PROP_SLOT_CINEMATIC, CinematicCliDestroy);
    }
} s_cinematicCliRegister;

// Swapping with an empty vector gives the memory back; clear() would keep the capacity of the last
// script allocated.
void CinematicCliFreeReceived(CinematicCliContext* context)
{
    std::vector<uint8_t>().swap(context->received);
    context->receivedTooLong = false;
}

// Deletes the script after the volumes, the map, the agent views and the
// downloader are back to normal; `announce` broadcasts the end.
void CinematicCliEnd(CinematicCliContext* context, bool announce)
{
    const CineServices* svc = CineSvcGet();
    // The script must still exist here, because it holds the saved volumes that End puts back.
    context->script->End();
    svc->mapEndCinematic();
    svc->avCinematicEnd();
    MEM_DELETE(context->script);
    // Cleared before the broadcast, so a UI handler that asks CinematicCliIsRunning already gets
    // false.
    context->script = nullptr;
    if (announce)
        svc->broadcast(CINEMATIC_UI_END, nullptr);
    svc->downloadSuspend(false);
}

// A new script while one exists: the old one is skipped and ended first.
void CinematicCliReplace(CinematicCliContext* context)
{
    if (!context->script)
        return;
    LOG_AT(0, "Cinematic already running (map #%d)", int(CineSvcGet()->mapGetId()));
    context->script->Skip();
    CinematicCliEnd(context, true);
}

void CinematicCliStart(CinematicCliContext* context, uint32_t param)
{
    const CineServices* svc = CineSvcGet();
    // Begin sets the running flag before the start broadcast goes out, so CinematicCliHandleNotify
    // no longer drops messages by the time the UI hears of the start.
    context->script->Begin();
    svc->mapBeginCinematic();
    svc->avCinematicBegin();
    // The number travels in the pointer argument itself: receivers convert it back to an integer
    // and must not dereference it.
    svc->broadcast(CINEMATIC_UI_START, reinterpret_cast<void*>(uintptr_t(param)));
    svc->downloadSuspend(true);
}

// The script a message needs; without one the message is logged and
// dropped.
CCineScript* CinematicCliNeedScript(const char* message)
{
    CCineScript* script = CinematicCliGetContext()->script;
    if (!script)
        LOG_AT(2, "Cinematic: %s without a script ignored", message);
    return script;
}

} // namespace

CinematicCliContext* CinematicCliGetContext()
{
    void* context = PropContextGetSlot(PROP_SLOT_CINEMATIC);
    if (!context) {
        context = CinematicCliCreate();
        PropContextSetSlot(PROP_SLOT_CINEMATIC, context);
    }
    return static_cast<CinematicCliContext*>(context);
}

bool CinematicCliIsRunning()
{
    return CinematicCliGetContext()->script != nullptr;
}

CCineScript* CinematicCliGetScript()
{
    return CinematicCliGetContext()->script;
}

void CinematicCliRequestSkip()
{
    if (!CinematicCliGetContext()->script)
        return;
    // The message is just its id word. Nothing is skipped locally at this point; the script skips
    // when CinematicCliHandleSkip runs.
    const uint32_t record = CINEMATIC_MSG_SKIP_REQUEST;
    CineSvcGet()->send(&record, sizeof(record));
}

bool CinematicCliUpdate(float elapsedSeconds, float cameraPos[3], float lookAt[3], float* fov,
                        uint32_t* flags)
{
    *flags = 0;
    CinematicCliContext* context = CinematicCliGetContext();
    CCineScript* script = context->script;
    if (!script)
        return false;
    // The clock moves first, so the camera read below already reflects the statements that fell
    // due in this frame.
    script->Advance(elapsedSeconds);
    if (!script->GetCamera(cameraPos, lookAt, fov, flags)) {
        // A camera at its own look-at point: the script cannot be shown, so
        // it ends as a skip would.
        script->Skip();
        // Skip has put the base camera in place, so a second try can succeed and the frame is
        // still shown. If it fails too, the cinematic ends at once.
        if (!script->GetCamera(cameraPos, lookAt, fov, flags)) {
            CinematicCliEnd(context, true);
            *flags |= CINEMATIC_UPDATE_ENDED;
            return true;
        }
    }
    // Tested after the camera was written, so the last frame still has a view and the caller gets
    // true together with the ended flag.
    if ((script->GetFlags() & CINE_SCRIPT_END) && !script->HasTimed()) {
        CinematicCliEnd(context, true);
        *flags |= CINEMATIC_UPDATE_ENDED;
    }
    return true;
}

void CinematicCliReset()
{
    CinematicCliContext* context = CinematicCliGetContext();
    if (context->script)
        CinematicCliEnd(context, false);
    CinematicCliFreeReceived(context);
    context->agentId = 0;
}

void CinematicCliAgentFactory(uint32_t agentId, uint32_t, uint32_t serverData,
                              AgentFactoryResult* result)
{
    ASSERT_MSG(!serverData, "!serverData");
    CinematicCliGetContext()->agentId = agentId;
    result->notifyFunc = CinematicCliAgentNotify;
    result->owner = nullptr;
}

// ---------------------------------------------------------------------------
// Messages

void CinematicCliHandleSkip()
{
    if (CCineScript* script = CinematicCliGetContext()->script)
        script->Skip();
}

void CinematicCliHandleNotify(uint32_t a, uint32_t b)
{
    CCineScript* script = CinematicCliGetContext()->script;
    // A script exists from its end chunk on but runs only after the start message, so a
    // notification between the two is dropped.
    if (!script || !(script->GetFlags() & CINE_SCRIPT_RUNNING))
        return;
    CinematicUiNotifyRec rec = {a, b};
    CineSvcGet()->broadcast(CINEMATIC_UI_NOTIFY, &rec);
}

void CinematicCliHandlePlayScene(uint32_t scene)
{
    if (CCineScript* script = CinematicCliNeedScript("scene"))
        script->PlayScene(scene);
}

void CinematicCliHandleStartEmpty(uint32_t flag)
{
    CinematicCliContext* context = CinematicCliGetContext();
    CinematicCliReplace(context);
    // A size of 0 skips parsing, which leaves a script without scenes; a later PlayScene on it
    // returns at its range check.
    context->script = MEM_NEW(CCineScript, 0, nullptr);
    CinematicCliFreeReceived(context);
    CinematicCliStart(context, 0);
    if (flag)
        CineSvcGet()->broadcast(CINEMATIC_UI_NO_SKIP, nullptr);
}

void CinematicCliHandleBindToken(uint32_t tokenId, uint32_t agentId, const char16_t* name)
{
    if (CCineScript* script = CinematicCliNeedScript("token binding"))
        script->BindToken(tokenId, agentId, name);
}

void CinematicCliHandleStart()
{
    if (CinematicCliNeedScript("start"))
        CinematicCliStart(CinematicCliGetContext(), 1);
}

// A chunk with bytes is appended, and a chunk with count 0 marks the end and builds the script.
// Any chunk ends an existing cinematic first, so the first chunk of the next script already stops
// the current one.
void CinematicCliHandleScriptData(unsigned count, const uint8_t* bytes)
{
    CinematicCliContext* context = CinematicCliGetContext();
    CinematicCliReplace(context);
    if (count) {
        if (context->receivedTooLong)
            return;
        // With 1,048,000 bytes held, a chunk of 1,024 would make 1,049,024, which is over the cap
        // of 1,048,576, so everything received is dropped.
        if (context->received.size() + count > CINEMATIC_SCRIPT_BYTES_MAX) {
            LOG_AT(2, "Cinematic script longer than %u bytes dropped", CINEMATIC_SCRIPT_BYTES_MAX);
            // CinematicCliFreeReceived is not used here because it also resets the flag, which has
            // to stay set so that the remaining chunks are ignored.
            std::vector<uint8_t>().swap(context->received);
            context->receivedTooLong = true;
            return;
        }
        context->received.insert(context->received.end(), bytes, bytes + count);
        return;
    }
    // The end chunk of a dropped script resets the flag, which lets the next script be received
    // normally.
    if (context->receivedTooLong) {
        CinematicCliFreeReceived(context);
        return;
    }
    // The constructor parses the bytes at once and copies what it needs, so the buffer can be
    // released right after.
    context->script =
        MEM_NEW(CCineScript, unsigned(context->received.size()), context->received.data());
    CinematicCliFreeReceived(context);
}

void CinematicCliHandleEndWhenDone()
{
    if (CCineScript* script = CinematicCliNeedScript("end"))
        script->RequestEnd();
}
