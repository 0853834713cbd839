// The recording graphics layer: real typed handles over small objects that
// remember what they were made from, and a list of the device commands.
#include "engine/gr/record/grrecord.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include "base/os/win32/osansi.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtlstr.h"
#include "engine/gr/grgeom.h"

using namespace GrRecord;

namespace {

// Indexes s_live; KINDS must stay last, as it sizes that array.
enum Kind { KIND_TEXTURE, KIND_MATERIAL, KIND_GEOSET, KIND_MODEL, KIND_FONT, KIND_DEVICE, KINDS };

unsigned s_live[KINDS];
// One counter for all kinds, raised before use: the first object gets 1, and 0 can mean no object.
unsigned s_serial;
std::vector<Command> s_commands;
// Gates the device command list only; input method commands, the cursor and errors are kept either
// way.
bool s_recording = true;
std::vector<ImeCommand> s_imeCommands;
CursorState s_cursor;
std::vector<std::string> s_errors;
std::set<std::u16string> s_missingFiles;
// Successful loads by file name; ClearCommands leaves the counts alone.
std::map<std::u16string, unsigned> s_fileTextures;

// Base of the objects behind the handles. The live count moves in the constructor and destructor,
// so LiveObjects returns to its old value once all handles to new objects are closed.
class CRecObject : public CRefObj {
public:
    explicit CRecObject(Kind kind) : m_kind(kind), m_serial(++s_serial) { ++s_live[kind]; }
    ~CRecObject() override { --s_live[m_kind]; }
    Kind m_kind;
    unsigned m_serial;
};

class CRecTexture;
class CRecMaterial;
class CRecModel;
// Lookup by serial without ownership: each destructor removes its entry, so a serial in a recorded
// command may no longer be found.
std::map<unsigned, CRecModel*> s_models;
std::map<unsigned, CRecMaterial*> s_materials;
std::map<unsigned, CRecTexture*> s_textures;
// Kept apart from the textures so that an adjustment can still be read after its texture is
// closed; ClearCommands does not empty it.
std::vector<GrRecord::TextureAdjust> s_textureAdjusts;

// MakeTexture enters the object in s_textures; the destructor takes it out.
class CRecTexture : public CRecObject {
public:
    CRecTexture() : CRecObject(KIND_TEXTURE) { m_info.serial = m_serial; }
    ~CRecTexture() override { s_textures.erase(m_serial); }
    TextureInfo m_info{};
};

// Owns a duplicate of each layer's texture handle, so a texture lives at least as long as a
// material that uses it.
class CRecMaterial : public CRecObject {
public:
    CRecMaterial() : CRecObject(KIND_MATERIAL) { m_info.serial = m_serial; }
    ~CRecMaterial() override
    {
        s_materials.erase(m_serial);
        for (HGrTexture texture : m_textures)
            HandleClose(texture);
    }
    MaterialInfo m_info{};
    std::vector<HGrTexture> m_textures;
};

// Serves both geosets and dynasets, which share one handle key; a non-zero m_dynamicFormat marks a
// dynaset.
class CRecGeoset : public CRecObject {
public:
    CRecGeoset() : CRecObject(KIND_GEOSET) {}
    std::vector<Vertex> m_vertices;
    std::vector<uint16_t> m_indices;
    // Dynasets: the format and the block the caller fills through a lock.
    uint32_t m_dynamicFormat = 0;
    // Holds one byte more than the vertices need; GrDynasetUnlockVertices takes it off when it
    // works out the count.
    std::vector<uint8_t> m_locked;
};

class CRecModel : public CRecObject {
public:
    CRecModel() : CRecObject(KIND_MODEL)
    {
        m_info.serial = m_serial;
        // Registers itself here, while textures and materials are entered by the functions that
        // make them.
        s_models[m_serial] = this;
    }
    ~CRecModel() override
    {
        // Each GrModelsCacheAddRef must be matched by a release before the last handle is closed.
        if (m_info.cacheCount)
            s_errors.push_back("Model closed while cached");
        s_models.erase(m_serial);
        for (HGrMaterial material : m_materials)
            HandleClose(material);
    }
    ModelInfo m_info{};
    // One owned handle per submodel, in submodel order.
    std::vector<HGrMaterial> m_materials;
};

class CRecFont : public CRecObject {
public:
    CRecFont() : CRecObject(KIND_FONT) {}
    GrDims m_cell{};
};

class CRecDevice : public CRecObject {
public:
    CRecDevice() : CRecObject(KIND_DEVICE) {}
};

const uint32_t KEY_TEXTURE = HANDLE_KEY_GR_TEXTURE;

// Three rows of four: the left 3 x 3 part scales and rotates, the last column is the translation.
Matrix Identity()
{
    Matrix m{};
    m.m[0][0] = m.m[1][1] = m.m[2][2] = 1;
    return m;
}

// The current matrices, shared by all devices. A slot without an entry here would not start as the
// identity, so a new transform needs one more.
Matrix s_transforms[GR_TRANSFORMS] = {Identity(), Identity(), Identity(), Identity(), Identity()};
// An own duplicate, or null; EventSetGrDevice closes it when it is replaced.
HGrDevice s_eventDevice;
uint32_t s_metrics[GR_MODES][GR_METRICS];
// GR_MODES, one past the last mode, means that no mode has been set.
unsigned s_mode = GR_MODES;

// M = M x (diagonal scale with translation).
void PostMultiply(Matrix* m, const GrVec3& scale, const GrVec3& offset)
{
    // The result is built in a copy because the translation needs the columns as they were before
    // scaling.
    Matrix r = *m;
    for (int row = 0; row < 3; ++row) {
        // The offset goes through the old matrix before the old translation is added. With scale 3
        // and translation 1 in m, a scale of 2 and an offset of 5 give scale 6 and translation 3 *
        // 5 + 1 = 16.
        r.m[row][3] = m->m[row][0] * offset.x + m->m[row][1] * offset.y + m->m[row][2] * offset.z +
                      m->m[row][3];
        r.m[row][0] = m->m[row][0] * scale.x;
        r.m[row][1] = m->m[row][1] * scale.y;
        r.m[row][2] = m->m[row][2] * scale.z;
    }
    *m = r;
}

// The key is what tells the types apart: T must be the class stored under it, since the cast
// checks nothing. A null handle gives null.
template <class T, class H>
T* Resolve(H handle, uint32_t key)
{
    if (!handle)
        return nullptr;
    return static_cast<T*>(HandleLookup(handle, key));
}

template <class H>
H MakeHandle(CRecObject* object, const char* typeName, uint32_t key)
{
    return HandleCreate<H>(object, typeName, key);
}

// The one place where textures are made, so each gets its entry in s_textures. No pixels are kept,
// just the format, size and colour.
HGrTexture MakeTexture(unsigned format, GrDims dims, uint32_t color)
{
    auto* texture = new CRecTexture;
    texture->m_info.format = format;
    texture->m_info.dims = dims;
    texture->m_info.color = color;
    s_textures[texture->m_serial] = texture;
    return MakeHandle<HGrTexture>(texture, "HGrTexture", KEY_TEXTURE);
}

} // namespace

