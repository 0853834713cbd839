// The constants that identify the product and its build.
#pragma once

#include <cstdint>

uint32_t ProductGetProgramId();        // 1
const char16_t* ProductGetShortId();   // "zv1"
const char16_t* ProductGetShortName(); // "Zv"
const char16_t* ProductGetName();      // "Embervale"
uint32_t ProductGetBuild();            // 37440
