// The three frame looks that the game's floating windows wear: the dialog
// frame (border, optional title bar and close button, resize grip, close hot
// key), the tip frame of tooltips and small tip boxes, and the hint box in
// three colourings. Each is a procedure a window adds to its class chain
// (FrameSubclass, or as the base of its own procedure) with its flags as the
// class flags. Also the tip button (a game button inside a tip frame) and the
// natural-size query of the game controls, and the art helpers every game
// control draws with.
#pragma once

#include "base/rtl/handle.h"
#include "engine/controls/ctlbase.h"
#include "engine/frame/frame.h"
#include "engine/gr/grmaterial.h"

#include <cstdint>
#include <initializer_list>
#include <type_traits>

// Dialog frame class flags.
const uint32_t UI_CTL_DLG_FLAG_CLOSE = 0x01;          // close button in the top-right corner
const uint32_t UI_CTL_DLG_FLAG_NO_CLOSE_KEY = 0x02;   // no close hot key
const uint32_t UI_CTL_DLG_FLAG_NO_MOVE_NOTIFY = 0x04; // no UI_CTL_DLG_MSG_MOVED broadcast
const uint32_t UI_CTL_DLG_FLAG_SIZE_X = 0x08;         // resizable in width; titled
const uint32_t UI_CTL_DLG_FLAG_SIZE_Y = 0x10;         // resizable in height; titled
const uint32_t UI_CTL_DLG_FLAG_THIN = 0x20;           // no inner margin
const uint32_t UI_CTL_DLG_FLAG_TITLE = 0x40;          // title bar
const uint32_t UI_CTL_DLG_FLAG_FADED = 0x80;          // untitled border drawn faded
// How far the dialog look's art reaches past the frame {left, bottom, right,
// top}, added to its rectangle.
const FrameRect UI_CTL_DLG_ART_OUTSET = {-3, -5, 3, 12};

// Tip frame class flags.
const uint32_t UI_CTL_TIP_FLAG_CLOSE = 0x01;
// Hint box class flags (warning wins over the second colouring).
const uint32_t UI_CTL_HINT_FLAG_CLOSE = 0x01;
const uint32_t UI_CTL_HINT_FLAG_WARNING = 0x02;
const uint32_t UI_CTL_HINT_FLAG_SECOND = 0x04;

// Pane border: a framed pane behind a group of controls (a roster, an
// invitation box, a list of entries). Its flags:
const uint32_t UI_CTL_PANEL_FLAG_NO_INSETS = 0x01;   // the frame's own margins stand
const uint32_t UI_CTL_PANEL_FLAG_RECESSED = 0x02;    // the darker, sunk pane
const uint32_t UI_CTL_PANEL_FLAG_NO_BACKDROP = 0x04; // the rim alone, on clear
const uint32_t UI_CTL_PANEL_FLAG_WIDE = 0x08;        // insets 4, 9, 4, 10 (else 6, 4, 6, 4)
const uint32_t UI_CTL_PANEL_FLAG_NO_BORDER = 0x10;   // the backdrop alone
const uint32_t UI_CTL_PANEL_FLAG_TINT = 0x20;        // the backdrop in the tint set by
                                                     // UI_CTL_DLG_MSG_SET_TINT
// Its art: the pane, the sunk pane and the rim alone (32 x 32, nine-sliced).
const uint32_t UI_CTL_PANEL_ART = 143010;
const uint32_t UI_CTL_PANEL_ART_RECESSED = 143011;
const uint32_t UI_CTL_PANEL_ART_RIM = 143012;
// The backdrop of a pane without its rim (untinted); while the frame is
// disabled its art is tinted UI_COLOR_FADED.
const uint32_t UI_CTL_PANEL_BACKDROP_COLOR = 0xC0182028;

// Sets the tint of a dialog, tip or pane frame; msg: pointer to the 0xAARRGGBB
// colour (alpha 0: no tint).
const uint32_t UI_CTL_DLG_MSG_SET_TINT = 0x7FFFFFFF;
// Broadcast when the user moved or resized a dialog; msg: pointer to its id.
const uint32_t UI_CTL_DLG_MSG_MOVED = 0x10000083;
// The preference flag that turns the close hot key off on every dialog.
const unsigned UI_CTL_DLG_PREF_NO_CLOSE_KEY = 69;
// The close hot key.
const uint32_t UI_CTL_DLG_CLOSE_KEY = CTL_KEY_ESCAPE;

// The natural-size query of the game controls; out: FramePoint.
const uint32_t UI_CTL_MSG_GET_DESIRED_DIMS = 82;

// Non-client parts that the looks answer in the hit test.
const uint32_t UI_CTL_PART_CLOSE = 2;
const uint32_t UI_CTL_PART_GRIP_CORNER = 6;
const uint32_t UI_CTL_PART_GRIP_RIGHT = 9;
const uint32_t UI_CTL_PART_GRIP_BOTTOM = 10;
const uint32_t UI_CTL_PART_CAPTION = 12;