// ---------------------------------------------------------------------------
// The recorder's own queries

namespace GrRecord {

const std::vector<ImeCommand>& ImeCommands()
{
    return s_imeCommands;
}

// Leaves the commands already recorded in place.
void SetRecording(bool on)
{
    s_recording = on;
}

// Empties the three logs; live counts, the cursor state, texture adjustments, missing files and
// load counts carry on.
void ClearCommands()
{
    s_imeCommands.clear();
    s_commands.clear();
    s_errors.clear();
}

const CursorState& Cursor()
{
    return s_cursor;
}

const std::vector<Command>& Commands()
{
    return s_commands;
}

const std::vector<std::string>& Errors()
{
    return s_errors;
}

const std::vector<TextureAdjust>& TextureAdjusts()
{
    return s_textureAdjusts;
}

unsigned LiveTextures()
{
    return s_live[KIND_TEXTURE];
}

unsigned LiveMaterials()
{
    return s_live[KIND_MATERIAL];
}

unsigned LiveGeosets()
{
    return s_live[KIND_GEOSET];
}

unsigned LiveModels()
{
    return s_live[KIND_MODEL];
}

unsigned LiveFonts()
{
    return s_live[KIND_FONT];
}

// Includes fonts and devices, which the sum takes from the same array.
unsigned LiveObjects()
{
    unsigned total = 0;
    for (unsigned kind = 0; kind < KINDS; ++kind)
        total += s_live[kind];
    return total;
}

// Affects later loads only; the name has to match exactly, including case.
void SetMissingFile(const char16_t* fileName, bool missing)
{
    if (missing)
        s_missingFiles.insert(fileName);
    else
        s_missingFiles.erase(fileName);
}

// Loads that returned null and copies made by GrTextureDuplicate are not counted.
unsigned FileTextureCount(const char16_t* fileName)
{
    auto it = s_fileTextures.find(fileName);
    return it == s_fileTextures.end() ? 0 : it->second;
}

// The pointer goes into the model object and is valid only while a handle keeps that object alive.
const ModelInfo* GetModel(HGrModel model)
{
    CRecModel* object = Resolve<CRecModel>(model, HANDLE_KEY_GR_MODEL);
    return object ? &object->m_info : nullptr;
}

// Finds a model named in a CMD_RENDER command; null once it has been closed.
const ModelInfo* GetModelBySerial(unsigned serial)
{
    auto it = s_models.find(serial);
    return it == s_models.end() ? nullptr : &it->second->m_info;
}

const MaterialInfo* GetMaterial(HGrMaterial material)
{
    CRecMaterial* object = Resolve<CRecMaterial>(material, HANDLE_KEY_GR_MATERIAL);
    return object ? &object->m_info : nullptr;
}

const MaterialInfo* GetMaterialBySerial(unsigned serial)
{
    auto it = s_materials.find(serial);
    return it == s_materials.end() ? nullptr : &it->second->m_info;
}

const TextureInfo* GetTexture(HGrTexture texture)
{
    CRecTexture* object = Resolve<CRecTexture>(texture, KEY_TEXTURE);
    return object ? &object->m_info : nullptr;
}

const TextureInfo* GetTextureBySerial(unsigned serial)
{
    auto it = s_textures.find(serial);
    return it == s_textures.end() ? nullptr : &it->second->m_info;
}

// Adds just the translation of the captured view, leaving out its scale and the world matrix: x
// from 10 to 30 with a view offset of 5 gives 15 to 35. A model without vertices gives an
// inverted, infinite rectangle.
GrRect ModelScreenBounds(const ModelInfo& model)
{
    GrRect r{INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (const Vertex& v : model.vertices) {
        const float x = v.x + model.view.m[0][3];
        const float y = v.y + model.view.m[1][3];
        r.x0 = std::min(r.x0, x);
        r.y0 = std::min(r.y0, y);
        r.x1 = std::max(r.x1, x);
        r.y1 = std::max(r.y1, y);
    }
    return r;
}

// Looks the models up when the text is made, so bounds and alpha are those of now, not of the
// draw.
std::string FormatCommands()
{
    std::string text;
    char line[256];
    for (const Command& cmd : s_commands) {
        switch (cmd.kind) {
        case CMD_VIEWPORT:
            std::snprintf(line, sizeof(line), "viewport (%.4f, %.4f, %.4f, %.4f)\n",
                          double(cmd.viewport.x0), double(cmd.viewport.y0),
                          double(cmd.viewport.x1), double(cmd.viewport.y1));
            text += line;
            break;
        case CMD_RENDER:
            text += "draw";
            for (unsigned serial : cmd.models) {
                const ModelInfo* model = GetModelBySerial(serial);
                // The command holds serials and does not keep its models alive.
                if (!model) {
                    std::snprintf(line, sizeof(line), " #%u(gone)", serial);
                } else {
                    const GrRect b = ModelScreenBounds(*model);
                    std::snprintf(line, sizeof(line), " #%u[%.1f,%.1f,%.1f,%.1f a%u]", serial,
                                  double(b.x0), double(b.y0), double(b.x1), double(b.y1),
                                  model->alpha);
                }
                text += line;
            }
            text += "\n";
            break;
        case CMD_CLEAR:
            text += "clear\n";
            break;
        case CMD_PRESENT:
            text += "present\n";
            break;
        }
    }
    return text;
}

} // namespace GrRecord

// ---------------------------------------------------------------------------
// Devices

unsigned GrDeviceGetMode(HGrDevice)
{
    // One mode and one metric table serve every device; the handle is ignored.
    return s_mode;
}

uint32_t GrDeviceGetModeMetric(HGrDevice, unsigned mode, unsigned metric)
{
    // A metric needs a real mode, so passing on the GR_MODES of an unset device aborts.
    if (mode >= GR_MODES || metric >= GR_METRICS)
        std::abort();
    return s_metrics[mode][metric];
}

void GrDeviceSetModeMetric(HGrDevice, unsigned mode, unsigned metric, uint32_t value)
{
    if (mode >= GR_MODES || metric >= GR_METRICS)
        std::abort();
    s_metrics[mode][metric] = value;
}

// Takes any value without a check; GR_MODES puts the device back to having no mode.
void GrDeviceSetMode(HGrDevice, unsigned mode)
{
    s_mode = mode;
}

bool GrDeviceValidate(HGrDevice)
{
    return true;
}

// Notes that a clear took place, without its flags or colours.
void GrDeviceClear(HGrDevice, uint32_t, const uint32_t*)
{
    if (s_recording)
        s_commands.push_back(Command{CMD_CLEAR, {}, {}});
}

// Leaves the destination buffer untouched.
void GrDeviceReadBack(HGrDevice, unsigned, GrDims, void*)
{
}

// Recorded even while SetRecording is off, and always answered as handled.
bool GrDeviceImeCommand(HGrDevice, unsigned subCommand, uint32_t arg0, uint32_t arg1)
{
    s_imeCommands.push_back(ImeCommand{subCommand, arg0, arg1});
    return true;
}

void GrDevicePresent(HGrDevice)
{
    if (s_recording)
        s_commands.push_back(Command{CMD_PRESENT, {}, {}});
}

// The checks on each model run even while recording is off; only the command itself depends on it.
void GrDeviceRenderModels(HGrDevice, unsigned count, const HGrModel* models, unsigned)
{
    Command cmd{CMD_RENDER, {}, {}};
    for (unsigned i = 0; i < count; ++i) {
        CRecModel* model = Resolve<CRecModel>(models[i], HANDLE_KEY_GR_MODEL);
        // Also catches a handle that does not resolve; the model is left out and the rest are
        // still recorded.
        if (!model) {
            s_errors.push_back("null model drawn");
            continue;
        }
        // GrModelsCacheAddRef must come before the draw. The model is recorded all the same.
        if (model->m_info.cacheCount <= 0)
            s_errors.push_back("model drawn without a cache reference");
        if (s_recording)
            cmd.models.push_back(model->m_serial);
    }
    // Stored even when no model was accepted, so the number of draw calls stays right.
    if (s_recording)
        s_commands.push_back(cmd);
}

void GrDeviceSetViewport(HGrDevice, const GrRect& v)
{
    // Edges are fractions of the target from 0 to 1, and an empty rectangle is allowed. Negating
    // the whole test makes a NaN edge fail too. An invalid viewport is still recorded.
    if (!(v.x0 >= 0 && v.y0 >= 0 && v.x1 >= v.x0 && v.y1 >= v.y0 && v.x1 <= 1 && v.y1 <= 1))
        s_errors.push_back("invalid viewport");
    if (s_recording)
        s_commands.push_back(Command{CMD_VIEWPORT, v, {}});
}

void GrDeviceSetCursor(HGrDevice, HGrTexture texture, GrPos hotSpot)
{
    // Counts calls that hide the cursor as well; a null texture is what hides it. The texture
    // itself is not kept.
    ++s_cursor.sets;
    s_cursor.shown = texture != nullptr;
    s_cursor.hotSpot = hotSpot;
}

// Reports an adapter with an empty name, no caps and no memory; each output may be left out.
bool GrDeviceGetAdapterInfo(unsigned, unsigned, unsigned nameChars, char16_t* name,
                            uint32_t* capsOut, uint64_t* videoMemoryOut)
{
    if (nameChars && name)
        name[0] = 0;
    if (capsOut)
        *capsOut = 0;
    if (videoMemoryOut)
        *videoMemoryOut = 0;
    return true;
}

void EventSetGrDevice(HGrDevice device)
{
    if (s_eventDevice)
        HandleClose(s_eventDevice);
    // Holds its own handle, so the caller can close the one passed in; null just drops the old
    // one.
    s_eventDevice = device ? HandleDuplicate(device) : nullptr;
}

// ---------------------------------------------------------------------------
// Transforms

void GrTransformIdentity(unsigned transform)
{
    s_transforms[transform] = Identity();
}

void GrTransformMultiply(unsigned transform, const float row0[4], const float row1[4],
                         const float row2[4])
{
    // The matrix given is applied before the current one (rows of x, y, z and
    // translation).
    const Matrix& cur = s_transforms[transform];
    const float* rows[3] = {row0, row1, row2};
    // Built apart from the slot, because cur refers to the matrix that is about to be replaced.
    Matrix out{};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            // Stands in for the unwritten fourth row 0, 0, 0, 1: only the last column picks up the
            // current translation. A current scale of 2 with translation 10 and a given
            // translation of 3 make 2 * 3 + 10 = 16.
            float v = c == 3 ? cur.m[r][3] : 0.0f;
            for (int k = 0; k < 3; ++k)
                v += cur.m[r][k] * rows[k][c];
            out.m[r][c] = v;
        }
    }
    s_transforms[transform] = out;
}

