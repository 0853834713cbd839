// What the downloader's windows and update driver take from the file
// client and from the downloader's other modules (download requests,
// archive opening, disc seeding). Start-up installs the real operations of
// those modules with DownloadSetHooks; tests install stand-ins (a file
// server that names a program file id, a file client that reports
// progress). A hook left null keeps its default:
//   isEnabled        true
//   archiveSetOption FileArchiveSetOption on the default archive, when set
//   seedFromDisc     1 (no discs to seed from)
//   the file client  the FileCli operations
//   readProgram      the program file from the default archive, with its
//                    detached signature in stream 1
//   quitAsked        false
#pragma once

#include "net/filecli/fcapi.h"

#include <cstdint>

struct DownloadHooks
{
    bool (*isEnabled)();
    void (*archiveSetOption)(uint32_t value);
    unsigned (*seedFromDisc)(); // 1 done or nothing to do, 0 cancelled

    unsigned (*pump)();
    EFileCliState (*getProgramFileId)(uint32_t* fileId);
    EFileCliState (*getProgress)(FileCliProgress* progress);
    EFileCliState (*getState)(uint32_t sequence);
    uint32_t (*requestProgram)();
    uint32_t (*request)(const uint32_t* baseIds, unsigned count, uint32_t flags);

    // The program image of a file id and its detached signature (either may
    // come back empty); false when the file is absent. The buffers are
    // MEM_ALLOC blocks the caller frees.
    bool (*readProgram)(uint32_t fileId, void** image, uint32_t* imageBytes, void** signature,
                        uint32_t* signatureBytes);

    // True once the program was asked to end (a signal): every loop of the
    // downloader that waits, for the file server or for the player, ends as
    // if its window had been closed.
    bool (*quitAsked)();
};

// Copies the table (null: every default). Only outside the client's work.
void DownloadSetHooks(const DownloadHooks* hooks);
// The table in effect, with the defaults filled in.
const DownloadHooks& DownloadGetHooks();
// The quitAsked hook's answer, logged once.
bool DownloadQuitAsked();
