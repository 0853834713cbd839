// The outside path library wrapper: see pathext.h.
#include "engine/map/path/pathext.h"

#include "base/rtl/rtlcore.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmath.h"
#include "engine/event/event.h"
#include "platform/pathlib/pathlib.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// The error handler the library reports to: each report is one log line.
class CPeErrorHandler final : public IPathLib::ErrorHandler
{
  public:
    int HandleError(const char* type, const char* description, const char* const*) override
    {
        // Reports that arrive while EventContextIsPlayback holds are dropped without a log line.
        if (!EventContextIsPlayback())
            LOG_AT_W(2, u"Path error (%S): %S", type ? type : "", description ? description : "");
        return 0;
    }
};

// The agent: x, y pairs in world units.
const int32_t PE_SHAPE[PE_SHAPE_VERTICES * 2] = {0, 10, 10, 3, 10, -3, 0, -10, -10, -3, -10, 3};
// Coordinates the rounding accepts.
const double PE_COORD_LIMIT = 0x1FFFFF;

// The lock guards libraryPath; both accessors hold it for the whole read or write.
struct PeSetting
{
    std::mutex lock;
    std::string libraryPath;
};

PeSetting& Setting()
{
    // Built on the first call, which the language makes thread-safe, so the setting can be used
    // before main as well.
    static PeSetting s_setting;
    return s_setting;
}

} // namespace

// Between calls a wrapper is in one of two states: all pointers null, or module, entry, handler,
// root and shape all set. PeLoadLibrary falls back to the empty state on each failure, so testing
// m_root is enough to know that the shape exists too. m_mesh is extra: only PeImport sets it, and
// only on a loaded wrapper.
struct CPathExt
{
    IPathLib::Root* m_root = nullptr;
    IPathLib::Mesh* m_mesh = nullptr;
    IPathLib::Shape* m_shape = nullptr;
    CPeErrorHandler* m_handler = nullptr;
    void* m_module = nullptr;
    PathLibEntryProc m_entry = nullptr;
};

namespace {

// The order matters: the root's code lives in the module and was given the handler, so the root
// goes first, then the handler, and the module is unmapped last. The final reset leaves a wrapper
// that can be unloaded again without effect.
void PeUnloadLibrary(CPathExt* wrapper)
{
    if (wrapper->m_root)
        wrapper->m_root->ReleaseAll();
    delete wrapper->m_handler;
    if (wrapper->m_module)
        dlclose(wrapper->m_module);
    *wrapper = CPathExt();
}

void PeLoadLibrary(CPathExt* wrapper)
{
    *wrapper = CPathExt();
    const std::string path = PeGetLibraryPath();
    if (path.empty())
        return;
    // The setting holds an absolute path: dlopen searches no folder for it.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        // dlerror hands over the message of the last failure and clears it, so it is read once and
        // kept; it can be null.
        const char* reason = dlerror();
        LOG_AT(2, "Path library '%s' not loaded: %s", path.c_str(), reason ? reason : "unknown");
        return;
    }
    void* entry = dlsym(module, PATHLIB_ENTRY_NAME);
    if (!entry) {
        LOG_AT(2, "Path library '%s' has no entry function", path.c_str());
        dlclose(module);
        return;
    }
    wrapper->m_module = module;
    wrapper->m_entry = reinterpret_cast<PathLibEntryProc>(entry);
    // Made before the entry call, which receives its address. It has to live as long as the root.
    wrapper->m_handler = new CPeErrorHandler;
    wrapper->m_root = wrapper->m_entry(wrapper->m_handler);
    if (wrapper->m_root)
        wrapper->m_shape = wrapper->m_root->NewShape(PE_SHAPE_VERTICES, PE_SHAPE);
    // A null shape covers both failures, since without a root NewShape was not called. Unloading
    // here also closes the module and frees the handler.
    if (!wrapper->m_shape) {
        LOG_AT(2, "Path library '%s' gave no root or agent shape", path.c_str());
        PeUnloadLibrary(wrapper);
    }
}

// The library position of a world point (rounded to whole units); false
// when it is off the mesh or too far out to round.
bool PeLocate(const CPathExt* wrapper, double x, double y, IPathLib::Position* out)
{
    // Written as a negated comparison so that NaN, for which each comparison is false, is refused
    // too. The caller must have checked that m_mesh is set.
    if (!(std::fabs(x) <= PE_COORD_LIMIT && std::fabs(y) <= PE_COORD_LIMIT))
        return false;
    const int32_t point[3] = {MathRoundToInt(float(x)), MathRoundToInt(float(y)), PE_QUERY_Z};
    wrapper->m_mesh->PositionFor3DPoint(out, point);
    return out->cell != -1;
}

// Rounds to the nearest whole unit. On false, for NaN or a value beyond the limit, the output
// keeps its old value.
bool PeRound(double v, int64_t* out)
{
    if (!(std::fabs(v) <= PE_COORD_LIMIT))
        return false;
    *out = int64_t(std::nearbyint(v));
    return true;
}