void GrTransformTranslate(unsigned transform, const GrVec3& offset)
{
    // The offset is in the units of the current matrix, so a scale set earlier enlarges it.
    PostMultiply(&s_transforms[transform], GrVec3{1, 1, 1}, offset);
}

void GrTransformScaleTranslate(unsigned transform, const GrVec3& scale, const GrVec3& offset)
{
    // The view must not be scaled and factors must be positive; a breach is logged and the scale
    // still applied.
    if (transform == GR_TRANSFORM_VIEW || scale.x <= 0 || scale.y <= 0 || scale.z <= 0)
        s_errors.push_back("bad scale");
    PostMultiply(&s_transforms[transform], scale, offset);
}

void GrTransformSetOrtho(unsigned transform, const GrRect& rect, float depth)
{
    const float w = rect.x1 - rect.x0;
    const float h = rect.y1 - rect.y0;
    // A negative width or height is accepted and mirrors that axis.
    if (w == 0 || h == 0 || depth <= 0)
        s_errors.push_back("bad ortho");
    // Maps the rectangle to -1 to 1 and z from 0 to depth to 0 to 1. For x from 0 to 640 the scale
    // is 2 / 640 and the offset -1, so 0 lands on -1 and 640 on 1.
    PostMultiply(&s_transforms[transform], GrVec3{2 / w, 2 / h, 1 / depth},
                 GrVec3{-(rect.x1 + rect.x0) / w, -(rect.y1 + rect.y0) / h, 0});
}

