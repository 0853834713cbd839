// The loading screen.
#include "game/ui/loading/ldframe.h"

#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/exe/exeaddr.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtltime.h"
#include "engine/controls/ctlimage.h"
#include "engine/controls/ctlprogress.h"
#include "engine/controls/ctltext.h"
#include "engine/gr/gr.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtexture.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/map/map.h"
#include "engine/map/mappreview.h"
#include "engine/text/text.h"
#include "game/agentview/agentview.h"
#include "game/const/constmission.h"
#include "game/download/dnapi.h"
#include "game/mission/missionserver.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlprogress.h"
#include "game/ui/loading/ldtiming.h"
#include "game/ui/uiart.h"
#include "game/ui/uimaterial.h"
#include "game/ui/uitext.h"

#include <cstring>
#include <vector>

namespace {

// Frame flags.
const uint32_t LD_FLAG_BUILT = 0x1;
// Set once the fade itself has begun. It replaces LD_FLAG_FADE_HELD rather than joining it, and it
// stays set until the frame is destroyed, where it tells a finished load from an abandoned one.
const uint32_t LD_FLAG_FADING = 0x2;
// Asked to fade, the screen stands while the world draws beneath it.
const uint32_t LD_FLAG_FADE_HELD = 0x4;

const float LD_FADE_SECONDS = 1.5f;
// The world's frames drawn under the screen before it fades: the first
// ones make the game view's content, upload its textures and build its
// programs, which the player should not watch happen.
const unsigned LD_FADE_HOLD_FRAMES = 2;
// The frame rate limit put on both the windowed and the fullscreen mode while the screen exists.
const uint32_t LD_FRAME_RATE = 60;
const uint32_t LD_CAPS_SNAPSHOT = 0x80000;
// In radians, about 75 degrees, and applied along the picture's diagonal
// (GR_PERSPECTIVE_DIAGONAL), so the width and height angles follow from the back buffer's aspect
// ratio.
const float LD_SNAPSHOT_FOV = 1.308997f;
const float LD_SNAPSHOT_FAR = 48000.0f;
// Longest side of the snapshot texture. Bigger back buffers are scaled down to it, and their true
// size travels separately as the picture's natural size.
const uint32_t LD_SNAPSHOT_MAX = 1024;
const uint32_t LD_SNAPSHOT_TEXTURE_FLAGS = GR_TEXTURE_NO_MIP_LEVELS | GR_TEXTURE_SINGLE_LEVEL;
const uint32_t LD_ART_TEXTURE_FLAGS = GR_TEXTURE_SINGLE_LEVEL;
// Characters of address text. The buffer that uses this has one more, zeroed, element so the text
// stays terminated.
const unsigned LD_SERVER_CHARS = 32;
const uint32_t LD_SERVER_COLOR = 0xff7f7f7f;
const uint32_t LD_MISSION_COLOR = 0xffffffff;
const int32_t LD_SERVER_TEXT_STYLE = 2;
const int32_t LD_MISSION_TEXT_STYLE = 8;
// The status and count texts keep the screen's text style, outlined.
const uint32_t LD_PROGRESS_FONT_FLAGS = GR_FONT_OUTLINE;
const uint32_t LD_STATUS_STYLES = CTLTEXT_STYLE_SINGLE_LINE | FRAME_STYLE_PARENT_QUEUE;
const uint32_t LD_COUNT_STYLES = CTLTEXT_STYLE_RIGHT | FRAME_STYLE_PARENT_QUEUE;
const uint32_t LD_PICTURE_STYLES = CTLIMG_STYLE_COVER | FRAME_STYLE_FILL_PARENT;
const uint32_t LD_BANNER_STYLES = FRAME_STYLE_FILL_PARENT;
// Used both as the layer the banner art is built in and as the bit number tested in the invalid
// layer mask, so the two stay in step.
const unsigned LD_BANNER_LAYER = 0;
const unsigned LD_PROGRESS_SKIN = 1;
// Word 29 of a map's client data: its name; word 2: its art kind.
const float LD_BANNER_HEIGHT = 0.13020833f;
// Bar width and top are fractions of the screen, while the text gap below is in the frame's own
// units. On a 1024 x 768 frame the bar is measured for a width of 819.2 and starts at y = 16.
const float LD_BAR_WIDTH = 0.8f;
const float LD_BAR_Y = 1.0f / 48;
const float LD_TEXT_GAP = 4;


// Art pictures are 1024 x 512 textures shown as 1024 x 768 pictures.
const float LD_ART_U0 = 0.5f / 1024;
const float LD_ART_V0 = 0.5f / 512;
// Together with the origin above, this keeps sampling a little inside the texture's border. The
// picture control wants an origin and a size, so LdSetBackground passes the differences of these
// edges, not the edges themselves.
const float LD_ART_U1 = 1 - 1.0f / 1024;
const float LD_ART_V1 = 1 - 1.0f / 512;

// Where the children stand when the form file has no "Loading".
const FrameFormControl s_ldForm[] = {
    {LD_CHILD_PICTURE, 0, 0, 1024, 768,
     FRAME_FORM_LEFT | FRAME_FORM_RIGHT | FRAME_FORM_TOP | FRAME_FORM_BOTTOM, 0, 0},
    {LD_CHILD_BANNER, 0, 0, 1024, 100, FRAME_FORM_LEFT | FRAME_FORM_RIGHT | FRAME_FORM_TOP, 0, 0},
    {LD_CHILD_MISSION, 0, 36, 1024, 40, FRAME_FORM_LEFT | FRAME_FORM_RIGHT | FRAME_FORM_TOP, 0, 0},
    {LD_CHILD_SERVER_IP, 744, 744, 272, 20, FRAME_FORM_RIGHT | FRAME_FORM_BOTTOM, 0, 0},
};

// State of the one loading screen. It is a single static instance, so a second screen at the same
// time would overwrite the first one's values; LdOnCreate asserts against that. The picture and
// progress fields outlive the frame, so LdFrameGetInfo still reports the last screen's values
// after it is gone.
struct LdState
{
    // Screens alive: 0 or 1, checked on create and on destroy.
    unsigned count = 0;
    uint32_t frameId = 0;
    uint32_t mapId = 0;
    uint32_t flags = 0;
    // Time messages seen since the fade was asked for; meaningful only while LD_FLAG_FADE_HELD is
    // set.
    unsigned heldFrames = 0;
    uint32_t savedFrameRate = 0;
    // The tracker's change value and the clock in milliseconds at the last progress update shown.
    // Both are compared before the texts are rebuilt.
    uint32_t lastKey = 0;
    uint32_t lastTime = 0;
    bool snapshot = false;
    bool hasPicture = false;
    uint32_t artFile = 0;
    // Natural size of the picture, not of its texture; both are 0 when no picture could be made.
    uint32_t pictureWidth = 0, pictureHeight = 0;
    unsigned progressUpdates = 0;
};
LdState s_ld;

// Smallest power of two not below the value, stopping at LD_SNAPSHOT_MAX: 600 gives 1024, 512
// stays 512, 1920 also gives 1024, and 0 gives 1. The cap in the loop condition also keeps the
// shift from overflowing on huge values.
uint32_t LdNextPow2Capped(uint32_t value)
{
    uint32_t size = 1;
    while (size < value && size < LD_SNAPSHOT_MAX)
        size <<= 1;
    return size;
}

// The map's snapshot as a texture with its natural size; null when the map,
// its preview camera or the back buffer's size is missing.
HGrTexture LdTakeSnapshot(uint32_t* width, uint32_t* height)
{
    HGrDevice device = FrameGetDevice();
    if (!device)
        return nullptr;
    if (!MapIsCreated()) {
        LOG_AT(2, "Loading screen: a snapshot was asked without a map; the art is shown");
        return nullptr;
    }
    // Every early return stands before the transform pushes and AvSuspend, so none of them has
    // anything to undo. Keep new checks above that point, or pair them with the pops and AvResume.
    float eye[3], target[3];
    if (!MapGetPreviewCamera(eye, target))
        return nullptr;
    const uint32_t w = GrDeviceGetMetric(device, GR_METRIC_WIDTH);
    const uint32_t h = GrDeviceGetMetric(device, GR_METRIC_HEIGHT);
    if (!w || !h)
        return nullptr;
    const GrVec3 eyeVec{eye[0], eye[1], eye[2]};
    const GrVec3 targetVec{target[0], target[1], target[2]};
    const GrVec3 up{0, 0, -1};
    // The current projection and view are saved here and popped after the read back, so the
    // caller's transforms survive the snapshot.
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformSetPerspective(GR_TRANSFORM_PROJECTION, LD_SNAPSHOT_FOV, LD_SNAPSHOT_FAR,
                              float(w) / float(h), GR_PERSPECTIVE_DIAGONAL);
    GrTransformLookAt(GR_TRANSFORM_VIEW, eyeVec, targetVec, up);
    // Agent views stay suspended from here until the texture is made; the matching AvResume runs
    // whether or not the image could be allocated.
    AvSuspend();
    const float upArray[3] = {0, 0, -1};
    MapRenderSnapshot(eye, target, upArray, nullptr);
    // The queued drawing has to reach the back buffer before the pixels are read from it. The
    // buffer is sized w * h in size_t, one 32-bit word per ARGB pixel.
    GrDeviceFlush(device);
    std::vector<uint32_t> pixels(size_t(w) * h);
    GrDeviceReadBack(device, GR_FORMAT_ARGB8888, GrDims{w, h}, pixels.data());
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);

