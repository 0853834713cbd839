// The connection and download indicator.
#include "game/ui/uidnstat.h"

#include "base/rtl/handle.h"
#include "base/rtl/rtlstr.h"
#include "engine/controls/ctlimage.h"
#include "engine/gr/gr.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtexture.h"
#include "engine/text/text.h"
#include "game/download/dnapi.h"
#include "game/mission/missiontravel.h"
#include "game/net/cli/gcapi.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/uitip.h"
#include "net/filecli/fcapi.h"
#include "game/ui/uitext.h"

#include <limits>

namespace {

const uint32_t DNSTAT_ICON_CHILD = 0;
const uint32_t DNSTAT_ICON_STYLES = FRAME_STYLE_PARENT_QUEUE;
const uint32_t DNSTAT_ART_STATUS = 277147;
const uint32_t DNSTAT_ART_DOWNLOAD = 8976;
const uint32_t DNSTAT_DOWNLOAD_TEXTURE_FLAGS = GR_TEXTURE_SINGLE_LEVEL;
const uint32_t DNSTAT_TIMER = 0;
const float DNSTAT_SIZE = 16;
const unsigned DNSTAT_PICTURE_LAYER = 4;
const unsigned DNSTAT_FRAME_COUNTER = 4;
const unsigned DNSTAT_FRAME_PERIOD = 3;
const unsigned DNSTAT_ADDRESS_CHARS = 32;
const uint32_t DNSTAT_TIP_ANCHOR = 3;
const uint32_t DNSTAT_TIP_ALIGN = 12;

void DefaultLatency(uint32_t* latest, uint32_t* average)
{
    GcApiGetLatency(latest, average);
}
bool DefaultIsBusy()
{
    return DownloadIsActive();
}
uint32_t DefaultReceived()
{
    FileCliProgress progress = {};
    FileCliGetProgress(&progress);
    return progress.receivedBytes;
}
void DefaultTrackStart()
{
    DownloadTrackBegin(false, false);
}
void DefaultTrackStop()
{
    DownloadTrackEnd();
}
// The game server's address is the hand-off record of the last connect.
static_assert(sizeof(ExeAddr) == MISSION_HANDOFF_BYTES, "the hand-off is an address record");
void DefaultServerAddress(ExeAddr* address)
{
    MissionCliGetConnectHandoff(reinterpret_cast<uint8_t*>(address));
}
uint32_t DefaultFrameCounter()
{
    return GrPerfGetCounter(DNSTAT_FRAME_COUNTER, DNSTAT_FRAME_PERIOD);
}

const DnStatSources s_dnstatDefaults = {DefaultLatency,     DefaultIsBusy,
                                        DefaultReceived,    DefaultTrackStart,
                                        DefaultTrackStop,   DefaultServerAddress,
                                        DefaultFrameCounter};
// Never null, so its users don't test it. Only the pointer is kept: a table given to
// DnStatSetSources must live as long as it is set.
const DnStatSources* s_dnstatSources = &s_dnstatDefaults;

// Shared by the scene's and the game view's indicator (one exists at a time).
HFrameImageList s_statusIcons;
bool s_enabled = true;
// True from trackStart until the matching trackStop. It is shared by the indicators, so a second
// one does not start the tracking again.
bool s_tracking;

// Does nothing when no tracking runs, so the hidden icon, the switch and the last indicator's end
// can each call it and trackStop still runs once per trackStart.
void StopTracking()
{
    if (s_tracking) {
        s_tracking = false;
        s_dnstatSources->trackStop();
    }
}

// The timer brings the round-trip times and the frame time brings the download progress; both lead
// to BuildTooltip, which also picks the picture. OnBuildContent only draws what was picked there.
class CDnStat : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnBuildContent(void* msg) override;
    void OnSize(void* msg) override;
    void OnMeasure(void* msg) override;
    void OnTimer(void* msg) override;
    void OnFrameTime(void* msg) override;

    void BuildTooltip();

