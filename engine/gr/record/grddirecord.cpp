/*
 * Takes the command buffers of the graphics layer apart and keeps a copy of what it finds. Install
 * registers Execute, which cuts a buffer into records, checks each against a name and a size
 * table, and passes it to ExecuteOne; that function keeps one context per device and calls back
 * into the layer. The finished record then goes to the hook and the call list, which the query
 * functions read. Everything lives in the single State behind S(), so settings and forced results
 * apply to later Execute calls. A device needs its create record before commands that use its
 * callbacks.
 */
#include "engine/gr/record/grddirecord.h"

#include <cstring>
#include <map>
#include <thread>

#include "engine/gr/grdev.h"

namespace DdiRecord {

namespace {

// Exists from a device's create record to its destroy record; being in State::devices is what
// counts as having a context.
struct DeviceContext
{
    // A copy, so the table named by the create record need not outlive that command.
    DdiCallbacks callbacks;
    // Starts as the adapter's caps at creation; later changes to the adapter do not reach it, and
    // DISABLE_CAPS only takes bits away.
    uint32_t caps;
};

struct State
{
    std::vector<Call> calls;
    std::vector<std::string> errors;
    // Result code by command type; a type without an entry keeps the code ExecuteOne returned.
    std::map<uint32_t, unsigned> forced;
    std::map<uint32_t, DeviceContext> devices;
    std::function<void(uint32_t, const Record&)> hook;
    uint32_t adapterCaps = 0x40 | 0x8000 | 0x400000 | 0x800000;
    uint64_t videoMemory = 256ull << 20;
    std::u16string adapterName = u"Recording adapter";
    std::vector<Mode> modes = {{640, 480, 32, 60}, {800, 600, 32, 60}, {1024, 768, 32, 60}};
    const void* readBackBits = nullptr;
    uint32_t readBackFormat = 0, readBackWidth = 0, readBackHeight = 0;
    int32_t readBackPitch = 0;
    // The thread of the first Execute call; Reset does not forget it.
    std::thread::id thread;
    bool threadKnown = false;
    // Only handed out as a value by GET_WINDOW; nothing here dereferences it.
    void* window = reinterpret_cast<void*>(uintptr_t(0x5157));
};

// The local static is built on first use, so the state is ready even for a caller that runs during
// static initialisation.
State& S()
{
    static State s_state;
    return s_state;
}

// Indexed by command type, so the order must follow the type numbers. A null entry makes
// ExpectedSize treat that number as unknown.
const char* const s_names[DDI_CMDS] = {
    "CLEAR",
    "SET_CLIP_RECTS",
    nullptr,
    "COPY_BACK_BUFFER",
    "SET_CURSOR",
    "DESTROY_DEVICE",
    "DISABLE_CAPS",
    nullptr,
    "GET_WINDOW",
    "SET_FOG",
    "SET_FOG_RANGE",
    "IME",
    "CREATE_DEVICE",
    "END_SCENE",
    "SET_DEBUG",
    "PRESENT",
    "READ_BACK",
    "VALIDATE",
    "SET_RENDER_TARGET",
    nullptr,
    "SET_VIEWPORT",
    "DRAW_BATCH",
    "SET_COLLAGE",
    "DRAW_DYNAMIC",
    "DRAW_STATIC",
    "SET_MATERIAL",
    "GET_ADAPTER",
    "ENUM_MODES",
    "FREE_ID",
    "SET_LIGHT",
    "DRAW_PERF_GRAPH",
    nullptr,
    "VALIDATE_SHADER",
    "PRELOAD_TEXTURES",
    "UPDATE_TEXTURE",
};

// The fixed size of a type; 0 for types whose size follows a count field.
const uint32_t s_sizes[DDI_CMDS] = {16, 0,  0,  12, 20, 8,  12, 0, 16, 24, 20, 20,
                                    24, 8,  12, 12, 36, 12, 16, 0, 28, 16, 16, 52,
                                    52, 16, 40, 48, 16, 60, 20, 0, 12, 0,  28};

// A range test: it holds only while the four types from SET_COLLAGE to SET_MATERIAL stay next to
// each other, as in s_names.
bool InsideBatchOnly(uint32_t type)
{
    return type >= DDI_CMD_SET_COLLAGE && type <= DDI_CMD_SET_MATERIAL;
}

// A view of the buffer's bytes without a copy; the caller has to know that enough bytes follow p.
template <class T>
const T* As(const uint8_t* p)
{
    return reinterpret_cast<const T*>(p);
}

// The expected size of the record at `p`; 0 when its type is unknown.
uint32_t ExpectedSize(const uint8_t* p, uint32_t size)
{
    uint32_t type = As<DdiCmdHeader>(p)->type;
    if (type >= DDI_CMDS || !s_names[type])
        return 0;
    // Each rectangle adds 16 bytes, so three give 16 + 48 = 64. A record too short to hold the
    // count answers 16, which Execute then logs as a mismatch.
    if (type == DDI_CMD_SET_CLIP_RECTS)
        return size >= 16 ? 16 + 16 * As<DdiCmdSetClipRects>(p)->count : 16;
    // Five words give 12 + 20 = 32 bytes.
    if (type == DDI_CMD_PRELOAD_TEXTURES)
        return size >= 12 ? 12 + 4 * As<DdiCmdPreloadTextures>(p)->wordCount : 12;
    return s_sizes[type];
}

void Error(const std::string& text)
{
    S().errors.push_back(text);
}

// Sets the metric for the device's current mode, or for all three modes when none is chosen yet,
// so the value is there whichever mode comes next. A device without context is passed over.
void ReportMetric(uint32_t deviceId, unsigned metric, uint32_t value)
{
    auto it = S().devices.find(deviceId);
    if (it == S().devices.end())
        return;
    const DdiCallbacks& cb = it->second.callbacks;
    unsigned mode;
    if (cb.deviceGetMode(deviceId, &mode))
        cb.deviceSetMetric(deviceId, mode, metric, value, false);
    else
        for (unsigned m = 0; m < 3; ++m)
            cb.deviceSetMetric(deviceId, m, metric, value, false);
}

// The first switch holds the commands that can run without a context, the second those that need
// the callback table. The code returned is the one before any forced result.
unsigned ExecuteOne(uint32_t deviceId, const uint8_t* p, const Record& record)
{
    State& s = S();
    auto device = s.devices.find(deviceId);
    // Points into a map node, which stays in place when other devices are added.
    const DdiCallbacks* cb = device != s.devices.end() ? &device->second.callbacks : nullptr;
    switch (record.type) {
        case DDI_CMD_CREATE_DEVICE: {
            const auto* cmd = As<DdiCmdCreateDevice>(p);
            if (!cmd->callbacks) {
                Error("create without callbacks");
                return DDI_RESULT_FAILURE;
            }
            // A second create for the same id reuses the entry and overwrites its table and caps.
            DeviceContext& ctx = s.devices[deviceId];
            std::memcpy(&ctx.callbacks, cmd->callbacks, sizeof(DdiCallbacks));
            ctx.caps = s.adapterCaps;
            // The context must be stored by now, because ReportMetric finds the callbacks through
            // it.
            ReportMetric(deviceId, 19, ctx.caps);
            ReportMetric(deviceId, 25, uint32_t(s.videoMemory));
            return DDI_RESULT_OK;
        }
        case DDI_CMD_DESTROY_DEVICE:
            // Unlike the other commands without a context, this one answers NO_DEVICE without
            // logging an error.
            if (!cb)
                return DDI_RESULT_NO_DEVICE;
            s.devices.erase(deviceId);
            return DDI_RESULT_OK;
        case DDI_CMD_GET_ADAPTER: {
            const auto* cmd = As<DdiCmdGetAdapter>(p);
            if (cmd->adapter != 0)
                return DDI_RESULT_FAILURE;
            if (cmd->name && cmd->nameChars) {
                // Leaves room for the terminator: with nameChars 10 and the 17 characters of the
                // default name, n is 9 and name[9] becomes 0. The test above keeps nameChars - 1
                // from wrapping at 0.
                size_t n = std::min<size_t>(cmd->nameChars - 1, s.adapterName.size());
                std::memcpy(cmd->name, s.adapterName.data(), n * sizeof(char16_t));
                cmd->name[n] = 0;
            }
            if (cmd->caps)
                *cmd->caps = s.adapterCaps;
            if (cmd->videoMemory)
                *cmd->videoMemory = s.videoMemory;
            return DDI_RESULT_OK;
        }
        case DDI_CMD_ENUM_MODES: {
            const auto* cmd = As<DdiCmdEnumModes>(p);
            // The index past the last mode fails, so a caller can count up from 0 until then; with
            // the default list, index 3 is the first to fail.
            if (cmd->adapter != 0 || cmd->modeIndex >= s.modes.size())
                return DDI_RESULT_FAILURE;
            const Mode& mode = s.modes[cmd->modeIndex];
            *cmd->width = mode.width;
            *cmd->height = mode.height;
            *cmd->colorBits = mode.colorBits;
            *cmd->refreshRate = mode.refreshRate;
            return DDI_RESULT_OK;
        }
        default:
            break;
    }
    if (!cb) {
        Error("command " + CommandName(record.type) + " for a device without context");
        return DDI_RESULT_NO_DEVICE;
    }
    switch (record.type) {
        case DDI_CMD_VALIDATE: {
            // Reads what a real back end needs to set up the display.
            unsigned mode;
            uint32_t value;
            // The two metrics are read for a chosen mode only; the values are dropped, as just the
            // calls matter here.
            if (cb->deviceGetMode(deviceId, &mode)) {
                cb->deviceGetMetric(deviceId, 10, &value);
                cb->deviceGetMetric(deviceId, 11, &value);
            }
            cb->deviceGetTitle(deviceId);
            return DDI_RESULT_OK;
        }
        case DDI_CMD_DRAW_PERF_GRAPH: {
            const auto* cmd = As<DdiCmdDrawPerfGraph>(p);
            DdiPerfGraphInfo info;
            cb->perfGraphGetInfo(cmd->graphId, &info);
            if (!cmd->samples && info.seriesCount)
                Error("graph samples missing");
            cb->idMarkResident(deviceId, DDI_ID_PERF_GRAPH, cmd->graphId);
            return DDI_RESULT_OK;
        }
        case DDI_CMD_GET_WINDOW:
            *As<DdiCmdGetWindow>(p)->window = s.window;
            return DDI_RESULT_OK;
        case DDI_CMD_READ_BACK: {
            const auto* cmd = As<DdiCmdReadBack>(p);
            // The record brings its own converter; the source is whatever SetReadBackSource stored
            // last, a null pointer with zero sizes by default.
            cmd->converter(cmd->bits, cmd->format, cmd->width, cmd->height, s.readBackBits,
                           s.readBackFormat, s.readBackWidth, s.readBackHeight, s.readBackPitch);
            return DDI_RESULT_OK;
        }
        case DDI_CMD_DISABLE_CAPS: {
            uint32_t caps = As<DdiCmdDisableCaps>(p)->caps;
            if (!(caps & DDI_CAPS_DISABLE_ALLOWED)) {
                Error("disabled caps outside the allowed bits");
                return DDI_RESULT_FAILURE;
            }
            // Losing 0x800000 takes 0x400000 along: the default caps 0xC08040 become 0x8040.
            if (caps & 0x800000)
                caps |= 0x400000;
            DeviceContext& ctx = s.devices[deviceId];
            ctx.caps &= ~caps;
            // Uses the same metric as creation, so the layer's value follows the reduced caps.
            ReportMetric(deviceId, 19, ctx.caps);
            return DDI_RESULT_OK;
        }
        case DDI_CMD_SET_DEBUG:
        case DDI_CMD_PRESENT:
        case DDI_CMD_CLEAR:
        case DDI_CMD_END_SCENE:
        default:
            return DDI_RESULT_OK;
    }
}

} // namespace

// Reinterprets the word's bits through memcpy, which avoids an aliasing violation; an index past
// the end gives 0.
float Record::Float(unsigned index) const
{
    uint32_t w = Word(index);
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}

// Answers the code of the last record, or fails at once when a size is so wrong that the next
// record cannot be found.
unsigned Execute(uint32_t deviceId, uint32_t bytes, const void* commands)
{
    State& s = S();
    if (!s.threadKnown) {
        s.thread = std::this_thread::get_id();
        // A later call from another thread is logged but still executed.
        s.threadKnown = true;
    } else if (s.thread != std::this_thread::get_id()) {
        Error("called from a second thread");
    }

    int queue = QUEUE_DIRECT;
    if (deviceId && IGrIdIsLive(DDI_ID_DEVICE, deviceId)) {
        // A value below GR_QUEUES is the queue being flushed; any other value leaves the call
        // marked as direct.
        unsigned flushing = IGrDeviceFromId(deviceId)->m_queueFlushing;
        if (flushing < GR_QUEUES)
            queue = int(flushing);
    }
    // Kept as an index, since a hook or callback that sends another command would grow the list
    // and could move its elements.
    size_t callIndex = s.calls.size();
    s.calls.push_back(Call{deviceId, queue, 0, {}});

    const auto* base = static_cast<const uint8_t*>(commands);
    unsigned result = DDI_RESULT_OK;
    uint32_t at = 0;
    if (bytes % 4)
        Error("buffer size not a multiple of 4");
    while (at + sizeof(DdiCmdHeader) <= bytes) {
        const uint8_t* p = base + at;
        const auto* header = As<DdiCmdHeader>(p);
        uint32_t size = header->size;
        // A size of 0 would never advance the walk. The subtraction cannot wrap, because at stays
        // at or below bytes.
        if (size < 8 || size % 4 || size > bytes - at) {
            Error("bad record size " + std::to_string(size) + " at byte " + std::to_string(at));
            s.calls[callIndex].result = DDI_RESULT_FAILURE;
            return DDI_RESULT_FAILURE;
        }
        uint32_t expected = ExpectedSize(p, size);
        // Draw types outside a batch count as unknown too; such a record is skipped by its own
        // size and is neither stored nor shown to the hook.
        if (!expected || InsideBatchOnly(header->type)) {
            Error("unknown command type " + std::to_string(header->type));
            result = DDI_RESULT_FAILURE;
            at += size;
            continue;
        }
        // A mismatch is only logged; the record still runs and the walk goes on by its stated
        // size.
        if (size != expected)
            Error(CommandName(header->type) + ": size " + std::to_string(size) + ", expected " +
                  std::to_string(expected));

        uint32_t step = size;
        if (header->type == DDI_CMD_DRAW_BATCH) {
            uint32_t batch = As<DdiCmdDrawBatch>(p)->batchBytes;
            // The batch size covers its header and the draws: a 16-byte header, a 16-byte
            // SET_MATERIAL and a 52-byte DRAW_STATIC make 84.
            if (batch < size || batch % 4 || batch > bytes - at) {
                Error("bad draw batch size " + std::to_string(batch));
                s.calls[callIndex].result = DDI_RESULT_FAILURE;
                return DDI_RESULT_FAILURE;
            }
            // The draw commands behind the batch header.
            for (uint32_t in = at + size; in < at + batch;) {
                const auto* inner = As<DdiCmdHeader>(base + in);
                uint32_t innerExpected = ExpectedSize(base + in, inner->size);
                // The first bad draw ends this check, yet the batch is still executed and recorded
                // whole.
                if (!InsideBatchOnly(inner->type) || inner->size != innerExpected) {
                    Error("bad command inside a draw batch");
                    break;
                }
                in += inner->size;
            }
            step = batch;
        }

        Record record;
        record.type = header->type;
        // For a batch this takes in the draws behind the header, which is what ForEachDraw walks.
        record.words.assign(reinterpret_cast<const uint32_t*>(p),
                            reinterpret_cast<const uint32_t*>(p + step));
        unsigned code = ExecuteOne(deviceId, p, record);
        auto forced = s.forced.find(header->type);
        // Replaces the code only after the command has run, so a create with a forced failure
        // still leaves a context.
        if (forced != s.forced.end())
            code = forced->second;
        // Runs before the record is stored, so a hook that looks at Calls() does not find it there
        // yet.
        if (s.hook)
            s.hook(deviceId, record);
        s.calls[callIndex].records.push_back(std::move(record));
        // A lost device and a driver failure count as done inside a buffer;
        // the end of a scene is where a lost device is reported.
        if ((code == DDI_RESULT_DEVICE_LOST || code == DDI_RESULT_DRIVER_FAILURE) &&
            header->type != DDI_CMD_END_SCENE)
            code = DDI_RESULT_OK;
        // The last record decides the buffer's result; an earlier code is overwritten.
        result = code;
        at += step;
    }
    if (at != bytes)
        Error("trailing bytes in a buffer");
    s.calls[callIndex].result = result;
    return result;
}

void Install()
{
    GrDdiSetHardwareEntry(Execute);
}

// The thread, the read-back source and the mode list stay as well.
void Reset()
{
    State& s = S();
    s.calls.clear();
    s.errors.clear();
    s.forced.clear();
    s.hook = nullptr;
}

const std::vector<Call>& Calls()
{
    return S().calls;
}

const std::vector<std::string>& Errors()
{
    return S().errors;
}

// Returns copies, which stay valid after Reset, unlike the reference from Calls().
std::vector<Record> RecordsOfType(uint32_t type)
{
    std::vector<Record> out;
    for (const Call& call : S().calls)
        for (const Record& record : call.records)
            if (record.type == type)
                out.push_back(record);
    return out;
}

unsigned CountOfType(uint32_t type)
{
    return unsigned(RecordsOfType(type).size());
}

void ForceResult(uint32_t type, unsigned code)
{
    if (code)
        S().forced[type] = code;
    else
        S().forced.erase(type);
}

// GET_ADAPTER shows the change at once; a device's own caps follow only when it is created again.
void SetAdapter(uint32_t caps, uint64_t videoMemory, const char16_t* name)
{
    S().adapterCaps = caps;
    S().videoMemory = videoMemory;
    S().adapterName = name;
}

void SetModes(const std::vector<Mode>& modes)
{
    S().modes = modes;
}

// Keeps the pointer only, so the bits must stay valid until the last read-back.
void SetReadBackSource(const void* bits, uint32_t format, uint32_t width, uint32_t height,
                       int32_t pitch)
{
    State& s = S();
    s.readBackBits = bits;
    s.readBackFormat = format;
    s.readBackWidth = width;
    s.readBackHeight = height;
    s.readBackPitch = pitch;
}

void SetCommandHook(std::function<void(uint32_t, const Record&)> hook)
{
    S().hook = std::move(hook);
}

// The pointer is good until the device's destroy record runs.
const DdiCallbacks* DeviceCallbacks(uint32_t deviceId)
{
    auto it = S().devices.find(deviceId);
    return it == S().devices.end() ? nullptr : &it->second.callbacks;
}

unsigned LiveDevices()
{
    return unsigned(S().devices.size());
}

std::string CommandName(uint32_t type)
{
    if (type < DDI_CMDS && s_names[type])
        return s_names[type];
    return "TYPE_" + std::to_string(type);
}

// Words 0 and 1 are the size and type, so fields start at word 2, and a field missing from a short
// record prints as 0. A 12-byte present reads "PRESENT (12) reset pending 0"; types without a case
// give just name and size.
std::string FormatRecord(const Record& record)
{
    char text[160];
    const Record& r = record;
    switch (r.type) {
        case DDI_CMD_CLEAR:
            snprintf(text, sizeof(text), "flags 0x%x colour 0x%08x", r.Word(2), r.Word(3));
            break;
        case DDI_CMD_VALIDATE:
            snprintf(text, sizeof(text), "changes 0x%08x", r.Word(2));
            break;
        case DDI_CMD_PRESENT:
            snprintf(text, sizeof(text), "reset pending %u", r.Word(2));
            break;
        case DDI_CMD_FREE_ID:
            snprintf(text, sizeof(text), "type %u id %u", r.Word(2), r.Word(3));
            break;
        case DDI_CMD_DRAW_PERF_GRAPH:
            snprintf(text, sizeof(text), "graph %u", r.Word(2));
            break;
        case DDI_CMD_SET_VIEWPORT:
            snprintf(text, sizeof(text), "(%g, %g)-(%g, %g) applied now %u", r.Float(2), r.Float(3),
                     r.Float(4), r.Float(5), r.Word(6));
            break;
        case DDI_CMD_SET_FOG:
            snprintf(text, sizeof(text), "colour 0x%08x %g..%g applied now %u", r.Word(2),
                     r.Float(3), r.Float(4), r.Word(5));
            break;
        case DDI_CMD_SET_FOG_RANGE:
            snprintf(text, sizeof(text), "%g..%g applied now %u", r.Float(2), r.Float(3),
                     r.Word(4));
            break;
        case DDI_CMD_SET_DEBUG:
        case DDI_CMD_DISABLE_CAPS:
        case DDI_CMD_VALIDATE_SHADER:
        case DDI_CMD_COPY_BACK_BUFFER:
            snprintf(text, sizeof(text), "%u", r.Word(2));
            break;
        case DDI_CMD_PRELOAD_TEXTURES:
            snprintf(text, sizeof(text), "%u words", r.Word(2));
            break;
        case DDI_CMD_UPDATE_TEXTURE:
            snprintf(text, sizeof(text), "texture %u (%u, %u)-(%u, %u)", r.Word(2), r.Word(3),
                     r.Word(4), r.Word(5), r.Word(6));
            break;
        default:
            text[0] = 0;
            break;
    }
    std::string line = CommandName(r.type) + " (" + std::to_string(r.words.size() * 4) + ")";
    if (text[0])
        line += std::string(" ") + text;
    return line;
}

} // namespace DdiRecord
