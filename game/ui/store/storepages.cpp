// Pages that are not built yet: each is a plain panel showing its frame name.
#include "game/ui/store/storepages.h"

#include "game/ui/uigamescreen.h"

int32_t StorePagePlaceholderProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return UiScreenStandInProc(hdr, msg, out);
}

int32_t StoreConfirmProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return StorePagePlaceholderProc(hdr, msg, out);
}

int32_t StorePromoProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return StorePagePlaceholderProc(hdr, msg, out);
}

int32_t StoreStartPageProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return StorePagePlaceholderProc(hdr, msg, out);
}

int32_t StoreBrowseProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return StorePagePlaceholderProc(hdr, msg, out);
}
