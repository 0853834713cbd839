// The cinematic target's stand-in for the program's service table: the
// script world's (tools/cinscript/cinworld.h), which the target adjusts, so
// that the target links the script modules without the map, agent view,
// sound, download and mission modules the program's table calls.
#include "game/cinematic/cinesvc.h"
#include "tools/cinscript/cinworld.h"

namespace {

const CineServices* s_fuzzCineServices = nullptr;

} // namespace

const CineServices* CineSvcGet()
{
    return s_fuzzCineServices ? s_fuzzCineServices : CinWorldServices();
}

void CineSvcSet(const CineServices* services)
{
    s_fuzzCineServices = services;
}

const CineServices* CineSvcGetProgram()
{
    return CinWorldServices();
}
