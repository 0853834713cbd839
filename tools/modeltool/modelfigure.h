// A plain humanoid figure for the composite content, written with the
// model writer: a skeleton of twelve bones (a root at the feet, the pelvis,
// the torso, the head, two-bone arms and legs) with the composite's four
// link points and the sex cards' view point, a bounding cylinder and the
// sequences the character view asks for (idle, walk, run, walk backward,
// strafe, turn, attack, death) with the interface's stance, and box parts
// on its bones, each wearing one flat-coloured texture.
// Up is -z and the figure faces +y; it stands from 0 up to
// MW_FIGURE_HEIGHT.
#pragma once

#include "tools/modeltool/modelwriter.h"

#include <cstdint>
#include <string>
#include <vector>

const float MW_FIGURE_HEIGHT = 72.0f;
const unsigned MW_FIGURE_BONES = 12;
// The keyed point on the chest that character creation's sex cards look at.
const uint32_t MW_FIGURE_VIEW_KEY = 36543;
// The keyed point in the middle of the head that the character views close
// in on (the appearance pickers' faces and hair, a portrait) and the
// pre-game scene hangs its marker over.
const uint32_t MW_FIGURE_FACE_KEY = 39456;

// The parts the composite puts together: the head with its face, the hair,
// the torso with the upper arms, the legs, the forearms with the hands, the
// feet, and the cape on the back, which wears the composite's guild cape
// texture (blit id MW_FIGURE_CAPE_BLIT) in place of its file.
enum MwFigurePart
{
    MW_FIGURE_HEAD,
    MW_FIGURE_HAIR,
    MW_FIGURE_BODY,
    MW_FIGURE_LEGS,
    MW_FIGURE_ARMS,
    MW_FIGURE_FEET,
    MW_FIGURE_CAPE,
    MW_FIGURE_PARTS
};
const uint8_t MW_FIGURE_CAPE_BLIT = 2;

// One sequence of the figure: the character view's code of the animation,
// the code it is stored under (extended by the unarmed letter; the
// interface's stance as it is), its length, and whether it loops.
struct MwFigureSequence
{
    uint32_t m_baseCode;
    uint32_t m_code;
    float m_seconds;
    bool m_loops;
};
const std::vector<MwFigureSequence>& MwFigureSequences();

// The skeleton: bones, link points, cylinder and sequences, no geometry.
// `linkPoints`: the action point keys hung at the right hand, the left
// hand, the back and the head.
MwFile MwMakeFigureSkeleton(const uint32_t linkPoints[4]);
// A part's geometry for that skeleton, drawn with the texture file named.
MwFile MwMakeFigurePart(MwFigurePart part, const std::u16string& texture);