    uint32_t m_average = 0;
    uint32_t m_received = 0;
    uint32_t m_latest = 0;
    bool m_iconVisible = false;
    unsigned m_picture = DNSTAT_PICTURE_NONE;
    // Infinity fails the linger test, and adding frame times leaves it infinite, so a new
    // indicator does not linger before it has seen any progress.
    float m_sinceChange = std::numeric_limits<float>::infinity();
    CTextBuffer m_tooltip{64};
};

TArray<CDnStat*> s_instances{2};

void CDnStat::OnCreate(void* /*msg*/)
{
    s_instances.Push(this);
    const uint32_t frameId = m_frameId;
    FrameSetMouseFlags(frameId, FRAME_MOUSE_HOVER, FRAME_MOUSE_DROP | FRAME_MOUSE_WHEEL);
    m_iconVisible = false;
    // Bytes received before the indicator existed are the starting point, not progress; otherwise
    // the first frame would count them as a change.
    m_received = s_dnstatSources->getReceived();
    FrameRegisterMessage(frameId, FRAME_MSG_TIME);

    HGrTexture texture = UiCtlArtTexture(DNSTAT_ART_DOWNLOAD, DNSTAT_DOWNLOAD_TEXTURE_FLAGS);
    const unsigned op = GR_TEXOP_BLEND_ALPHA;
    const uint32_t texFlags = UI_CTL_LAYER_FLAGS_PLAIN;
    const int coords = 0, transform = -1;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &texFlags, &coords, &transform,
                                            GR_MATERIAL_FLAGS_SCREEN, GR_SORT_DEFAULT);
    CtlImgMaterialRec image{material, FramePoint{1, 1}, FramePoint{0, 0},
                            FramePoint{DNSTAT_SIZE, DNSTAT_SIZE}};
    // The child starts hidden to agree with m_iconVisible, because OnFrameTime calls FrameShow
    // only when that flag changes.
    FrameCreate(frameId, DNSTAT_ICON_STYLES | FRAME_STYLE_HIDDEN, DNSTAT_ICON_CHILD, CtlImgProc,
                &image, nullptr);
    HandleCloseSafe(material);
    HandleCloseSafe(texture);

    FrameSetTimer(frameId, DNSTAT_TIMER, 1);
    BuildTooltip();
}

void CDnStat::OnBuildContent(void* msg)
{
    const auto* built = static_cast<const FrameContentBuiltRec*>(msg);
    // Pictures 0 to 2 index the image list; DNSTAT_PICTURE_NONE is 3 and draws nothing. The layer
    // is filled only when its bit, 1 << 4 = 16, is among the invalid ones.
    if (m_picture < DNSTAT_PICTURE_NONE && s_statusIcons &&
        (built->invalidLayers & (1u << DNSTAT_PICTURE_LAYER)))
        FrameSetLayerImage(m_frameId, built->clientRect, s_statusIcons, m_picture,
                           DNSTAT_PICTURE_LAYER, nullptr);
}

void CDnStat::OnSize(void* msg)
{
    FrameRect margins = FrameRectChangedClient(msg);
    FramePlace(FrameGetChild(m_frameId, DNSTAT_ICON_CHILD), FRAME_MARGINS_CENTER, &margins);
}

void CDnStat::OnMeasure(void* msg)
{
    FrameAnswerMeasure(msg, FramePoint{DNSTAT_SIZE, DNSTAT_SIZE});
}

void CDnStat::OnTimer(void* msg)
{
    if (static_cast<const FrameTimerRec*>(msg)->timerId != DNSTAT_TIMER)
        return;
    // The timer is set again at each tick. The times are read before BuildTooltip, which shows
    // them and derives the picture from them.
    FrameSetTimer(m_frameId, DNSTAT_TIMER, 1);
    s_dnstatSources->getLatency(&m_latest, &m_average);
    BuildTooltip();
}

