// What the composite tests, the trace tool and the benchmark stand on: a
// content archive holding a generated composite data file, skeleton and
// piece models of the model writer (with the four link points and a
// bounding cylinder), component textures and masks of the image library's
// writer (with their half-size files), all neutral grey; and a recorder of
// what the composite code did.
#pragma once

#include "base/rtl/file.h"
#include "game/composite/compositeint.h"
#include "tools/content/contentcomposite.h"

#include <string>
#include <vector>

// The profession, races and composite ids of the generated content.
const unsigned COMPOSITE_TEST_PROFESSION = 1;
const uint32_t COMPOSITE_TEST_SKELETON = 1;
const uint32_t COMPOSITE_TEST_FACE = 2;               // type 11, race 0
const uint32_t COMPOSITE_TEST_FACE_B = 3;             // type 11, race 1
const uint32_t COMPOSITE_TEST_HAIR = 4;               // type 13
const uint32_t COMPOSITE_TEST_BODY[4] = {5, 6, 7, 8}; // types 3, 4, 5, 6
const uint32_t COMPOSITE_TEST_EMBLEM = 9;
const uint32_t COMPOSITE_TEST_CHEST = 10;      // item type 18 (component 5), dye mask
const uint32_t COMPOSITE_TEST_HELM = 11;       // item type 17 (component 2)
const uint32_t COMPOSITE_TEST_OVERLAY = 12;    // item type 19 (component 1), overlay
const uint32_t COMPOSITE_TEST_OTHER_PROF = 13; // item of profession 2
const uint32_t COMPOSITE_TEST_LATE = 14;       // item type 16 whose texture is not there yet
const uint32_t COMPOSITE_TEST_COSTUME = 2801;  // a costume body that hides 0 to 2
const uint32_t COMPOSITE_TEST_ROWS = 2802;

// File ids.
const uint32_t COMPOSITE_TEST_FILE_SKELETON = 0x60001;
const uint32_t COMPOSITE_TEST_FILE_PIECE = 0x60100;   // + composite id
const uint32_t COMPOSITE_TEST_FILE_TEXTURE = 0x61000; // + 4 x composite id (+1 half)
const uint32_t COMPOSITE_TEST_FILE_LINK = 0x62000;    // + the link model's height

// The content data file (also what the trace tool prints from).
ContentCompositeData CompositeTestContent();
// How the component textures and pieces are written: 64 pixels of neutral
// grey on pieces that all lie at one place, or (for pictures) each
// composite's own colour in textures large enough to cover every blit
// rectangle of the profession, on pieces placed side by side by component
// whose texture coordinates span one of their component's rectangles.
enum CompositeTestTextures
{
    COMPOSITE_TEST_TEXTURES_SMALL,
    COMPOSITE_TEST_TEXTURES_COVER,
};
// Writes the models, textures and data file into the default archive and
// loads the data; the texture of COMPOSITE_TEST_LATE is left out (its
// half-size file is there).
void CompositeTestWriteContent(HArchive archive,
                               CompositeTestTextures textures = COMPOSITE_TEST_TEXTURES_SMALL);
// Stores the late texture.
void CompositeTestWriteLate(HArchive archive,
                            CompositeTestTextures textures = COMPOSITE_TEST_TEXTURES_SMALL);
// A link model whose bounding cylinder spans `height` units.
uint32_t CompositeTestWriteLink(HArchive archive, unsigned height);
// An image file of the size in one colour (neutral grey by default).
void CompositeTestWriteImage(HArchive archive, uint32_t fileId, unsigned size,
                             uint32_t argb = 0x80808080);
// The side of a square texture that covers every blit rectangle of the
// profession's components (both sexes, skin and armour).
unsigned CompositeTestCoverSize(unsigned profession);
// A packed appearance.
uint32_t CompositeTestAppearance(unsigned race, unsigned sex, unsigned profession, int height = 0,
                                 unsigned face = 0);

// A temporary folder with a content archive set as the default archive, a
// property context and the context clock at 100 s, for the tools and
// benchmarks that build composites outside a test fixture.
struct CompositeTestWorld
{
    CompositeTestWorld(const char* name);
    ~CompositeTestWorld();
    bool Ok() const { return archive != nullptr; }

    std::string dir;
    HArchive archive = nullptr;
    struct PropContext* context = nullptr;
};

// What the composite code reported since the last Clear.
struct CompositeTestTrace
{
    std::vector<CompositeTrace> events;
    void Start();
    void Stop();
    void Clear() { events.clear(); }
    std::vector<CompositeTrace> Of(CompositeTraceKind kind) const;
};
CompositeTestTrace* CompositeTestGetTrace();
