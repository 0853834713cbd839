// The mission image: a small square control that shows the picture of a
// mission (map) with a caption, for the mission selection, unlock notice and
// map information windows. The picture is downloaded on demand; a mission
// without one shows a magenta square.
// UI thread only.
#pragma once

#include "engine/frame/frame.h"
#include "game/const/const.h"

#include <cstdint>

// Styles: no frame border around the picture; no caption.
const uint32_t UI_MISSION_IMAGE_STYLE_NO_BORDER = 0x1000;
const uint32_t UI_MISSION_IMAGE_STYLE_NO_CAPTION = 0x2000;

enum : uint32_t
{
    UI_MISSION_IMAGE_CHILD_IMAGE = 0,
    UI_MISSION_IMAGE_CHILD_CAPTION = 1,
};

// Shows a mission's picture; msg: the mission number itself.
const uint32_t UI_MISSION_IMAGE_MSG_SET = 70;

// The mission that means none yet.
const uint32_t UI_MISSION_IMAGE_NONE = CONST_MAP_NONE;
// The picture of mission 0, whose row names none.
const uint32_t UI_MISSION_IMAGE_FILE_MISSION_0 = 164483;
const uint32_t UI_MISSION_IMAGE_COLOR_MISSING = 0xFFFF00FF;
const uint32_t UI_MISSION_IMAGE_TEXT_CAPTION = 691;

// Create parameter: pointer to a mission number (UI_MISSION_IMAGE_NONE:
// none yet), or null.
int32_t UiMissionImageProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The picture file of a mission (0: none).
uint32_t UiMissionImageFile(uint32_t mission);

// How a picture is asked of the file servers: the UI installs the content
// downloader (UiMissionImageUseDownloader), tests their own; without one
// nothing is asked.
typedef void (*UiMissionImageDownloadFunc)(uint32_t fileId);
void UiMissionImageSetDownloadFunc(UiMissionImageDownloadFunc func);
void UiMissionImageUseDownloader();