    uint32_t texW, texH;
    // The sides are rounded independently, so the texture may not have the screen's proportions:
    // 1920 x 1080 becomes 1024 x 1024. The full image is stretched into it, and the natural size
    // returned below lets the control show it in its true shape.
    LdFrameSnapshotSize(w, h, &texW, &texH);
    GrImageBits bits = GrImageAlloc(GR_FORMAT_ARGB8888, GrDims{texW, texH}, 1, nullptr);
    HGrTexture texture = nullptr;
    // If the allocation fails, the texture stays null and the caller falls back to the art; the
    // size is still written but goes unused.
    if (bits) {
        GrImageScale(bits[0], nullptr, GR_FORMAT_ARGB8888, GrDims{texW, texH}, pixels.data(),
                     nullptr, GR_FORMAT_ARGB8888, GrDims{w, h}, 1.0f);
        texture = GrTextureCreate(bits, GR_FORMAT_ARGB8888, GrDims{texW, texH}, 1,
                                  LD_SNAPSHOT_TEXTURE_FLAGS);
        GrImageFree(bits);
    }
    AvResume();
    *width = w;
    *height = h;
    return texture;
}

// Builds the background picture, child 6.
void LdSetBackground(uint32_t frameId, bool pictureFlag)
{
    // Drops an existing picture first, so a repeated call does not leave two children with the
    // same code.
    if (const uint32_t old = FrameGetChild(frameId, LD_CHILD_PICTURE))
        FrameDestroy(old);
    const uint32_t picture =
        FrameCreate(frameId, LD_PICTURE_STYLES, LD_CHILD_PICTURE, CtlImgProc, nullptr, nullptr);
    // Below the texts and the bar, which are given depths of 1 and 2.
    FrameSetDepth(picture, -1);
    FrameSetStateFlag4000(picture, 0);

    CtlImgMaterialRec rec = {};
    s_ld.snapshot = false;
    s_ld.artFile = 0;
    HGrDevice device = FrameGetDevice();
    // A snapshot needs a real map, the creator's picture flag, a device, and that device's
    // capability bit. s_ld.mapId must therefore be set before this function is called.
    if (s_ld.mapId != LD_MAP_ART_ONLY && pictureFlag && device &&
        (GrDeviceGetMetric(device, GR_METRIC_CAPS) & LD_CAPS_SNAPSHOT)) {
        uint32_t w = 0, h = 0;
        if (HGrTexture texture = LdTakeSnapshot(&w, &h)) {
            HGrMaterial material = UiMaterialFromTexture(texture);
            // The local texture handle is closed as soon as the material is made; from here on the
            // code works through the material alone.
            HandleClose(texture);
            if (material && GrDeviceValidateMaterial(nullptr, material)) {
                rec.material = material;
                rec.uvOrigin = FramePoint{0, 0};
                rec.uvSize = FramePoint{1, 1};
                // The back buffer's size rather than the texture's, so that a squashed 1024 x 1024
                // snapshot is shown in the screen's proportions.
                rec.imageDims = FramePoint{float(w), float(h)};
                s_ld.snapshot = true;
            } else {
                LOG_AT(2, "Loading screen: the device refused the snapshot's material; the art "
                          "is shown");
                HandleCloseSafe(material);
            }
        }
    }
    // Reached both when no snapshot was wanted and when any step of one failed. A map without
    // client data uses art kind 0.
    if (!rec.material) {
        const ConstMissionClientData* data = ConstMissionGetClientData(s_ld.mapId);
        const uint32_t art = LdFrameArtFile(data ? data->region : 0);
        HGrMaterial material = UiMaterialFromArt(art, LD_ART_TEXTURE_FLAGS);
        if (material && !GrDeviceValidateMaterial(nullptr, material)) {
            LOG_AT(2, "Loading screen: the device refused the art %u; no picture is shown", art);
            HandleClose(material);
            material = nullptr;
        }
        if (material) {
            rec.material = material;
            rec.uvOrigin = FramePoint{LD_ART_U0, LD_ART_V0};
            rec.uvSize = FramePoint{LD_ART_U1 - LD_ART_U0, LD_ART_V1 - LD_ART_V0};
            rec.imageDims = FramePoint{1024, 768};
            s_ld.artFile = art;
        }
    }
    s_ld.hasPicture = rec.material != nullptr;
    // The record starts zeroed, so with no material the size is recorded as 0 x 0, and the control
    // is still sent the empty record.
    s_ld.pictureWidth = uint32_t(rec.imageDims.x);
    s_ld.pictureHeight = uint32_t(rec.imageDims.y);
    FrameSendMessage(picture, CTLIMG_MSG_SET_IMAGE, &rec, nullptr);
    // The handle belongs to this function, whichever branch made it, and is released once the
    // control has had the message.
    HandleCloseSafe(rec.material);
}