// Whether (x, y) lies strictly on the blocked side of the line (x0, y0) to
// (x0 + J, y0 + I): the side right of its direction.
bool PeBlocked(const int32_t line[4], int64_t i, int64_t j, int64_t x, int64_t y)
{
    // The sign of a - b is the cross product of the line's direction and the offset to the point.
    // For the line (0, 0) to (10, 0), i is 0 and j is 10: the point (5, -1) gives a = -10 and b =
    // 0, so it is blocked, while (5, 0) gives 0 for both and counts as free.
    const int64_t a = (y - line[1]) * j, b = (x - line[0]) * i;
    return a != b && b >= a;
}

// One unit towards the free side: across x for a steep line, else across y.
void PeNudge(int64_t i, int64_t j, int64_t* x, int64_t* y)
{
    // Rounding moves a point of the line by at most half a unit per axis, which is at most one
    // unit measured along the axis chosen here, so a single step brings it back. For the line (0,
    // 0) to (10, 0), (5, -1) becomes (5, 0).
    if (std::llabs(j) < std::llabs(i))
        *x += i >= 1 ? -1 : 1;
    else
        *y += j < 0 ? -1 : 1;
}

void PeWrite(int64_t x, int64_t y, unsigned maxCount, unsigned* pathCount, PathPoint* pathArray)
{
    // Points beyond the caller's capacity are dropped silently, so a maxCount of 0 leaves the
    // array untouched.
    if (*pathCount < maxCount)
        pathArray[(*pathCount)++] = PathPoint{float(x), float(y), 0, nullptr};
}

} // namespace

bool PeSetLibraryPath(const char* path)
{
    // Null and the empty string skip the checks and clear the setting.
    if (path && *path && (path[0] != '/' || std::strlen(path) > PE_LIBRARY_PATH_MAX)) {
        LogMsg(2, "Path library setting refused: not an absolute path of at most %u bytes",
               PE_LIBRARY_PATH_MAX);
        return false;
    }
    PeSetting& setting = Setting();
    std::lock_guard<std::mutex> guard(setting.lock);
    setting.libraryPath = path ? path : "";
    return true;
}

std::string PeGetLibraryPath()
{
    PeSetting& setting = Setting();
    std::lock_guard<std::mutex> guard(setting.lock);
    // The returned copy is made while the lock is still held, so a concurrent PeSetLibraryPath
    // cannot change it halfway.
    return setting.libraryPath;
}

// The result is not null even when the library fails to load; the caller owns it and frees it with
// PeDestroy.
CPathExt* PeCreate()
{
    CPathExt* wrapper = new CPathExt;
    PeLoadLibrary(wrapper);
    return wrapper;
}

CPathExt* PeImport(const void* data, unsigned bytes)
{
    CPathExt* wrapper = PeCreate();
    // Without data or the library there is nothing to load: the map's own
    // path maps answer.
    if (!data || !bytes || !wrapper->m_root)
        return wrapper;
    wrapper->m_mesh = wrapper->m_root->LoadMesh(PATHLIB_MESH_FORMAT, data, bytes, nullptr);
    if (wrapper->m_mesh) {
        // Both steps use the same shape that FirstCollision and FindShortestPath are later called
        // with.
        wrapper->m_mesh->GenerateCollisionPreprocessFor(wrapper->m_shape, nullptr);
        wrapper->m_mesh->GeneratePathfindPreprocessFor(wrapper->m_shape, nullptr);
        return wrapper;
    }
    // A loaded library that rejects the mesh is an error, unlike a missing library: null makes
    // MapPathExtLoad report failure.
    PeDestroy(wrapper);
    return nullptr;
}

void PeDestroy(CPathExt* wrapper)
{
    if (!wrapper)
        return;
    PeUnloadLibrary(wrapper);
    delete wrapper;
}

bool PeIsLoaded(const CPathExt* wrapper)
{
    // A mesh implies a root and a shape, so the queries test nothing else before using them.
    return wrapper && wrapper->m_mesh;
}

void PeFindPath(CPathExt* wrapper, const float start[2], const float goal[2], bool smooth, float,
                unsigned maxCount, unsigned* pathCount, PathPoint* pathArray)
{
    ASSERT_MSG(pathCount, "pathCount");
    ASSERT_MSG(pathArray, "pathArray");
    *pathCount = 0;
    if (!PeIsLoaded(wrapper))
        return;
    IPathLib::Position from, to;
    if (!PeLocate(wrapper, start[0], start[1], &from) || !PeLocate(wrapper, goal[0], goal[1], &to))
        return;
    IPathLib::Mesh* mesh = wrapper->m_mesh;
    IPathLib::Path* path = mesh->FindShortestPath(wrapper->m_shape, nullptr, from, to);
    if (!path)
        return;
    if (smooth) {
        IPathLib::Path* curved =
            mesh->GenerateCurvedPath(wrapper->m_shape, path, nullptr, 0, 0, PE_CURVE_SECTION,
                                     PE_CURVE_TURN_RATIO1, PE_CURVE_TURN_RATIO2);
        // Without a curved result the plain path is kept. With one, the plain path has to be
        // destroyed here, as nothing else refers to it afterwards.
        if (curved) {
            path->Destroy();
            path = curved;
        }
    }
    // A longer path is cut at its far end, so the last point returned need not be the goal.
    const unsigned count = std::min(path->Size(), maxCount);
    const IPathLib::Position* positions = path->PositionArray();
    for (unsigned i = 0; i < count; ++i)
        pathArray[i] = PathPoint{float(positions[i].x), float(positions[i].y), 0, nullptr};
    *pathCount = count;
    // Destroyed only after the copy, because the positions were obtained from the path.
    path->Destroy();
}