// Progress is any difference in the byte count, even a lower one. The linger runs from the last
// progress, not from the end of the download: if isBusy turns false 1 s after the last bytes, the
// icon stays about 2 s more, but after 5 s without bytes it goes at once.
void CDnStat::OnFrameTime(void* msg)
{
    const float dt = *static_cast<const float*>(msg);
    m_sinceChange += dt;
    const bool busy = s_dnstatSources->isBusy();
    const uint32_t received = s_dnstatSources->getReceived();
    const bool changed = received != m_received;
    bool visible = s_enabled && (changed || m_sinceChange <= DNSTAT_LINGER_SECONDS || busy);
    // Starting resets the time as progress does, so a download that ends before its first byte
    // still shows the icon for the linger time.
    if (s_enabled && !s_tracking && busy) {
        s_tracking = true;
        m_sinceChange = 0;
        s_dnstatSources->trackStart();
    }
    // Bytes that arrive while nothing is tracked or busy do not show the icon.
    if (!s_tracking && !busy)
        visible = false;
    // Tracking ends together with the icon, not with isBusy, so a pause shorter than the linger
    // time does not split it in two.
    if (visible != m_iconVisible) {
        m_iconVisible = visible;
        FrameShow(FrameGetChild(m_frameId, DNSTAT_ICON_CHILD), visible ? 1 : 0);
        if (!visible)
            StopTracking();
    }
    if (changed) {
        m_received = received;
        m_sinceChange = 0;
        BuildTooltip();
    }
}

void CDnStat::BuildTooltip()
{
    m_tooltip.Clear();
    auto addLine = [this](const char16_t* line) {
        if (m_tooltip.Count()) {
            TextBufferAppendId(&m_tooltip, UI_TEXT_LINE_BREAK);
            TextBufferAppendId(&m_tooltip, UI_TEXT_LINE_BREAK);
        }
        TextBufferAppendCoded(&m_tooltip, line);
    };
    addLine(TextEncode(DNSTAT_TEXT_FRAMES, TEXT_PARAM_NUMBER_1, s_dnstatSources->getFrameCounter(),
                       TEXT_PARAM_END));

    unsigned picture = DNSTAT_PICTURE_NONE;
    if (m_latest != 0 || m_average != 0) {
        addLine(TextEncode(DNSTAT_TEXT_PING, TEXT_PARAM_NUMBER_1, m_latest, TEXT_PARAM_NUMBER_2,
                           m_average, TEXT_PARAM_END));
        picture = DnStatPictureFor(m_latest, m_average);
    }
    // This runs on each timer tick and on progress, so the content is rebuilt only when the
    // picture changed.
    if (picture != m_picture) {
        m_picture = picture;
        FrameInvalidateContent(m_frameId);
    }

    ExeAddr address = {};
    s_dnstatSources->getServerAddress(&address);
    // A zero first byte counts as no address. The record is zeroed beforehand, so a source that
    // writes nothing adds no line.
    if (*reinterpret_cast<const uint8_t*>(&address) != 0) {
        char16_t text[DNSTAT_ADDRESS_CHARS + 1] = {};
        ExeAddrToString(&address, text, DNSTAT_ADDRESS_CHARS, EXE_ADDR_FORMAT_IP_PORT);
        addLine(TextEncode(DNSTAT_TEXT_SERVER, TEXT_PARAM_LITERAL_1, text, TEXT_PARAM_END));
    }

    if (const char16_t* line = DnStatFormatReceived(m_received)) {
        if (m_tooltip.Count()) {
            TextBufferAppendId(&m_tooltip, UI_TEXT_LINE_BREAK);
            TextBufferAppendId(&m_tooltip, UI_TEXT_LINE_BREAK);
        }
        TextBufferAppend(&m_tooltip, UI_TEXT_LITERAL, TEXT_PARAM_CODED_1, line, TEXT_PARAM_END);
    }

    if (!m_tooltip.Count()) {
        FrameClearTooltip(m_frameId);
        return;
    }
    FrameSetTooltip(m_frameId, 0, UiTipTextProc, m_tooltip.Ptr(),
                    m_tooltip.Count() * unsigned(sizeof(char16_t)));
    FrameSetTooltipPlacement(m_frameId, DNSTAT_TIP_ANCHOR, DNSTAT_TIP_ALIGN, FramePoint{0, 0});
}

} // namespace

