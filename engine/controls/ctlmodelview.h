// Two controls that show 3D content inside the UI. The model view loads one
// model file, lights it with one directional light and draws it with its own
// camera during the frame system's drawing pass; it also arranges child frames
// laid over it with a layout. The drag model shows one prepared graphics model
// (the picture that follows the pointer during a drag). Both are root
// procedures: they name no base.
#pragma once

#include <cstdint>

#include "engine/controls/ctllayout.h"
#include "engine/frame/frame.h"
#include "engine/model/model.h"

enum : uint32_t
{
    CTLMODELVIEW_MSG_SET_EYE = 70,       // msg: const float[3]
    CTLMODELVIEW_MSG_SET_LIGHT = 71,     // msg: const CtlModelViewLight*
    CTLMODELVIEW_MSG_GET_MODEL = 72,     // out: HModel* (the view keeps its handle)
    CTLMODELVIEW_MSG_SET_MODEL = 73,     // msg: const char16_t* file name
    CTLMODELVIEW_MSG_PLAY_SEQUENCE = 74, // msg: const CtlModelViewSequence*
    CTLMODELVIEW_MSG_SET_TARGET = 75,    // msg: const float[3]
};

enum : uint32_t
{
    CTLDRAGMODEL_MSG_SET_MODEL = 70, // msg: const HGrModel* (pointing at a handle or at null)
};

// Colours are red, green, blue.
struct CtlModelViewLight
{
    uint8_t secondColor[3];
    float secondIntensity;
    float direction[3];
    uint8_t color[3];
    float intensity;
};

struct CtlModelViewSequence
{
    uint32_t key;
    uint32_t flags;
};

// Create parameter of the view: null or this record. A derived window
// describes the children laid over the view in its layout from the hook,
// which runs once the view is made.
struct CtlModelViewCreate
{
    void (*layoutHook)(uint32_t frameId, Ui::CLayout* layout, void* context);
    void* context;
};

int32_t CtlModelViewProc(const FrameMsgHdr* hdr, void* msg, void* out);
void CtlModelViewSetEye(uint32_t frameId, const float eye[3]);
void CtlModelViewSetTarget(uint32_t frameId, const float target[3]);
// Both intensities 0: the view is left without a light.
void CtlModelViewSetLight(uint32_t frameId, const float direction[3], const uint8_t color[3],
                          float intensity, const uint8_t secondColor[3], float secondIntensity);
void CtlModelViewSetModel(uint32_t frameId, const char16_t* fileName);
void CtlModelViewPlaySequence(uint32_t frameId, uint32_t key, uint32_t flags);
// The model shown (null without one); the view keeps the handle.
HModel CtlModelViewGetModel(uint32_t frameId);

// Create parameter: null or a const HGrModel* taken as by CtlDragModelSetModel.
int32_t CtlDragModelProc(const FrameMsgHdr* hdr, void* msg, void* out);
// The control keeps a duplicate of the handle; null removes the model.
void CtlDragModelSetModel(uint32_t frameId, HGrModel model);