// The banner frame: builds the load-screen banner over its size.
int32_t LdBannerProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, FrameDefProc);
        case FRAME_MSG_CREATE:
            FrameSetMouseFlags(hdr->frameId, 0, UI_CTL_MOUSE_ALL);
            return FrameCallBaseProc(hdr, msg, out);
        case FRAME_MSG_DRAW:
            return 0; // only the banner: the picture shows around it
        case FRAME_MSG_CONTENT_BUILT: {
            const auto* built = static_cast<const FrameContentBuiltRec*>(msg);
            // The base handles the rebuilt content first, then the banner art is added on top of
            // that result. It is rebuilt only when its own layer was invalidated, which avoids
            // creating it again for changes to other layers.
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            if (built->invalidLayers & (1u << LD_BANNER_LAYER))
                UiArtCreateBanner(hdr->frameId,
                                  FramePoint{built->clientWidth, built->clientHeight},
                                  LD_BANNER_LAYER);
            return result;
        }
        default:
            return FrameCallBaseProc(hdr, msg, out);
    }
}

// A text child of the screen at the depth, in the text style it inherits.
uint32_t LdCreatePlainText(uint32_t parent, uint32_t styles, uint32_t code, const char16_t* coded,
                           int32_t depth)
{
    const uint32_t text =
        FrameCreate(parent, styles, code, CtlTextProc, const_cast<char16_t*>(coded), nullptr);
    FrameSetDepth(text, depth);
    return text;
}

