// The mission image's pictures come from the content downloader.
#include "game/download/dnapi.h"
#include "game/ui/uimissionimage.h"

namespace {

// Pictures are requested at the composite files' priority.
const uint32_t MISSIONIMAGE_DOWNLOAD_FLAGS = DOWNLOAD_FLAG_HIGH_PRIORITY;

void MissionImageDownload(uint32_t fileId)
{
    DownloadRequest(1, &fileId, MISSIONIMAGE_DOWNLOAD_FLAGS);
}

} // namespace

void UiMissionImageUseDownloader()
{
    UiMissionImageSetDownloadFunc(MissionImageDownload);
}