int32_t UiCtlDlgProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiCtlTipProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiCtlHintProc(const FrameMsgHdr* hdr, void* msg, void* out);
// The pane-border subclass (flags UI_CTL_PANEL_FLAG_*).
int32_t UiCtlPanelArtProc(const FrameMsgHdr* hdr, void* msg, void* out);
// A frame filled with one colour, the frame's user data (0xAARRGGBB): a
// separator, a swatch, a medal. UiCtlCreateFill makes one.
int32_t UiCtlFillProc(const FrameMsgHdr* hdr, void* msg, void* out);
uint32_t UiCtlCreateFill(uint32_t parent, uint32_t code, uint32_t color, const char16_t* name);
// A game message box of the coded text, framed by the game dialog; its
// buttons come from its styles (DLG_MSG_STYLE_*). 0 when it could not be made.
uint32_t UiCtlMsgBoxCreate(uint32_t parent, uint32_t styles, uint32_t code, const char16_t* coded,
                           const char16_t* name = nullptr);
// A game message box asking a question: the coded text over a yes (button 6)
// and a no (button 4), framed by the game dialog. It notifies its parent 11
// when the player agrees; 0 when the box could not be made.
uint32_t UiCtlQuestionCreate(uint32_t parent, uint32_t styles, uint32_t code, const char16_t* coded,
                             const char16_t* name = nullptr);
// A game button in a tip frame; create record: {the button's create
// parameter}. Control messages go to the button.
int32_t UiCtlTipBtnProc(const FrameMsgHdr* hdr, void* msg, void* out);

// Registers or drops hot key 9 on the frame: registered when it has a close
// button, takes the key and preference flag 69 is off.
void UiCtlDlgSetCloseKey(uint32_t frameId, bool hasClose, bool allowKey);
// The size a control answers to UI_CTL_MSG_GET_DESIRED_DIMS; {0, 0} when
// it knows none.
FramePoint UiCtlGetDesiredDims(uint32_t frameId);

// Art of the game controls: content files named by file id.
const unsigned UI_CTL_ART_MODE = GR_TEXOP_BLEND_ALPHA;
void UiCtlArtName(uint32_t fileId, char16_t name[3]);
// A new texture of the art file, made with the texture flags; null where the
// file gives none.
HGrTexture UiCtlArtTexture(uint32_t fileId, uint32_t textureFlags = 0);
// Nine-sliced art (insets a third of the dims) over the rect.
void UiCtlDrawBorderArt(uint32_t frameId, const FrameRect& rect, uint32_t fileId, GrDims dims,
                        unsigned layer, HGrModel* modelOut, unsigned mode = UI_CTL_ART_MODE,
                        uint32_t materialFlags = 0);
// Art nine-sliced by the borders {left, bottom, right, top} over the rect.
void UiCtlDrawSlicedArt(uint32_t frameId, const FrameRect& rect, const FrameRect& borders,
                        uint32_t fileId, GrDims dims, unsigned layer, HGrModel* modelOut,
                        unsigned mode = UI_CTL_ART_MODE, uint32_t materialFlags = 0);
// The nine-sliced art in the colour (its model's; 0 leaves the art as it is).
void UiCtlDrawBorderArtColored(uint32_t frameId, const FrameRect& rect, uint32_t fileId,
                               GrDims dims, unsigned layer, uint32_t color,
                               unsigned mode = UI_CTL_ART_MODE);
// One image of the art over the rect.
void UiCtlDrawArt(uint32_t frameId, const FrameRect& rect, uint32_t fileId, GrDims dims,
                  GrPos pos, GrDims size, unsigned layer, HGrModel* modelOut,
                  unsigned mode = UI_CTL_ART_MODE, uint32_t materialFlags = 0);
// Gives a model (its transform 0) the world transform that stretches it by
// scale and then moves it by offset; the world transform is left so.
void UiCtlSetModelTransform(HGrModel model, const GrVec3& scale,
                            const GrVec3& offset = GrVec3{0, 0, 0});
// A textured quad of two triangles over pos (z 0): the texture coordinates
// {uv.left, uv.bottom} go to its bottom-left corner, {uv.right, uv.top} to
// its top-right one. Null when the device makes none.
HGrGeoset UiCtlQuadGeoset(const FrameRect& pos, const FrameRect& uv);
// An image list cut from one art file.
HFrameImageList UiCtlImageListFromArt(unsigned format, unsigned stageValue, uint32_t stageFlags,
                                      GrDims imgDims, GrDims artDims, uint32_t fileId,
                                      unsigned count);
// Layer flags of the controls' art: the stage flags of image lists and the
// layer flags of the materials drawn flat on the screen.
// The texture faded by the frame's alpha.
const uint32_t UI_CTL_IMAGE_FLAGS = GR_TEXFLAG_MODULATE_ARG | GR_TEXFLAG_ARG_ALPHA_CONSTANT;
// The texture tinted by the frame's colour and faded by its alpha.
const uint32_t UI_CTL_IMAGE_FLAGS_TINTED =
    GR_TEXFLAG_MODULATE_ARG | GR_TEXFLAG_ARG_COLOR_CONSTANT | GR_TEXFLAG_ARG_ALPHA_CONSTANT;