// As LdCreatePlainText, but with a text style of its own in place of the inherited one.
uint32_t LdCreateText(uint32_t parent, uint32_t styles, uint32_t code, const char16_t* coded,
                      int32_t textStyle, int32_t depth)
{
    const uint32_t text = LdCreatePlainText(parent, styles, code, coded, depth);
    FrameSetTextStyle(text, textStyle);
    return text;
}

// The status or the count text under the bar: "connecting" until the first
// progress.
void LdCreateProgressText(uint32_t parent, uint32_t styles, uint32_t code)
{
    const uint32_t text =
        LdCreatePlainText(parent, styles, code, TextEncodeId(LD_TEXT_CONNECTING), 1);
    CtlTextSetFlags(text, LD_PROGRESS_FONT_FLAGS);
}

// Turns a text id and its numbers into a coded string. The count decides how many numbers are
// passed, because the parameter list is variable and ends at TEXT_PARAM_END; anything above two is
// treated as three, the size LdFrameStatusText uses for megabytes.
const char16_t* LdEncodeProgress(const LdProgressText& text)
{
    switch (text.count) {
        case 0:
            return TextEncodeId(text.textId);
        case 1:
            return TextEncode(text.textId, TEXT_PARAM_NUMBER_1, text.numbers[0], TEXT_PARAM_END);
        case 2:
            return TextEncode(text.textId, TEXT_PARAM_NUMBER_1, text.numbers[0],
                              TEXT_PARAM_NUMBER_2, text.numbers[1], TEXT_PARAM_END);
        default:
            return TextEncode(text.textId, TEXT_PARAM_NUMBER_1, text.numbers[0],
                              TEXT_PARAM_NUMBER_2, text.numbers[1], TEXT_PARAM_NUMBER_3,
                              text.numbers[2], TEXT_PARAM_END);
    }
}

