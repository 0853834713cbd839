// The chapter, profession, sex and name pages of character creation. The
// first three are card carousels; the sex cards show the character itself,
// rendered every frame into two 256 x 512 render targets (the fallback
// pictures when the device has none).
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// Card art.
const uint32_t CR_ART_CHAPTER[3] = {164429, 164431, 205456};
const uint32_t CR_ART_SEX_FALLBACK[2] = {164467, 164465};
const unsigned CR_SEX_TARGET_WIDTH = 256;
const unsigned CR_SEX_TARGET_HEIGHT = 512;

// Children of the pages.
const uint32_t CR_CARD_PICKER = 0;
const uint32_t CR_PROF_CHILD_DESCRIPTION = 1;
const uint32_t CR_PROF_CHILD_NAME = 2;
const uint32_t CR_NAME_CHILD_TEXT = 0;
const uint32_t CR_NAME_CHILD_ENTRY = 1;

// The profession card art and description text of professions 1 to 10.
uint32_t CrProfessionArt(uint32_t profession);
uint32_t CrProfessionDescription(uint32_t profession);
uint32_t CrProfessionLabel(uint32_t profession);

// Whether the sex page renders live cards (render targets were made), and
// how many frames it rendered, for tests and the benchmark.
bool CrSexHasTargets();
unsigned CrSexRenderCount();

int32_t CrChapterProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t CrProfessionProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t CrSexProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t CrNameProc(const FrameMsgHdr* hdr, void* msg, void* out);