// A screen layer drawn as its texture gives it, with the bits 0x80 and 0x100
// that every image list's stage carries too (the image list adds them); the
// graphics layer leaves the two bits unnamed.
const uint32_t UI_CTL_LAYER_FLAGS_PLAIN = 0x180;
// Screen layers faded by the frame's alpha, or also tinted by its colour.
const uint32_t UI_CTL_LAYER_FLAGS = UI_CTL_LAYER_FLAGS_PLAIN | UI_CTL_IMAGE_FLAGS;
const uint32_t UI_CTL_LAYER_FLAGS_TINTED = UI_CTL_LAYER_FLAGS_PLAIN | UI_CTL_IMAGE_FLAGS_TINTED;
// A screen layer coloured by its vertices' colour and alpha.
const uint32_t UI_CTL_LAYER_FLAGS_VERTEX_COLOR =
    UI_CTL_LAYER_FLAGS_PLAIN | GR_TEXFLAG_MODULATE_ARG | GR_TEXFLAG_ARG_COLOR_VERTEX |
    GR_TEXFLAG_ARG_ALPHA_VERTEX;
// The art an image list is cut from (the parameters above).
struct UiCtlImageArt
{
    unsigned format;
    unsigned stageValue;
    uint32_t stageFlags;
    GrDims imgDims;
    GrDims artDims;
    uint32_t fileId;
    unsigned count;
};
// The art most image lists are cut from: blended by its alpha and faded with
// the frame.
constexpr UiCtlImageArt UiCtlBlendedArt(unsigned format, GrDims imgDims, GrDims artDims,
                                        uint32_t fileId, unsigned count)
{
    return {format, GR_TEXOP_BLEND_ALPHA, UI_CTL_IMAGE_FLAGS, imgDims, artDims, fileId, count};
}
// Makes an image list into an empty slot.
void UiCtlImageListOpen(HFrameImageList* list, const UiCtlImageArt& art);
// A control class's own image list and its art.
struct UiCtlClassImages
{
    HFrameImageList* list;
    UiCtlImageArt art;
};
// Answers the class messages of a control whose class keeps image lists:
// FRAME_MSG_CLASS_INIT makes them, FRAME_MSG_CLASS_SHUTDOWN releases them.
// True for those two messages, false (nothing done) for any other.
bool UiCtlClassImageLists(const FrameMsgHdr* hdr, std::initializer_list<UiCtlClassImages> lists);
// An image list the frames of one class share while any of them stands: made
// from its art when the first takes it, closed when the last gives it back.
struct UiCtlSharedImages
{
    UiCtlImageArt art;
    HFrameImageList list = nullptr;
    unsigned users = 0;
};
// Takes the shared list, made on the first take; returns it (null where its
// art could not be made).
HFrameImageList UiCtlSharedImagesAcquire(UiCtlSharedImages* images);
// Gives a taken list back; the last one given back closes it.
void UiCtlSharedImagesRelease(UiCtlSharedImages* images);
// Closes the handle a slot keeps and empties the slot; an empty slot is left
// alone.
template <class H>
void UiCtlRelease(H* handle)
{
    if (*handle) {
        HandleClose(*handle);
        *handle = nullptr;
    }
}
// Stores a new value in a field; true when it differs from the one there, so
// that the caller redraws or tells others only then.
template <class T>
bool UiCtlChange(T* field, std::type_identity_t<T> value)
{
    if (*field == value)
        return false;
    *field = value;
    return true;
}
// Every mouse flag: FrameSetMouseFlags(frame, 0, UI_CTL_MOUSE_ALL) leaves the
// mouse to the frames behind.
const uint32_t UI_CTL_MOUSE_ALL = 0xFFFFFFFF;
// Writes a border answer {left, bottom, right, top} (message 19's out).
void UiCtlSetBorder(void* out, float left, float bottom, float right, float top);
// Sets the child to the frame's whole client area at the size a rect change
// carries (message 51's msg: the client size first).
void UiCtlFitChild(uint32_t frameId, uint32_t childCode, const void* rectChanged);
// The panel art's margins: the inset panel's, or the plain one's.
void UiCtlSetPanelBorder(void* out, bool inset);
// Draws a control's text request into the frame's text layer: the request's
// layout and render flags with the look's own added, in the given style and
// colour, with the request's parameters and model list.
void UiCtlDrawTextRec(uint32_t frameId, const FrameTextRec& rec, uint32_t addLayout, int32_t style,
                      uint32_t addRender, uint32_t color);
// The rect grown by {left, bottom, right, top} added component-wise.
FrameRect UiCtlRectAdd(const FrameRect& r, float left, float bottom, float right, float top);