// Makes the children above the background: mission name, bar, status and count texts, banner and
// banner image. It reads s_ld.mapId, so LdOnCreate stores that first. LdOnLayout places the bar,
// the two texts and the banner image, and does nothing until all four exist.
void LdBuildPage(uint32_t frameId)
{
    // A map without client data or without a name gets an empty mission text; the child is still
    // created, so the form can place it.
    uint32_t nameText = 0;
    if (const ConstMissionClientData* data = ConstMissionGetClientData(s_ld.mapId))
        nameText = data->name;
    const uint32_t mission = LdCreateText(frameId, CTLTEXT_STYLE_CENTER, LD_CHILD_MISSION,
                                        nameText ? TextEncodeId(nameText) : nullptr,
                                        LD_MISSION_TEXT_STYLE, 1);
    CtlTextSetColor(mission, LD_MISSION_COLOR);
    const uint32_t bar = FrameCreate(frameId, 0, LD_CHILD_PROGRESS, UiCtlProgressActionProc,
                                     nullptr, nullptr);
    FrameSetDepth(bar, 1);
    FrameSendMessage(bar, UI_CTL_PROGRESS_ACTION_MSG_SET_SKIN,
                     reinterpret_cast<void*>(uintptr_t(LD_PROGRESS_SKIN)), nullptr);
    LdCreateProgressText(frameId, LD_STATUS_STYLES, LD_CHILD_STATUS);
    LdCreateProgressText(frameId, LD_COUNT_STYLES, LD_CHILD_COUNT);
    FrameCreate(frameId, LD_BANNER_STYLES, LD_CHILD_BANNER, LdBannerProc, nullptr, u"Banner");

    HGrMaterial material = UiMaterialFromArt(LD_ART_BANNER, LD_ART_TEXTURE_FLAGS);
    CtlImgMaterialRec banner{material, FramePoint{1, 1}, FramePoint{0, 0}, FramePoint{8, 32}};
    FrameCreate(frameId, 0, LD_CHILD_BANNER_IMAGE, CtlImgProc, &banner, nullptr);
    // Closed after the control was created from the record; the safe variant covers art that could
    // not be loaded.
    HandleCloseSafe(material);
}

// Sets up the whole screen. The order matters: the frame rate is saved before it is replaced, the
// map id is stored before the background and page read it, and the form is defined once the
// children it lists have been created.
void LdOnCreate(uint32_t frameId, const LdFrameCreateRec& param)
{
    ASSERT_MSG(!s_ld.count++, "!count++");
    LdTimingOnScreenShown();
    FrameSetMouseFlags(frameId, 0, UI_CTL_MOUSE_ALL);
    if (HGrDevice device = FrameGetDevice()) {
        // Must be read before the two calls below overwrite it; LdOnDestroy puts this value back.
        s_ld.savedFrameRate =
            GrDeviceGetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_MAX_FRAME_RATE);
        GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_MAX_FRAME_RATE, LD_FRAME_RATE);
        GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_MAX_FRAME_RATE, LD_FRAME_RATE);
    }
    // Starts hidden with no text. LdOnTime fills and shows it once the mission client has an
    // address.
    const uint32_t server =
        LdCreateText(frameId, CTLTEXT_STYLE_RIGHT, LD_CHILD_SERVER_IP, nullptr,
                   LD_SERVER_TEXT_STYLE, 2);
    CtlTextSetColor(server, LD_SERVER_COLOR);
    FrameShow(server, 0);

    s_ld.frameId = frameId;
    s_ld.flags = LD_FLAG_BUILT;
    s_ld.mapId = param.mapId;
    // Counted per screen, so it restarts here and not on destroy, where LdFrameGetInfo can still
    // read the final count.
    s_ld.progressUpdates = 0;
    LdSetBackground(frameId, param.pictureFlag != 0);

    FrameRegisterMessage(frameId, FRAME_MSG_TIME);
    // Downloads already running are cancelled and the manifest requested before tracking begins,
    // so the tracker starts after both.
    DownloadCancelAll();
    DownloadRequestManifest();
    // A key of 0 means nothing shown yet: the "connecting" texts stay until the tracker reports a
    // change value other than 0.
    s_ld.lastKey = 0;
    s_ld.lastTime = 0;
    DownloadTrackBegin(param.trackFlag != 0, true);

    LdBuildPage(frameId);
    FrameDefineForm(frameId, u"Loading", GrDims{1024, 768}, sizeof(s_ldForm) / sizeof(s_ldForm[0]),
                    s_ldForm);
}

