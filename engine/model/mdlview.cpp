// The model views (a stack of at most nine eye points with their billboard
// rotations) and the model clock.
#include "engine/model/mdlint.h"

#include "base/rtl/rtlcore.h"

#include <climits>
#include <cmath>
#include <vector>

namespace {

// The stack must stay below this many entries.
const size_t MODEL_VIEW_ABUSE = 10;

std::vector<MdlModelView>& ModelViews()
{
    // The static is built on the first call with one entry, at the origin with identity rotations,
    // so a top view exists before the first ModelViewSet.
    static std::vector<MdlModelView> s_modelView(
        1, MdlModelView{{0, 0, 0},
                        {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}},
                        {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}});
    return s_modelView;
}

int32_t s_modelClock;

} // namespace

const MdlModelView* ModelViewGetTop()
{
    // The pointer aims into the vector, so a later push, which may reallocate, or a pop can leave
    // it dangling; fetch it again after either.
    return &ModelViews().back();
}

void ModelViewSet(float eyeX, float eyeY, float eyeZ, float dirX, float dirY, float dirZ)
{
    std::vector<MdlModelView>& views = ModelViews();
    ASSERT_MSG(!views.empty(), "view");
    MdlModelView& view = views.back();
    view.m_eye[0] = eyeX;
    view.m_eye[1] = eyeY;
    view.m_eye[2] = eyeZ;
    // The eye is already stored here. Without a horizontal part, flat below would be zero and the
    // side axis could not be computed.
    if (dirX == 0.0f && dirY == 0.0f)
        return;
    float v[3] = {-dirX, -dirY, -dirZ};
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (float& c : v)
        c /= length;
    const float flat = std::sqrt(dirX * dirX + dirY * dirY);
    const float a[2] = {-dirY / flat, dirX / flat};
    // The columns are the horizontal side axis a, the reversed unit direction v and their cross
    // product. For direction (0, 1, 0), a is (-1, 0) and v is (0, -1, 0), so the diagonal is -1,
    // -1, 1, the same as in upright.
    const float full[3][4] = {{a[0], v[0], v[2] * a[1], 0},
                              {a[1], v[1], -a[0] * v[2], 0},
                              {0, v[2], a[0] * v[1] - a[1] * v[0], 0}};
    const float upright[3][4] = {{a[0], -a[1], 0, 0}, {a[1], a[0], 0, 0}, {0, 0, 1, 0}};
    for (unsigned r = 0; r < 3; ++r)
        for (unsigned c = 0; c < 4; ++c) {
            view.m_full[r][c] = full[r][c];
            view.m_upright[r][c] = upright[r][c];
        }
}

void ModelViewPush()
{
    std::vector<MdlModelView>& views = ModelViews();
    const MdlModelView top = views.back();
    views.push_back(top);
    ASSERT_MSG(views.size() < MODEL_VIEW_ABUSE, "s_modelView.Count()<MODEL_VIEW_ABUSE");
}

void ModelViewPop()
{
    std::vector<MdlModelView>& views = ModelViews();
    // The first entry must stay, because back() on an empty vector is undefined.
    ASSERT_MSG(views.size() > 1, "s_modelView.Count()");
    views.pop_back();
}

int32_t ModelClockGet()
{
    return s_modelClock;
}

void ModelClockAdvance(int32_t units)
{
    // The clock saturates rather than wrapping into the past.
    const int64_t next = int64_t(s_modelClock) + units;
    s_modelClock = next > INT32_MAX ? INT32_MAX : next < INT32_MIN ? INT32_MIN : int32_t(next);
}
