// The placeholder art of skills: a numbered icon per skill the test realm
// uses, the icon of no skill, the sheet of skill frames and the skill
// slots' effect art (capture, adrenaline, pending, idle, hover, borders,
// combo links, weapon marks; the key labels are the HUD's).
#pragma once

#include "tools/content/contentart.h"

#include <vector>

std::vector<ContentArtFile> ContentSkillArtBuild();