// Undoes what LdOnCreate set up outside the frame: the frame rate limits, the download tracking
// and the time messages. The children are not touched here; the base procedure runs afterwards.
void LdOnDestroy(uint32_t frameId)
{
    ASSERT_MSG(!--s_ld.count, "!--count");
    if (HGrDevice device = FrameGetDevice()) {
        GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_MAX_FRAME_RATE,
                              s_ld.savedFrameRate);
        GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_MAX_FRAME_RATE,
                              s_ld.savedFrameRate);
    }
    DownloadTrackEnd();
    FrameUnregisterMessage(frameId, FRAME_MSG_TIME);
    // A screen destroyed before its fade began counts as abandoned, and that includes one still
    // held. The flags are cleared only after this test.
    if (!(s_ld.flags & LD_FLAG_FADING))
        LdTimingOnAbandon();
    // A zero frame id is what makes LdFrameGetInfo report that no screen exists.
    s_ld.frameId = 0;
    s_ld.flags = 0;
}

// The fade, once the world has drawn its first frames beneath the screen.
void LdStartFade(uint32_t frameId)
{
    // Held is cleared and fading set in one step, so the time handler and LD_MSG_FINISH see
    // exactly one of them from the request to the end.
    s_ld.flags = (s_ld.flags & ~LD_FLAG_FADE_HELD) | LD_FLAG_FADING;
    LdTimingOnFadeStart();
    if (s_ld.flags & LD_FLAG_BUILT)
        FrameFadeOpacity(frameId, 1, 0, LD_FADE_SECONDS, FRAME_FADE_DESTROY);
}

// Runs on each time message. A requested fade comes first; otherwise it shows the server address
// once known, then refreshes the bar and texts when a change is due.
void LdOnTime(uint32_t frameId)
{
    // The counter is raised only while held. With a hold of 2, the first message after the request
    // makes it 1 and waits, and the second makes it 2 and starts the fade.
    if ((s_ld.flags & LD_FLAG_FADE_HELD) && ++s_ld.heldFrames >= LD_FADE_HOLD_FRAMES)
        LdStartFade(frameId);
    // Also catches the message that has just started the fade, so progress stays as it was from
    // the moment the finish is asked for.
    if (s_ld.flags & (LD_FLAG_FADING | LD_FLAG_FADE_HELD))
        return;
    const uint32_t server = FrameGetChild(frameId, LD_CHILD_SERVER_IP);
    // Being hidden doubles as the "not yet known" mark: the address is asked for on each message
    // until the text is shown, then never again for this screen.
    if (server && !FrameIsShown(server)) {
        ExeAddr address;
        MissionCliGetServerAddress(&address);
        uint8_t first;
        // A zero first byte is taken as no address yet. It is copied out with memcpy so the
        // address type's layout need not be known here.
        std::memcpy(&first, &address, 1);
        if (first) {
            char16_t text[LD_SERVER_CHARS + 1] = {};
            ExeAddrToString(&address, text, LD_SERVER_CHARS, 0);
            CtlTextSetCoded(
                server, TextEncode(UI_TEXT_LITERAL, TEXT_PARAM_LITERAL_1, text, TEXT_PARAM_END));
            FrameShow(server, 1);
        }
    }
    TrackOutput progress = {};
    DownloadGetLoadingProgress(&progress);
    const uint32_t now = TimeGetMs();
    // When a change comes too soon, lastKey is left as it was, so the change is not lost: it still
    // differs on a later message and is shown once the interval has passed.
    if (!LdFrameProgressDue(now, s_ld.lastTime, progress.changeValue, s_ld.lastKey))
        return;
    s_ld.lastKey = progress.changeValue;
    s_ld.lastTime = now;
    ++s_ld.progressUpdates;
    FrameSendMessage(FrameGetChild(frameId, LD_CHILD_PROGRESS), CTLPROGRESS_MSG_SET_PERCENT,
                     reinterpret_cast<void*>(uintptr_t(progress.percent)), nullptr);
    CtlTextSetCoded(FrameGetChild(frameId, LD_CHILD_STATUS),
                    LdEncodeProgress(LdFrameStatusText(progress.kind, progress.bytes,
                                                     progress.rate)));
    CtlTextSetCoded(FrameGetChild(frameId, LD_CHILD_COUNT),
                    LdEncodeProgress(LdFrameCountText(progress.filesRemaining)));
}

