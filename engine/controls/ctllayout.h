// Layout of a frame's children in nested rows and columns. A window describes
// its layout once as a flat pre-order list of nodes (begin, add, end), then
// measures the arrangement for its desired size and applies it inside a
// rectangle. Children are named by child code: a missing or hidden child
// takes no space (unless it keeps its space when hidden).
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/frame/frame.h"

namespace Ui {

class CLayout
{
  public:
    // Margin flags of a node (also the placement flags of FramePlace).
    static const uint32_t BOTTOM = 0x01;
    static const uint32_t CENTER = 0x02;
    static const uint32_t LEFT = 0x04;
    static const uint32_t RIGHT = 0x08;
    static const uint32_t TOP = 0x10;
    static const uint32_t FILL_H = 0x20;
    static const uint32_t FILL_V = 0x40;
    static const uint32_t CONSUME_H = 0x80;
    static const uint32_t CONSUME_V = 0x100;
    static const uint32_t HORIZONTAL_MASK = 0x2e;
    static const uint32_t VERTICAL_MASK = 0x53;

    enum ENodeType : uint32_t
    {
        CODE_COLUMN = 0,
        CODE_FRAME = 1,
        CODE_SPACE = 2,
        CODE_ROW = 3,
    };

    // Size types of SetDims: 0 maximum (0 is unbounded), 1 minimum, 2 exact
    // (for types 1 and 2 a 0 component leaves that axis free).
    enum EDimsType : unsigned
    {
        DIMS_MAX = 0,
        DIMS_MIN = 1,
        DIMS_EXACT = 2,
    };

    class SizeNode
    {
      public:
        virtual ~SizeNode() = default;
        virtual SizeNode* SetDims(FramePoint dims, unsigned dimsType);
        virtual SizeNode* SetPadding(float left, float bottom, float right, float top);
        virtual SizeNode* SetKeepSpace(bool keep);

        uint32_t m_code = 0; // child code (frames)
        float m_amount = 0;  // size (spacers)
        FramePoint m_dims{1e30f, 1e30f};
        uint8_t m_dimsFlags = DIMS_FLAG_MAX;
        FrameRect m_padding{0, 0, 0, 0}; // left, bottom, right, top
        uint32_t m_marginFlags = 0;
        uint32_t m_nodeType = CODE_COLUMN;

        static const uint8_t DIMS_FLAG_MAX = 0x01;
        static const uint8_t DIMS_FLAG_MIN = 0x02;
        static const uint8_t DIMS_FLAG_EXACT = 0x04;
        static const uint8_t DIMS_FLAG_KEEP_SPACE = 0x08;
    };

    CLayout();
    virtual ~CLayout();
    CLayout(const CLayout&) = delete;
    CLayout& operator=(const CLayout&) = delete;

    void SetFrame(uint32_t frameId) { m_frameId = frameId; }
    void Clear();

    // hPlace: 0 LEFT, 1 CENTER, 2 RIGHT, 3 FILL_H; vPlace: 0 TOP, 1 CENTER,
    // 2 BOTTOM, 3 FILL_V. With consume, the node's extent is taken from the
    // space left to the siblings after it (not on a centred axis).
    SizeNode* BeginColumn(unsigned hPlace, unsigned vPlace, bool consume);
    SizeNode* BeginRow(unsigned hPlace, unsigned vPlace, bool consume);
    // The outermost group may also be begun without placement.
    SizeNode* BeginColumn();
    SizeNode* BeginRow();
    SizeNode* AddFrame(uint32_t childCode, unsigned hPlace, unsigned vPlace, bool consume);
    SizeNode* AddFixed(float amount, unsigned hPlace, unsigned vPlace);
    void End();

    void Apply(const FrameRect& rect);
    FramePoint Measure(FramePoint maxDims);

    // Applied to a spacer's flags before use.
    virtual uint32_t FilterSpacerFlags(uint32_t flags);

  private:
    SizeNode* Push(uint32_t nodeType, uint32_t flags);
    bool IsVisible(const SizeNode* node) const;
    FramePoint MeasureNode(unsigned* index, FramePoint maxDims, uint32_t allowance);
    FramePoint MeasureChildren(unsigned* index, const SizeNode* group, FramePoint local);
    void ApplyNode(unsigned* index, FrameRect* margins, uint32_t allowance);
    void CheckDone(unsigned index) const;

    uint32_t m_frameId = 0;
    TArray<SizeNode*> m_nodes{64};
};

} // namespace Ui