void PeQueryDir(CPathExt* wrapper, const float start[2], const float move[2], bool singleLeg,
                unsigned maxCount, unsigned* pathCount, PathPoint* pathArray)
{
    ASSERT_MSG(pathCount, "pathCount");
    ASSERT_MSG(pathArray, "pathArray");
    *pathCount = 0;
    if (!PeIsLoaded(wrapper))
        return;
    IPathLib::Position position;
    if (!PeLocate(wrapper, start[0], start[1], &position))
        return;
    double vx = move[0], vy = move[1];
    // Leg 0 is the move itself, leg 1 the slide along the line that stopped it. A leg without a
    // collision ends the walk, and a second collision ends it at the hit.
    for (unsigned leg = 0; leg < 2; ++leg) {
        int64_t tx, ty;
        if (!PeRound(position.x + vx, &tx) || !PeRound(position.y + vy, &ty))
            return;
        int32_t cell = -1;
        IPathLib::CollisionInfo* info = wrapper->m_mesh->FirstCollision(
            wrapper->m_shape, nullptr, position, int32_t(tx), int32_t(ty), &cell);
        if (!info) {
            PeWrite(tx, ty, maxCount, pathCount, pathArray);
            return;
        }
        int32_t line[4];
        info->GetCollidingLine(line);
        info->Destroy();
        // The line's direction is (j, i), so i is its y part and j its x part.
        const int64_t i = int64_t(line[3]) - line[1], j = int64_t(line[2]) - line[0];

        // Where the move meets the line; the current position when they
        // are parallel.
        int64_t hx = position.x, hy = position.y;
        const double dx = double(tx - position.x), dy = double(ty - position.y);
        // Zero when the move is parallel to the line or has no length. Example: from (0, 0) by
        // (10, 10) against the line (10, 5) to (0, 5), i = 0 and j = -10 give a denominator of 100
        // and t = 50 / 100, so the hit is (5, 5).
        const double denominator = dx * double(i) - dy * double(j);
        if (denominator != 0) {
            const double t = ((double(line[0]) - position.x) * double(i) -
                              (double(line[1]) - position.y) * double(j)) /
                             denominator;
            // The first rounding may have stored hx before the second one fails, so both are put
            // back to the current position.
            if (!PeRound(position.x + t * dx, &hx) || !PeRound(position.y + t * dy, &hy)) {
                hx = position.x;
                hy = position.y;
            } else if (PeBlocked(line, i, j, hx, hy)) {
                PeNudge(i, j, &hx, &hy);
            }
        }
        PeWrite(hx, hy, maxCount, pathCount, pathArray);
        if (singleLeg || leg == 1)
            return;

        // Slide: the rest of the move along the line, kept off its blocked
        // side.
        if (!PeLocate(wrapper, double(hx), double(hy), &position))
            return;
        // A line without length has no direction to slide along, and would divide by zero below.
        const double length2 = double(j) * double(j) + double(i) * double(i);
        if (length2 == 0)
            return;
        // Projects the leg's vector (vx, vy) onto the line. In the example above s = -100 / 100 =
        // -1, so the slide is (10, 0), whichever way the line itself runs.
        const double s = (double(j) * vx + double(i) * vy) / length2;
        int64_t px, py;
        if (!PeRound(double(j) * s, &px) || !PeRound(double(i) * s, &py))
            return;
        // The nudge changes the offset, not the position, so the next leg's target lands one unit
        // further to the free side.
        if (PeBlocked(line, i, j, position.x + px, position.y + py))
            PeNudge(i, j, &px, &py);
        vx = double(px);
        vy = double(py);
    }
}

bool PeQueryAltitude(CPathExt* wrapper, const float point[2], float* altitude)
{
    ASSERT_MSG(altitude, "altitude");
    *altitude = 0;
    IPathLib::Position position;
    // The loaded test comes first because PeLocate uses the wrapper and its mesh unchecked.
    if (!PeIsLoaded(wrapper) || !PeLocate(wrapper, point[0], point[1], &position))
        return false;
    *altitude = -float(wrapper->m_mesh->HeightAtPosition(position));
    return true;
}