// Passes the point through with z 0, whatever the current transforms are.
void GrTransformUnproject(GrVec3* out, float x, float y, bool)
{
    *out = GrVec3{x, y, 0};
}

// The parameters are dropped: a perspective projection is recorded as the identity.
void GrTransformSetPerspective(unsigned transform, float, float, float, EGrPerspectiveType)
{
    s_transforms[transform] = Identity();
}

float GrTransformConvertFov(float fov, float aspect, EGrPerspectiveType from,
                            EGrPerspectiveType to)
{
    // Returns the angle unchanged, without the rounding of a trip through tan and atan.
    if (from == to)
        return fov;
    // The size of the view along each direction when its height is 1: the aspect across, 1
    // upright, and the diagonal by Pythagoras. At aspect 4/3 a vertical 90 degrees has tangent 1,
    // becomes 4/3 across, and gives 2 atan(4/3), about 106.3 degrees. Angles are in radians.
    auto extent = [aspect](EGrPerspectiveType type) {
        return type == GR_PERSPECTIVE_HORIZONTAL ? aspect
               : type == GR_PERSPECTIVE_VERTICAL ? 1.0f
                                                 : std::sqrt(aspect * aspect + 1);
    };
    return 2 * std::atan(std::tan(fov / 2) * extent(to) / extent(from));
}

// ---------------------------------------------------------------------------
// Images

GrImageBits GrImageAlloc(unsigned format, GrDims dims, unsigned, uint32_t** paletteOut)
{
    const unsigned bytesPerPixel = format == GR_FORMAT_RGB888 ? 3 : 4;
    // A list of two level pointers: level 0 is filled below and the second stays null.
    auto** bits = static_cast<void**>(std::calloc(2, sizeof(void*)));
    // Zeroed pixels without row padding, the layout GrImageSave reads. The cast keeps the product
    // from wrapping at 32 bits.
    bits[0] = std::calloc(size_t(dims.x) * dims.y, bytesPerPixel);
    if (paletteOut)
        *paletteOut = nullptr;
    return bits;
}

// The counterpart of GrImageAlloc: level 0 goes first, since its pointer sits in the list freed
// after it. Null is allowed.
void GrImageFree(GrImageBits bits)
{
    if (!bits)
        return;
    std::free(bits[0]);
    std::free(bits);
}

void GrImageBlt(GrImageBits, uint32_t*, unsigned, GrImageBits, const uint32_t*, unsigned, GrDims,
                unsigned, unsigned)
{
}

// A ".bmp" of 24-bit pixels is written as a real bitmap file (rows bottom-up,
// padded to four bytes) so that callers can find their files; nothing else
// is written.
bool GrImageSave(const char16_t* path, GrImageBits bits, const uint32_t*, unsigned format,
                 GrDims dims, unsigned)
{
    const unsigned len = StrLen(path);
    // Anything that is not written counts as saved. The length test must come before the
    // comparison, or path + len - 4 could point ahead of the string.
    if (format != GR_FORMAT_RGB888 || len < 4 || StrCmpI(path + len - 4, u".bmp") || !bits)
        return true;
    char posix[OS_POSIX_PATH_BYTES];
    if (!OsPathToPosix(posix, path, sizeof(posix)))
        return false;
    FILE* file = std::fopen(posix, "wb");
    if (!file)
        return false;
    // Rounds up to a multiple of four: 5 pixels take 15 bytes, and (15 + 3) & ~3 gives 16.
    const uint32_t rowBytes = (dims.x * 3 + 3) & ~3u;
    const uint32_t pixelBytes = rowBytes * dims.y;
    // Fields not set below stay 0, among them the compression, which means plain pixels.
    uint8_t header[54] = {'B', 'M'};
    // Writes the low byte first, as the format asks, on a host of either byte order.
    auto put32 = [&header](unsigned at, uint32_t v) {
        for (unsigned i = 0; i < 4; ++i)
            header[at + i] = uint8_t(v >> (8 * i));
    };
    // The file size: a 14-byte file header and a 40-byte info header, 54 together, then the rows.
    put32(2, 54 + pixelBytes);
    // Where the pixels begin, right behind both headers.
    put32(10, 54);
    put32(14, 40);
    put32(18, dims.x);
    // A positive height tells readers that the bottom row comes first, which the loop below must
    // match.
    put32(22, dims.y);
    // One plane and 24 bits per pixel; both are 16-bit fields whose high bytes are already 0.
    header[26] = 1;
    header[28] = 24;
    put32(34, pixelBytes);
    std::fwrite(header, 1, sizeof(header), file);
    const uint8_t* pixels = static_cast<const uint8_t*>(bits[0]);
    // Starts as zeros, and the copy fills just dims.x * 3 bytes, so the padding at the end stays
    // 0.
    std::vector<uint8_t> row(rowBytes, 0);
    // Testing before the decrement lets the unsigned y run from dims.y - 1 down to 0 and skips the
    // loop for a height of 0.
    for (uint32_t y = dims.y; y-- > 0;) {
        std::copy(pixels + size_t(y) * dims.x * 3, pixels + size_t(y + 1) * dims.x * 3,
                  row.begin());
        std::fwrite(row.data(), 1, rowBytes, file);
    }
    // Closing flushes the buffer, so a write that fails at that point is still reported.
    return std::fclose(file) == 0;
}

