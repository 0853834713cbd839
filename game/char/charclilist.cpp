// The character's bit lists: none is kept yet, so no bit is set.
#include "game/char/charclilist.h"

const CBitArray* CharCliGetChallengeList()
{
    return nullptr;
}

const CBitArray* CharCliGetMarkerList()
{
    return nullptr;
}

const CBitArray* CharCliGetNameList()
{
    return nullptr;
}