int32_t DnStatProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (UiCtlClassImageLists(
            hdr, {{&s_statusIcons,
                   UiCtlBlendedArt(GR_FORMAT_DXT3, {16, 16}, {64, 16}, DNSTAT_ART_STATUS, 3)}}))
        return 0;
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, FrameDefProc);
        case FRAME_MSG_DRAW:
            return 0; // no backdrop
        case FRAME_MSG_DESTROY:
            if (auto* self = UiCtlBoundAs<CDnStat>(hdr)) {
                // Taken out before the message goes on, so that DnStatGetInfo cannot reach a
                // destroyed indicator. RemoveAt closes the gap, so the index steps back; at 0 it
                // wraps and ++i brings it to 0 again.
                for (unsigned i = 0; i < s_instances.Count(); ++i)
                    if (s_instances[i] == self)
                        s_instances.RemoveAt(i--);
                // With the last indicator gone nobody ends the tracking.
                if (!s_instances.Count())
                    StopTracking();
            }
            break;
        default:
            break;
    }
    if (!hdr->param)
        return FrameCallBaseProc(hdr, msg, out);
    return UiCtlBoundProc<CDnStat>(hdr, msg, out);
}

// The icon itself hides at the next frame time, when OnFrameTime sees the switch. Switching on
// starts nothing until a frame finds a download busy.
void DnStatSetEnabled(bool enabled)
{
    s_enabled = enabled;
    if (!enabled)
        StopTracking();
}

// Judged by the latest time alone; the average only helps decide whether there is a picture at
// all. 249 gives 0, 250 gives 1, 750 gives 2, and a latest time of 0 with an average of 400 gives
// 0.
unsigned DnStatPictureFor(uint32_t latest, uint32_t average)
{
    if (latest == 0 && average == 0)
        return DNSTAT_PICTURE_NONE;
    if (latest < DNSTAT_PING_FAIR_MS)
        return 0;
    if (latest < DNSTAT_PING_POOR_MS)
        return 1;
    return 2;
}

// A kilobyte is 1024 bytes, but a megabyte here is 1000 of those, with one decimal that is cut,
// not rounded: 1572864 bytes make k = 1536, shown as 1 and 5. From 1 to 1023 bytes the number is
// 0.
const char16_t* DnStatFormatReceived(uint32_t bytes)
{
    if (bytes == 0)
        return nullptr;
    const uint32_t k = bytes / 1024;
    if (k < 1000)
        return TextEncode(DNSTAT_TEXT_KILOBYTES, TEXT_PARAM_NUMBER_1, k, TEXT_PARAM_END);
    return TextEncode(DNSTAT_TEXT_MEGABYTES, TEXT_PARAM_NUMBER_1, k / 1000, TEXT_PARAM_NUMBER_2,
                      (k / 100) % 10, TEXT_PARAM_END);
}

void DnStatSetSources(const DnStatSources* sources)
{
    s_dnstatSources = sources ? sources : &s_dnstatDefaults;
}

// The tooltip pointer refers to the indicator's own buffer and is good only until the next
// BuildTooltip or the indicator's end. info stays untouched when no indicator has the frame id.
bool DnStatGetInfo(uint32_t frameId, DnStatInfo* info)
{
    for (unsigned i = 0; i < s_instances.Count(); ++i) {
        const CDnStat* stat = s_instances[i];
        if (stat->m_frameId != frameId)
            continue;
        info->picture = stat->m_picture;
        info->downloadIcon = stat->m_iconVisible;
        info->tracking = s_tracking;
        info->received = stat->m_received;
        info->tooltip = stat->m_tooltip.Count() ? stat->m_tooltip.Ptr() : nullptr;
        return true;
    }
    return false;
}