// ---------------------------------------------------------------------------
// Textures

HGrTexture GrTextureCreate(GrImageBits, unsigned format, GrDims dims, unsigned, uint32_t)
{
    return MakeTexture(format, dims, 0);
}

HGrTexture GrTextureCreateEmpty(unsigned format, GrDims dims, unsigned, uint32_t)
{
    return MakeTexture(format, dims, 0);
}

// Never opens the file: any name not marked missing gives a 64 x 64 texture that remembers the
// name. A missing one gives null and is not counted.
HGrTexture GrTextureCreateFromFile(const char16_t* fileName, uint32_t)
{
    if (s_missingFiles.count(fileName))
        return nullptr;
    ++s_fileTextures[fileName];
    HGrTexture texture = MakeTexture(GR_FORMAT_ARGB8888, GrDims{64, 64}, 0);
    Resolve<CRecTexture>(texture, KEY_TEXTURE)->m_info.fileName = fileName;
    return texture;
}

void GrTextureBlt(HGrTexture dest, GrPos, HGrTexture source, const GrTexRect&, unsigned, uint32_t)
{
    CRecTexture* d = Resolve<CRecTexture>(dest, KEY_TEXTURE);
    // Both handles must resolve and differ. The rectangles are not checked or kept; a good blit
    // only raises the count of the destination.
    if (!d || !Resolve<CRecTexture>(source, KEY_TEXTURE) || dest == source) {
        s_errors.push_back("bad blit");
        return;
    }
    ++d->m_info.blits;
}

// Counts as a blit on the destination, under the same checks.
void GrTextureCopy(HGrTexture dest, GrPos destPos, HGrTexture source, uint32_t bltFlags)
{
    GrTextureBlt(dest, destPos, source, GrTexRect{0, 0, 0xFFFFFFFF, 0xFFFFFFFF}, 0, bltFlags);
}

// The texture must be live, as its info is used without a check. The copy has its own serial and
// starts with no blits or adjustments.
HGrTexture GrTextureDuplicate(HGrTexture texture)
{
    const TextureInfo* info = GetTexture(texture);
    HGrTexture copy = MakeTexture(info->format, info->dims, info->color);
    Resolve<CRecTexture>(copy, KEY_TEXTURE)->m_info.fileName = info->fileName;
    return copy;
}

void GrTextureAdjust(HGrTexture texture, float brightness, float contrast, float hue,
                     float saturation, float value)
{
    CRecTexture* object = Resolve<CRecTexture>(texture, KEY_TEXTURE);
    if (!object)
        std::abort();
    object->m_info.adjusts.push_back({brightness, contrast, hue, saturation, value});
    // Logged a second time under the file name, for callers that no longer have the texture.
    s_textureAdjusts.push_back(GrRecord::TextureAdjust{
        object->m_info.fileName, {brightness, contrast, hue, saturation, value}});
}

// No pixels are made; the colour is kept in the info, where GrTextureDuplicate also picks it up.
HGrTexture GrBuildColorTextureEx(uint32_t color, uint32_t)
{
    return MakeTexture(15, GrDims{4, 4}, color);
}

HGrMaterial GrBuildColorMaterialEx(uint32_t color, uint32_t materialFlags, uint32_t textureFlags)
{
    HGrTexture texture = GrBuildColorTextureEx(color, textureFlags);
    // The top byte is alpha: 0xFFFF0000 is opaque and loads, while 0x80FF0000 has alpha 128 and
    // blends.
    const unsigned op = (color >> 24) == 255 ? GR_TEXOP_LOAD : GR_TEXOP_BLEND_ALPHA;
    HGrMaterial material =
        GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, materialFlags, 0);
    // The material holds its own duplicate, so this handle would leak if left open.
    HandleClose(texture);
    // Set afterwards, because GrMaterialCreate takes no colour.
    Resolve<CRecMaterial>(material, HANDLE_KEY_GR_MATERIAL)->m_info.color = color;
    return material;
}

// ---------------------------------------------------------------------------
// Materials, geosets and models

HGrMaterial GrMaterialCreate(unsigned layerCount, const HGrTexture* textures,
                             const unsigned* texOps, const uint32_t* texFlags, const int* texArray,
                             const int*, uint32_t flags, unsigned sortOrder)
{
    // Misuse aborts instead of returning null, so callers can use the handle unchecked.
    if (!layerCount || !textures || !texOps || sortOrder >= GR_SORTS)
        std::abort();
    auto* material = new CRecMaterial;
    material->m_info.layerCount = layerCount;
    material->m_info.flags = flags;
    material->m_info.sortOrder = sortOrder;
    for (unsigned i = 0; i < layerCount; ++i) {
        CRecTexture* texture = Resolve<CRecTexture>(textures[i], KEY_TEXTURE);
        if (!texture)
            std::abort();
        // The caller keeps its handle and may close it at once.
        material->m_textures.push_back(HandleDuplicate(textures[i]));
        material->m_info.texOps.push_back(texOps[i]);
        // The flag and set arrays are optional; a missing one reads as 0 for each layer.
        material->m_info.layerFlags.push_back(texFlags ? texFlags[i] : 0);
        material->m_info.textureSerials.push_back(texture->m_serial);
        material->m_info.texSets.push_back(texArray ? texArray[i] : 0);
    }
    s_materials[material->m_serial] = material;
    return MakeHandle<HGrMaterial>(material, "HGrMaterial", HANDLE_KEY_GR_MATERIAL);
}

