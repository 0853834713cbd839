// Shared fixture of the map window's tests: the game view's test world (the
// frame system over the recording back end, the recording agent view and
// the client-state modules), map markers put into the character client as
// the server's marker message puts them, and a parent frame that keeps the
// notifications of its map window child.
#pragma once

#include "game/char/charcliexplore.h"
#include "game/char/cli/charcliexploreint.h"
#include "game/ui/game/map/gmmaplayer.h"
#include "game/ui/game/map/gmmapwindow.h"
#include "tests/game/ui/game/gmmsgtest.h"

#include <memory>
#include <vector>

class MapWindowTest : public GmMsgTest
{
  protected:
    static constexpr float WIDTH = 200, HEIGHT = 100;

    void SetUp() override
    {
        GmMsgTest::SetUp();
        CharCliExploreReset();
        GmContextGet()->mapZoom = 1;
        s_notified().clear();
        m_parent = FrameCreate(0, 0, 901, ParentProc, nullptr, u"MapParent");
        m_frame = FrameCreate(m_parent, 0, 6, PlainProc, nullptr, u"MapChild");
    }

    void TearDown() override
    {
        m_window.reset();
        FrameDestroy(m_parent);
        CharCliExploreReset();
        GmMsgTest::TearDown();
    }

    // The current map: 100 x 100 map pixels at (1000, 2000) on the world
    // map of world 1, 9,600 game units square around the origin, the view
    // kept inside 4096 map pixels.
    static CMapWindowPlace Place()
    {
        CMapWindowPlace place;
        const uint32_t rect[4] = {1000, 2000, 1100, 2100};
        const uint32_t bounds[4] = {0, 0, 4096, 4096};
        const float extent[4] = {-4800, -4800, 4800, 4800};
        std::copy_n(rect, 4, place.mapRect);
        std::copy_n(bounds, 4, place.bounds);
        std::copy_n(extent, 4, place.extent);
        place.world = 1;
        return place;
    }

    CMapWindow* Open(bool inset = false, const CMapWindowPlace& place = Place())
    {
        m_window = std::make_unique<CMapWindow>();
        m_window->Init(m_frame, inset, place);
        m_window->Create();
        m_window->Resize(WIDTH, HEIGHT);
        return m_window.get();
    }

    // The server's marker message (0x8c) and its removal (0x8d).
    static void PutMarker(uint32_t id, float x, float y, uint32_t flags = MAP_MARKER_FLAG_ALWAYS,
                          uint32_t icon = 0, uint32_t color = 0, char16_t name = u'M')
    {
        struct
        {
            uint32_t msgId, id;
            float x, y;
            uint32_t plane, byteValue, value1, value2;
            char16_t name[8];
        } m = {0x8c, id, x, y, 0, color, flags, icon, {name, 0}};
        CharCliOnMarker(&m, nullptr);
    }
    static void RemoveMarker(uint32_t id)
    {
        const uint32_t m[3] = {0x8d, id, 0};
        CharCliOnMarker(m, nullptr);
    }

    // A frame point of the window in client units, as a mouse record.
    static FrameMouseRec Mouse(float x, float y, uint32_t buttons = 1, uint32_t modifiers = 0)
    {
        FrameMouseRec rec = {};
        rec.button = 0;
        rec.x = x;
        rec.y = y;
        rec.buttonState = buttons;
        rec.modifiers = modifiers;
        return rec;
    }

    struct Notified
    {
        uint32_t notifyId;
        float point[2];
    };
    static std::vector<Notified>& s_notified()
    {
        static std::vector<Notified> s_list;
        return s_list;
    }

    uint32_t m_parent = 0;
    uint32_t m_frame = 0;
    std::unique_ptr<CMapWindow> m_window;

  private:
    static int32_t PlainProc(const FrameMsgHdr* hdr, void* msg, void* out)
    {
        if (hdr->msgId == FRAME_MSG_GET_BASE)
            return FrameAnswerBase(msg, FrameDefProc);
        return FrameCallBaseProc(hdr, msg, out);
    }
    static int32_t ParentProc(const FrameMsgHdr* hdr, void* msg, void* out)
    {
        if (hdr->msgId == FRAME_MSG_NOTIFY) {
            const auto* rec = static_cast<const FrameNotifyRec*>(msg);
            Notified n = {rec->notifyId, {0, 0}};
            if (rec->param)
                std::copy_n(reinterpret_cast<const float*>(rec->param), 2, n.point);
            s_notified().push_back(n);
            return 0;
        }
        return PlainProc(hdr, msg, out);
    }
};
