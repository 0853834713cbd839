// The placeholder art of skills: a numbered icon per skill the test realm
// uses, the icon of no skill and the sheet of skill frames.
#pragma once

#include "tools/content/contentart.h"

#include <vector>

std::vector<ContentArtFile> ContentSkillArtBuild();
