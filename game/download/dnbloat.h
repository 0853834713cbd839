// Expansion ("bloating") of downloaded files into the form the game loads,
// by file type: textures get their mip chains, maps, models and terrain
// textures their expanded forms; anything else is kept as downloaded.
#pragma once

#include "base/rtl/array.h"
#include "net/filecli/fcapi.h"

#include <cstdint>

// File types of the expansion.
enum EDownloadBloatType : unsigned
{
    DOWNLOAD_BLOAT_NONE = 0,        // anything else
    DOWNLOAD_BLOAT_TEXTURE = 1,     // "TTEX"
    DOWNLOAD_BLOAT_SERVER_MAP = 2,  // chunk file of type 1: refused
    DOWNLOAD_BLOAT_MAP = 3,         // chunk file of type 3
    DOWNLOAD_BLOAT_MODEL = 4,       // chunk file of type 2
    DOWNLOAD_BLOAT_MODEL_ALT = 5,   // chunk file of type 5
    DOWNLOAD_BLOAT_TERRAIN_TEX = 6, // "TTTX"
    DOWNLOAD_BLOAT_CHUNK_PLAIN = 7, // chunk file of type 8
    DOWNLOAD_BLOAT_REFUSED = 8,     // chunk files of types 4, 6 and 7: refused
};

// Bits of DownloadBloatFlags: expand on the client context; may be deferred.
const uint32_t DOWNLOAD_BLOAT_CLIENT = FILECLI_EXPAND_CLIENT;
const uint32_t DOWNLOAD_BLOAT_DEFER = FILECLI_EXPAND_DEFER;

EDownloadBloatType DownloadBloatGetType(uint32_t bytes, const void* data);

// 3 for maps (expanded on the client context, may wait), else 0.
uint32_t DownloadBloatFlags(uint32_t bytes, const void* data);

// Expands a file: failed is set on a file that cannot be used (a kind the
// client never loads, or an expansion that fails), which the file client
// reports as failed and asks for again. newData receives the expanded form
// (left empty when the data is kept as it is). stepState, when given,
// carries an expansion done in steps; it is null again once finished.
void DownloadBloat(uint32_t fileId, uint32_t bytes, const void* data, unsigned* failed,
                   TArray<uint8_t>* newData, void** stepState);

// Installs the expansion in the file client (FileCliSetExpander); before
// FileCliStartup.
void DownloadInstallExpander();
