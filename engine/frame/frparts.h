// The frame parts' operations on frame records, used by the other parts and
// by the frame system's update and render steps.
#pragma once

#include "engine/frame/frrecord.h"

// ---------------------------------------------------------------------------
// Creation glue: the late set-up of the parts once a new frame's class chain
// is built (content, keyboard, mouse, rectangle, relation, state).
void FrPartsClassChainBuilt(Frame* frame);

// ---------------------------------------------------------------------------
// Relations

void FrRelationRegisterTopLevel(Frame* frame);
void FrRelationRemoveTopLevel(Frame* frame);
void FrRelationDestroy(Frame* frame);
Frame* FrRelationGetRelative(Frame* parent, unsigned relation, Frame* from);
// As FrRelationGetRelative from a sibling that must be given; also tells
// whether the result's order value differs from the sibling's.
Frame* FrRelationGetRelativeLayer(Frame* parent, unsigned relation, Frame* sibling,
                                  bool* layerChanged);
// Moves the marker just past the related frame in the list the relation reads
// and returns that frame; repeated calls walk the list one frame at a time.
Frame* FrRelationStepMarker(Frame* parent, unsigned relation, CFrRelation* marker);
Frame* FrRelationFindChild(Frame* parent, uint32_t childCode);
Frame* FrRelationFindByName(Frame* parent, uint32_t nameHash);
Frame* FrRelationGetRoot();
void FrRelationGetPopups(TArray<Frame*>* array);
void FrRelationGetOverlays(TArray<Frame*>* array);
int32_t FrRelationGetOrder(const Frame* frame);
// The popup order step: `popup` (a popup root, or null) becomes the top popup.
void FrRelationActivatePopup(Frame* popup);
Frame* FrRelationLastChild(Frame* parent);

// ---------------------------------------------------------------------------
// Rectangles

void FrRectQueue(Frame* frame, bool forced);
// Resolves every queued frame, parents before children.
void FrRectUpdatePass();
// Clears every frame's resolution and queues it (screen size, scale, fonts).
void FrRectResolveAll();
// The parent step of FrameUpdateRect (styles 0x200 and 0x100).
void FrRectParentStep(Frame* frame);
void FrRectDestroy(Frame* frame);
// Hit test with a screen point: 0 no hit, 1 client area, other values
// non-client elements.
uint32_t FrRectHitTest(Frame* frame, FramePoint screenPoint);
// Applies a screen size in pixels: frame space, pixel unit and UI scale.
void FrRectComputeScale(unsigned pixelWidth, unsigned pixelHeight);
FramePoint FrRectClientToScreen(const Frame* frame, FramePoint point);
FramePoint FrRectScreenToClient(const Frame* frame, FramePoint point);
FramePoint FrRectClientToDevice(const Frame* frame, FramePoint point);
FramePoint FrRectDeviceToClient(const Frame* frame, FramePoint point);
// Sets the graphics layer's transforms for drawing a frame's content: an
// orthographic projection over its own clip rectangle (client layers) or its
// parent's (frame layers), and the drawing origin at the client rectangle's
// bottom-left corner on the pixel grid.
void FrRectSetContentTransforms(const Frame* frame, bool clientLayers);
// The rectangle those transforms map onto the device's square: the frame's
// own clip rectangle snapped outward to pixels for the client layers, its
// parent's clip rectangle for the others. The frame cache draws each pass
// with its viewport on the same rectangle, so that a frame unit stays a
// frame unit on the screen and the content is clipped to it.
FrameRect FrRectGetContentRect(const Frame* frame, bool clientLayers);
// The position relative to the parent's client top-left as the distances
// (frame left - parent client left, parent client top - frame top), and the
// setting of a position that way (left and top anchored).
FramePoint FrRectGetTopLeftOffset(const Frame* frame);
void FrRectSetTopLeftOffset(Frame* frame, FramePoint offset);
FrameRect FrRectSnapOutward(const FrameRect& rect);
float FrRectSnapToPixel(float value);
bool FrRectIsValid(const FrameRect& rect);
bool FrRectIsEmpty(const FrameRect& rect);

// ---------------------------------------------------------------------------
// Layout

void FrLayoutApply(Frame* frame, FramePoint clientSize);
FramePoint FrLayoutMeasure(Frame* frame, FramePoint maxSize);
void FrLayoutDestroy(Frame* frame);

// ---------------------------------------------------------------------------
// Timers

// Advances every frame's timers by the raw elapsed seconds of the last step.
void FrTimersAdvance(float seconds);

// ---------------------------------------------------------------------------
// Content layers

// Kinds of a change of the rectangle part.
enum : unsigned {
    FR_CONTENT_FRAME_RESIZED = 0,
    FR_CONTENT_FRAME_MOVED = 1,
    FR_CONTENT_CLIENT_RESIZED = 2,
    FR_CONTENT_CLIENT_MOVED = 3,
    FR_CONTENT_LAYERS = 4,
};

