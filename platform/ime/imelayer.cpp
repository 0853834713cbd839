#include "platform/ime/imelayer.h"

void ImeLayerPageCandidates(int)
{
}