HGrGeoset GrGeosetCreate(unsigned vertexCount, uint32_t vertexFormat, const void* vertices,
                         unsigned indexCount, const uint16_t* indices, uint32_t)
{
    // A position and one or two sets of UVs; the first set is kept.
    const uint32_t twoSets = GR_FVF_POSITION_TEX1 | (GR_FVF_TEXCOORD0 << 1);
    if (vertexFormat != GR_FVF_POSITION_TEX1 && vertexFormat != twoSets)
        std::abort();
    // Counted in floats: three for the position and two for each set of UVs, so 3 + 2 = 5 or 3 + 4
    // = 7.
    const size_t stride = vertexFormat == twoSets ? 7 : 5;
    auto* geoset = new CRecGeoset;
    const auto* f = static_cast<const float*>(vertices);
    // Copies the vertices, so the caller's array is free after the call. With two sets, the stride
    // steps over the second.
    for (unsigned i = 0; i < vertexCount; ++i, f += stride)
        geoset->m_vertices.push_back({f[0], f[1], f[2], f[3], f[4]});
    geoset->m_indices.assign(indices, indices + indexCount);
    return MakeHandle<HGrGeoset>(geoset, "HGrGeoset", HANDLE_KEY_GR_GEOMETRY);
}

// Dynasets: position, optionally a diffuse colour, optionally one texture
// set; a model takes the vertices and indices they hold when it is made.
HGrDynaset GrDynasetCreate(uint32_t vertexFormat, unsigned)
{
    // Refuses any other element, since RecDynasetStride would leave it out of the stride. The
    // position bit also makes the stored format non-zero, which RecDynaset relies on.
    if ((vertexFormat & ~(GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORD0)) ||
        !(vertexFormat & GR_FVF_POSITION))
        std::abort();
    auto* geoset = new CRecGeoset;
    geoset->m_dynamicFormat = vertexFormat;
    return MakeHandle<HGrDynaset>(geoset, "HGrDynaset", HANDLE_KEY_GR_GEOMETRY);
}

namespace {

// In bytes: position, colour and one texture set make 12 + 4 + 8 = 24.
unsigned RecDynasetStride(uint32_t format)
{
    return 12 + (format & GR_FVF_DIFFUSE ? 4 : 0) + (format & GR_FVF_TEXCOORD0 ? 8 : 0);
}

CRecGeoset* RecDynaset(HGrDynaset dynaset)
{
    auto* geoset = Resolve<CRecGeoset>(reinterpret_cast<HGrGeoset>(dynaset), HANDLE_KEY_GR_GEOMETRY);
    // Geosets resolve under the same key, so the format is what turns a plain one away.
    if (!geoset || !geoset->m_dynamicFormat)
        std::abort();
    return geoset;
}

} // namespace

void* GrDynasetLockVertices(HGrDynaset dynaset, unsigned count)
{
    CRecGeoset* geoset = RecDynaset(dynaset);
    // Each lock starts from zeros and drops what the last one held. The extra byte keeps the
    // returned pointer usable for a count of 0.
    geoset->m_locked.assign(size_t(count) * RecDynasetStride(geoset->m_dynamicFormat) + 1, 0);
    return geoset->m_locked.data();
}

// Turns the locked bytes into vertices; the two bounds are ignored. It needs an earlier
// GrDynasetLockVertices, which supplies the extra byte subtracted here.
void GrDynasetUnlockVertices(HGrDynaset dynaset, const GrVec3&, const GrVec3&)
{
    CRecGeoset* geoset = RecDynaset(dynaset);
    const uint32_t format = geoset->m_dynamicFormat;
    const unsigned stride = RecDynasetStride(format);
    // Three vertices of 24 bytes were locked as 73 bytes, and (73 - 1) / 24 gives 3 back.
    const size_t count = (geoset->m_locked.size() - 1) / stride;
    geoset->m_vertices.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* bytes = geoset->m_locked.data() + i * stride;
        Vertex& v = geoset->m_vertices[i];
        // Fills x, y and z in one copy, which relies on the three floats lying side by side in
        // Vertex.
        std::memcpy(&v.x, bytes, 12);
        v.u = v.v = 0;
        // The texture set is the last 8 bytes of the stride, with or without a colour before it.
        // The colour is not kept.
        if (format & GR_FVF_TEXCOORD0)
            std::memcpy(&v.u, bytes + stride - 8, 8);
    }
}

uint16_t* GrDynasetLockIndices(HGrDynaset dynaset, unsigned count)
{
    CRecGeoset* geoset = RecDynaset(dynaset);
    // One spare index keeps the pointer usable for a count of 0; GrDynasetUnlockIndices must
    // follow exactly once to remove it.
    geoset->m_indices.assign(count + 1, 0);
    return geoset->m_indices.data();
}

void GrDynasetUnlockIndices(HGrDynaset dynaset)
{
    CRecGeoset* geoset = RecDynaset(dynaset);
    geoset->m_indices.pop_back();
}

void GrDynasetSetIndices(HGrDynaset dynaset, unsigned count, const uint16_t* indices)
{
    CRecGeoset* geoset = RecDynaset(dynaset);
    // Replaces the list directly, with no spare index, so no unlock belongs to this call.
    geoset->m_indices.assign(indices, indices + count);
}