void FrContentClassChainBuilt(Frame* frame);
void FrContentStateChanged(Frame* frame, uint32_t newState, uint32_t changed);
void FrContentRectChanged(Frame* frame, unsigned kind, uint32_t layerMask);
// Rebuilds invalid layers, runs fades, the caret blink and the backdrops.
void FrContentUpdate(float elapsed);
void FrContentDestroy(Frame* frame);
// The models of one layer (none when the layer does not exist).
const HGrModel* FrContentGetLayer(const Frame* frame, unsigned layer, unsigned* count);
unsigned FrContentGetLayerCount(const Frame* frame);
// Ask the processor for the frame's layer array (reads the record), and for
// its first layer's models (reads the layer array): a walk asks for the
// record, then the array, then the layer, each some frames ahead.
void FrContentPrefetchLayerArray(const Frame* frame);
void FrContentPrefetchLayers(const Frame* frame);
HGrModel FrContentGetBackdropModel(const Frame* frame);
float FrContentGetEffectiveOpacity(const Frame* frame);

// ---------------------------------------------------------------------------
// Frame cache

void FrCacheAddFrame(Frame* frame);
void FrCacheRemoveFrame(Frame* frame);
void FrCacheContentChanged();
void FrCacheOrderChanged();
void FrCacheStateChanged(Frame* frame, uint32_t newState, uint32_t changed);
int32_t FrCacheGetZLevel(Frame* frame);
Frame* const* FrCacheGetOrder(unsigned* count);
// Rebuilds what is invalid and replays the command list.
void FrCacheRender(float elapsed);
// The suspend (interface-hide) counter.
int32_t FrCacheGetSuspendCount();

// The commands of the frame cache, for diagnostics and tools.
enum : uint32_t {
    FR_CACHE_CMD_DRAW = 0,
    FR_CACHE_CMD_SELF_DRAW = 1,
    FR_CACHE_CMD_CLIENT_VIEWPORT = 2,
    FR_CACHE_CMD_FRAME_VIEWPORT = 3,
};

struct FrCacheCommand {
    uint32_t kind;
    uint32_t first;
    uint32_t second;
};

const FrCacheCommand* FrCacheGetCommands(unsigned* count);
Frame* FrCacheGetCommandFrame(unsigned index);
unsigned FrCacheGetBuildCount();

// ---------------------------------------------------------------------------
// The parts of their own modules: each fills its entries of the part hooks.

void FrInstallPartHooks();
void FrTextInstallHooks();
void FrTooltipInstallHooks();
void FrNonClientInstallHooks();
void FrCursorInstallHooks();
void FrFormInstallHooks();
void FrGamepadInstallHooks();
void FrFontInstallHooks();

// Coded text through the installed decoder; the literal decoder's answers
// are delivered once per step.
void FrTextDecode(const char16_t* codedString, FrameTextResultFunc resultFunc, void* param);
void FrTextDecodeCancel(FrameTextResultFunc resultFunc, void* param);
void FrTextDeliverLiteral();

// Tooltips: the frame the mouse or the gamepad points at (null for none).
void FrTooltipSetActive(Frame* frame);

// Non-client area, from the mouse part.
void FrNonClientPress(Frame* frame, const FrameMouseEvent& evt, uint32_t element);
void FrNonClientMove(Frame* frame, const FrameMouseEvent& evt, uint32_t element);
void FrNonClientRelease(Frame* frame, const FrameMouseEvent& evt, uint32_t element);
void FrNonClientLeave(Frame* frame);
// After a font set change: titles are decoded again.
void FrNonClientRedecodeTitles();

// Cursors.
void FrCursorCreate(Frame* frame);
// The mouse focus changed (null: no frame has it).
void FrCursorActivate(Frame* focus);
// The non-client part's choice where no frame has the mouse focus.
void FrCursorSetDefault(unsigned cursor);
void FrCursorMouseMoved(const FrameMouseEvent& evt);
void FrCursorStart(HGrDevice device);
// Once per rendered frame before the tree is drawn, and after it.
void FrCursorUpdate();
void FrCursorDraw();
void FrCursorScreenChanged();
bool FrCursorIsDragFrame(const Frame* frame);
// The software cursor's material over its art.
HGrMaterial FrCursorMaterial(HGrTexture texture);

// Gamepad.
void FrGamepadReset();
Frame* FrGamepadGetFocus();

// Keyboard: the input mode (the language class of event 19) and the
// input-method events forwarded to the focus.
int32_t FrKeyboardGetInputMode();
void FrKeyboardOnImeEvent(unsigned eventId, unsigned bytes, const void* data);
// Mouse: hover tracking off while the gamepad drives the UI.
void FrMouseSetHoverSuspended(bool suspended);
// Forget every font data record and text style, for tests and tools that
// start over with a table of their own.
void FrFontResetTable();
void FrTextStyleReset();
