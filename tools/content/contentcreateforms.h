// The forms of character creation's body page: where the five equipment
// colour pickers, their labels and each picker's item icon, swatches and
// head check box stand.
#pragma once

#include <string>

// The forms' sections of the forms file.
std::u16string ContentCreateFormsText();