HGrModel GrModelCreate(unsigned count, const HGrGeoset* geosets, const HGrMaterial* materials,
                       const uint32_t*, const uint32_t*)
{
    if (!count || !geosets || !materials)
        std::abort();
    auto* model = new CRecModel;
    model->m_info.alpha = 255;
    model->m_info.enabled = 1;
    // A new model starts with identity matrices, whatever the current transforms are, until they
    // are set or captured.
    model->m_info.projection = model->m_info.view = model->m_info.world = Identity();
    // Submodels after the first append their vertices and (moved) indices.
    for (unsigned i = 0; i < count; ++i) {
        CRecGeoset* geoset = Resolve<CRecGeoset>(geosets[i], HANDLE_KEY_GR_GEOMETRY);
        CRecMaterial* material = Resolve<CRecMaterial>(materials[i], HANDLE_KEY_GR_MATERIAL);
        if (!geoset || !material)
            std::abort();
        // The vertices gathered so far: after a first geoset of 4, index 2 of the second becomes
        // 6. Indices have 16 bits, so the total must stay within their range.
        const auto base = uint16_t(model->m_info.vertices.size());
        model->m_info.vertices.insert(model->m_info.vertices.end(), geoset->m_vertices.begin(),
                                      geoset->m_vertices.end());
        for (uint16_t index : geoset->m_indices)
            model->m_info.indices.push_back(uint16_t(index + base));
        // The model's main material is that of its first submodel.
        if (!i)
            model->m_info.materialSerial = material->m_serial;
        model->m_info.submodelMaterials.push_back(material->m_serial);
        model->m_info.submodelIndexCounts.push_back(unsigned(geoset->m_indices.size()));
        // The model holds its own handle to each material, so callers may close theirs after this
        // call.
        model->m_materials.push_back(HandleDuplicate(materials[i]));
    }
    return MakeHandle<HGrModel>(model, "HGrModel", HANDLE_KEY_GR_MODEL);
}

HGrModel GrModelDuplicate(HGrModel source)
{
    CRecModel* from = Resolve<CRecModel>(source, HANDLE_KEY_GR_MODEL);
    if (!from)
        std::abort();
    auto* model = new CRecModel;
    // Saved because copying the info overwrites it; s_models already lists the new model under
    // this serial.
    const unsigned serial = model->m_info.serial;
    model->m_info = from->m_info;
    model->m_info.serial = serial;
    model->m_info.captured = false;
    // Cache references belong to the source. A copied count would make the destructor report an
    // error that never happened.
    model->m_info.cacheCount = 0;
    for (HGrMaterial material : from->m_materials)
        model->m_materials.push_back(HandleDuplicate(material));
    return MakeHandle<HGrModel>(model, "HGrModel", HANDLE_KEY_GR_MODEL);
}

HGrModel GrBuildQuadModel(const GrRect& r, float z, unsigned mapping, HGrMaterial material)
{
    const bool unit = mapping == GR_BUILD_MAP_UNIT;
    // The unit mapping runs v from 1 at y0 to 0 at y1, any other from -1 to 1; u runs from 0 to 1
    // in both.
    const Vertex vertices[4] = {{r.x0, r.y0, z, 0, unit ? 1.0f : -1.0f},
                                {r.x0, r.y1, z, 0, unit ? 0.0f : 1.0f},
                                {r.x1, r.y0, z, 1, unit ? 1.0f : -1.0f},
                                {r.x1, r.y1, z, 1, unit ? 0.0f : 1.0f}};
    // Two triangles that share the edge from vertex 1 to vertex 2.
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    HGrGeoset geoset = GrGeosetCreate(4, GR_FVF_POSITION_TEX1, vertices, 6, indices, 0);
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    // The model has copied the vertices and needs no geoset; the material handle stays with the
    // caller.
    HandleClose(geoset);
    return model;
}

// Shared by the setters: a handle that does not resolve to a model aborts instead of being
// ignored.
static CRecModel* ModelOf(HGrModel model)
{
    CRecModel* object = Resolve<CRecModel>(model, HANDLE_KEY_GR_MODEL);
    if (!object)
        std::abort();
    return object;
}

void GrModelSetTag(HGrModel model, uint32_t tag)
{
    ModelOf(model)->m_info.tag = tag;
}

void GrModelSetSort(HGrModel model, unsigned sortGroup)
{
    ModelOf(model)->m_info.sortGroup = sortGroup;
}

void GrModelSetAlpha(HGrModel model, unsigned alpha)
{
    ModelOf(model)->m_info.alpha = alpha;
}

void GrModelSetSubmodelFlag(HGrModel model, unsigned value)
{
    ModelOf(model)->m_info.enabled = value;
}

void GrModelSetMaterial(HGrModel model, unsigned, HGrMaterial material)
{
    CRecModel* object = ModelOf(model);
    CRecMaterial* m = Resolve<CRecMaterial>(material, HANDLE_KEY_GR_MATERIAL);
    if (!m)
        std::abort();
    // Releases the model's own handle only; the caller's keeps the new material alive until it is
    // duplicated.
    HandleClose(object->m_materials[0]);
    object->m_materials[0] = HandleDuplicate(material);
    object->m_info.materialSerial = m->m_serial;
}

void GrModelSetTransform(HGrModel model, unsigned)
{
    // A snapshot: later changes to the world transform do not reach the model.
    ModelOf(model)->m_info.world = s_transforms[GR_TRANSFORM_WORLD];
}

void GrModelSetColor(HGrModel model, const uint32_t& color)
{
    ModelOf(model)->m_info.color = color;
}

void GrModelSetTextureTransform(HGrModel model, unsigned index)
{
    ModelInfo& info = ModelOf(model)->m_info;
    // Gaps are filled with the identity: setting index 2 on an empty list makes three entries, of
    // which 0 and 1 are identities.
    if (info.texTransforms.size() <= index)
        info.texTransforms.resize(index + 1, Identity());
    info.texTransforms[index] = s_transforms[GR_TRANSFORM_TEXTURE];
}