// Places the bar at the top centre, the status text under its left end, the count text under its
// right end, and the banner image over the full width. On a 1024 x 768 frame the banner image is
// about 100 high.
void LdOnLayout(uint32_t frameId, FramePoint size)
{
    const float width = size.x, height = size.y;
    const uint32_t bar = FrameGetChild(frameId, LD_CHILD_PROGRESS);
    const uint32_t status = FrameGetChild(frameId, LD_CHILD_STATUS);
    const uint32_t count = FrameGetChild(frameId, LD_CHILD_COUNT);
    const uint32_t banner = FrameGetChild(frameId, LD_CHILD_BANNER_IMAGE);
    // A size change can arrive before LdBuildPage has made these children; the layout then waits
    // for a later one.
    if (!bar || !status || !count || !banner)
        return;
    // The control may answer with another size than asked, so centring and the text positions use
    // the measured size, not the requested width.
    const FramePoint barSize = FrameMeasure(bar, FramePoint{LD_BAR_WIDTH * width, 0});
    const float left = (width - barSize.x) / 2;
    const float barY = height * LD_BAR_Y;
    FrameSetRect(bar, FramePoint{left, barY}, barSize);
    const float right = left + barSize.x;
    const float below = barY + barSize.y;
    const FramePoint statusSize = FrameMeasure(status, FramePoint{width, height});
    FrameSetRect(status, FramePoint{left, below + LD_TEXT_GAP}, statusSize);
    const FramePoint countSize = FrameMeasure(count, FramePoint{width, height});
    // The two texts share one line. If they would overlap, the count gives way and the status
    // stays; for a bar from 100 to 900, a status 500 wide and a count 350 wide would cross (600 >
    // 550). The count is shown again when a later layout has room.
    if (left + statusSize.x > right - countSize.x) {
        FrameShow(count, 0);
    } else {
        FrameShow(count, 1);
        FrameSetRect(count, FramePoint{right - countSize.x, below + LD_TEXT_GAP}, countSize);
    }
    FrameSetRect(banner, FramePoint{0, 0}, FramePoint{width, LD_BANNER_HEIGHT * height});
}

} // namespace

// The bound check lets callers pass a kind straight from map data; a value outside the table gives
// the default art.
uint32_t LdFrameArtFile(uint32_t artKind)
{
    return artKind < LD_ART_KINDS ? LD_ART_FILES[artKind] : LD_ART_DEFAULT;
}

// Chooses the status text and its numbers. The result's count must match the numbers filled in,
// since LdEncodeProgress passes on just that many.
LdProgressText LdFrameStatusText(unsigned state, uint32_t received, uint32_t rate)
{
    // Rounded to the nearest kilobyte, so 1535 gives 1 and 1536 gives 2. The sum is made in 64
    // bits because adding 512 to a rate near the 32-bit limit would wrap to almost nothing.
    const uint32_t rateKb = uint32_t((uint64_t(rate) + 512) / 1024);
    switch (state) {
        case TRACK_KIND_DOWNLOADING:
            if (received < LD_PROGRESS_MEGABYTE)
                return {LD_TEXT_KILOBYTES, 2, {received / 1024, rateKb, 0}};
            // The numbers are the whole part, one digit after the point, and the rate. The digit
            // counts steps of 102400 bytes: 2560000 received makes 25 steps, which leaves 5. It is
            // cut off, not rounded.
            return {LD_TEXT_MEGABYTES,
                    3,
                    {received / LD_PROGRESS_MEGABYTE, (received / 102400) % 10, rateKb}};
        case TRACK_KIND_DECOMPRESSING:
            return {LD_TEXT_DECOMPRESSING, 0, {}};
        case TRACK_KIND_LOADING:
            return {UI_TEXT_LOADING, 0, {}};
        case TRACK_KIND_FAILED:
            return {LD_TEXT_FAILED, 0, {}};
        // Any state not named above, including one added later, reads as connecting.
        default:
            return {LD_TEXT_CONNECTING, 0, {}};
    }
}