// Takes the projection and view as they stand now; the world matrix comes from
// GrModelSetTransform. ModelScreenBounds reads the view stored here.
void GrModelCaptureTransforms(HGrModel model)
{
    ModelInfo& info = ModelOf(model)->m_info;
    info.captured = true;
    info.projection = s_transforms[GR_TRANSFORM_PROJECTION];
    info.view = s_transforms[GR_TRANSFORM_VIEW];
}

void GrModelsCaptureTransforms(unsigned count, const HGrModel* models)
{
    for (unsigned i = 0; i < count; ++i)
        GrModelCaptureTransforms(models[i]);
}

void GrModelsCacheAddRef(unsigned count, const HGrModel* models)
{
    // A model listed twice gets two references and needs two releases.
    for (unsigned i = 0; i < count; ++i)
        ++ModelOf(models[i])->m_info.cacheCount;
}

void GrModelsCacheRelease(unsigned count, const HGrModel* models)
{
    for (unsigned i = 0; i < count; ++i) {
        ModelInfo& info = ModelOf(models[i])->m_info;
        // A release without a reference is logged and the count stays where it is, so it does not
        // go below 0.
        if (info.cacheCount <= 0)
            s_errors.push_back("m_cachedCount");
        else
            --info.cacheCount;
    }
}

// ---------------------------------------------------------------------------
// Fonts

HGrFont GrFontCreate(bool, GrDims cellSize)
{
    // The cell size is all that measuring and building need, so no glyphs are made.
    auto* font = new CRecFont;
    font->m_cell = cellSize;
    return MakeHandle<HGrFont>(font, "HGrFont", HANDLE_KEY_GR_FONT);
}

HGrFont GrFontCreateBuiltIn()
{
    return GrFontCreate(false, GrDims{18, 21});
}

void GrFontAddRange(HGrFont, char16_t, char16_t, const char16_t*)
{
}

// A handle that does not resolve gives 0 by 0, without an error.
void GrFontGetCellSize(GrDims* sizeOut, HGrFont font)
{
    CRecFont* object = Resolve<CRecFont>(font, HANDLE_KEY_GR_FONT);
    *sizeOut = object ? object->m_cell : GrDims{0, 0};
}

void GrFontFrameUpdate()
{
}

void GrFontUnloadIdleRanges()
{
}

// Every character advances one cell width, in the font's pixels; limits and
// widths convert between the caller's units and pixels as the real layer's
// do, and bad arguments write nothing.
void GrFontMeasure(HGrFont font, const char16_t* text, unsigned count, float maxWidth,
                   float height, uint32_t, unsigned* charsOut, float* widthOut)
{
    CRecFont* object = Resolve<CRecFont>(font, HANDLE_KEY_GR_FONT);
    // Writing !(height > 0) turns away NaN as well as zero and negative heights; at least one
    // output is required.
    if (!object || !text || !(height > 0) || (!charsOut && !widthOut)) {
        s_errors.push_back("GrFontMeasure arguments");
        return;
    }
    const double cellX = object->m_cell.x, cellY = object->m_cell.y;
    // The limit in font pixels, rounded to the nearest. With a cell of 18 x 21, a width of 100 at
    // height 42 gives 100 * 21 / 42 = 50.
    const double limit = std::trunc(double(maxWidth) * cellY / double(height) + 0.5);
    const double maxPixels = limit >= 0 ? limit : 0; // NaN and negatives fit nothing
    unsigned n = 0;
    // Stops at count, at the terminator, or before the first character that would pass the limit:
    // 18 and 36 fit in 50 but 54 does not, so n is 2.
    while (n < count && text[n] && double(n + 1) * cellX <= maxPixels)
        ++n;
    if (charsOut)
        *charsOut = n;
    // Converts back to the caller's units: 2 * 18 * 42 / 21 = 72. A cell without height gives 0
    // instead of dividing by it.
    if (widthOut)
        *widthOut = cellY ? float(double(n) * cellX * double(height) / cellY) : 0.0f;
}

// One quad over the text's extent (measured as GrFontMeasure does) at the
// position, cut to the clip rectangle, in a material of the text's colour.
HGrModel GrFontBuildModel(HGrFont font, const char16_t* text, unsigned count, float height,
                          const GrVec3& position, const GrRect& clip, uint32_t color, uint32_t)
{
    CRecFont* object = Resolve<CRecFont>(font, HANDLE_KEY_GR_FONT);
    // A bad argument gives null here, unlike the creators that abort, so callers have to check.
    if (!object || !text || !(height > 0)) {
        s_errors.push_back("GrFontBuildModel arguments");
        return nullptr;
    }
    // The whole text counts, up to count or the terminator; only the clip rectangle shortens the
    // quad.
    unsigned n = 0;
    while (n < count && text[n])
        ++n;
    // Three characters of an 18 x 21 cell at height 42 are 3 * 18 * 42 / 21 = 108 wide.
    const float width = object->m_cell.y ? float(n) * float(object->m_cell.x) * height /
                                               float(object->m_cell.y)
                                         : 0.0f;
    const float x0 = std::max(position.x, clip.x0), y0 = std::max(position.y, clip.y0);
    // Taking the larger of x0 and the clipped edge gives an empty quad for text outside the
    // rectangle, never an inverted one.
    const float x1 = std::max(x0, std::min(position.x + width, clip.x1));
    const float y1 = std::max(y0, std::min(position.y + height, clip.y1));
    HGrMaterial material = GrBuildColorMaterialEx(color, 0, 0);
    // The UVs span 0 to 1 over whatever is left after clipping, with v 0 at y1 and 1 at y0.
    const Vertex vertices[4] = {{x0, y1, position.z, 0, 0},
                                {x1, y1, position.z, 1, 0},
                                {x0, y0, position.z, 0, 1},
                                {x1, y0, position.z, 1, 1}};
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    HGrGeoset geoset = GrGeosetCreate(4, GR_FVF_POSITION_TEX1, vertices, 6, indices, 0);
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    // The model has copied the geometry and holds its own material handle, so both of these are
    // closed and only the model is handed over.
    HandleClose(geoset);
    HandleClose(material);
    return model;
}