LdProgressText LdFrameCountText(int remaining)
{
    // A negative count yields the empty text, while 0 is a real count and is shown as such.
    if (remaining < 0)
        return {UI_TEXT_EMPTY, 0, {}};
    return {LD_TEXT_FILES, 1, {uint32_t(remaining), 0, 0}};
}

// Both conditions must hold: the interval has passed and the tracker's change value differs from
// the one shown.
bool LdFrameProgressDue(uint32_t now, uint32_t lastTime, uint32_t key, uint32_t lastKey)
{
    // The unsigned difference stays right when the millisecond clock wraps: now = 5 and lastTime =
    // 0xfffffffb give 10. The comparison is true from exactly LD_PROGRESS_INTERVAL_MS onward.
    return now - lastTime > LD_PROGRESS_INTERVAL_MS - 1 && key != lastKey;
}

void LdFrameSnapshotSize(uint32_t width, uint32_t height, uint32_t* texWidth,
                         uint32_t* texHeight)
{
    *texWidth = LdNextPow2Capped(width);
    *texHeight = LdNextPow2Capped(height);
}

// A copy of the state for callers outside. When exists is false, the other fields describe the
// last screen, or hold their defaults if there has been none.
LdFrameInfo LdFrameGetInfo()
{
    LdFrameInfo info = {};
    info.exists = s_ld.frameId != 0;
    info.snapshot = s_ld.snapshot;
    info.hasPicture = s_ld.hasPicture;
    info.artFile = s_ld.artFile;
    info.pictureWidth = s_ld.pictureWidth;
    info.pictureHeight = s_ld.pictureHeight;
    info.progressUpdates = s_ld.progressUpdates;
    return info;
}

// The screen's message procedure. Create and destroy do their own work before the base runs, while
// a size change lets the base go first. LD_MSG_FINISH only marks the request; the time messages
// that follow carry out the hold and the fade.
int32_t LdFrameProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, FrameDefProc);
        case FRAME_MSG_CREATE: {
            LdFrameCreateRec param = {};
            // The message's first word points to the creator's record. Without a message or a
            // record, the zeroed parameters stand: map 0 and both flags off.
            const void* words = msg ? *static_cast<void* const*>(msg) : nullptr;
            if (words)
                std::memcpy(&param, words, sizeof(param));
            LdOnCreate(hdr->frameId, param);
            return FrameCallBaseProc(hdr, msg, out);
        }
        case FRAME_MSG_DRAW:
            return 0; // no backdrop: the picture behind the page is the background
        case FRAME_MSG_DESTROY:
            LdOnDestroy(hdr->frameId);
            return FrameCallBaseProc(hdr, msg, out);
        case FRAME_MSG_TIME:
            LdOnTime(hdr->frameId);
            return FrameCallBaseProc(hdr, msg, out);
        case FRAME_MSG_RECT_CHANGED: {
            // The base handles the new size before the children are placed by it.
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            LdOnLayout(hdr->frameId, FrameRectChangedSize(msg));
            return result;
        }
        case LD_MSG_FINISH:
            // Asked again while held or fading: the first ask stands.
            if (!(s_ld.flags & (LD_FLAG_FADING | LD_FLAG_FADE_HELD))) {
                // The fade does not start here. The counter restarts so that the hold covers time
                // messages that come after the request.
                s_ld.flags |= LD_FLAG_FADE_HELD;
                s_ld.heldFrames = 0;
            }
            return 0;
        default:
            return FrameCallBaseProc(hdr, msg, out);
    }
}
