// Device modes, metrics, pending changes and render state.
#include "engine/gr/grtexint.h"
#include "tests/engine/gr/grtestutil.h"

using DdiRecord::Record;

// Checks how settings made on a device become pending change bits, commands, or both, and when
// validation clears those bits. Each test starts from a device whose creation changes are already
// validated and whose record is empty, so a later bit or command comes from the test's own steps.
// Setters are called outside or inside a frame, then a validation, a flush or a present hands the
// queued commands to the recorder, where their words are compared. Metrics are read and written
// both through the device functions and through the callback table that the back end uses. Checks
// that expect a stop run in a child process and leave the device as it was.
class GrDeviceState : public CGrTest
{
  protected:
    // A device with its creation changes validated, outside a frame.
    HGrDevice MakeQuietDevice()
    {
        // The order counts: validation hands over what creation left pending, and only then is the
        // record emptied. The other way round, the creation's validation command would appear in
        // the counts of every test that uses this device.
        HGrDevice device = MakeDevice();
        GrDeviceValidate(device);
        DdiRecord::Reset();
        return device;
    }

    static uint32_t Changes(HGrDevice device) { return IGrDeviceFromHandle(device)->m_changes; }
};

TEST_F(GrDeviceState, MetricChangesOfTheCurrentModeBecomePending)
{
    HGrDevice device = MakeQuietDevice();
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    EXPECT_EQ(Changes(device), GR_CHANGES_ALL);
    GrDeviceValidate(device);

    // A metric may mark several bits at once. For the borderless metric 0x82400 is 0x80000 +
    // 0x2000 + 0x400, which includes the bits that height and window position mark on their own.
    // The last two metrics mark nothing, so no validation command is due for them.
    struct Case
    {
        unsigned metric;
        uint32_t bits;
    } cases[] = {
        {GR_METRIC_COLOR_BITS, 0x1},      {GR_METRIC_LOCKABLE_BACK_BUFFER, 0x8},
        {GR_METRIC_MULTISAMPLE, 0x100},   {GR_METRIC_WINDOW_Y, 0x400},
        {GR_METRIC_VERTICAL_SYNC, 0x800}, {GR_METRIC_HEIGHT, 0x2000},
        {GR_METRIC_BORDERLESS, 0x82400},  {GR_METRIC_SHADER_OPTION, 0x20000},
        {GR_METRIC_VIDEO_MEMORY, 0},      {GR_METRIC_CAPS, 0},
    };
    for (const Case& c : cases) {
        GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, c.metric, 5);
        EXPECT_EQ(Changes(device), c.bits) << c.metric;
        EXPECT_TRUE(GrDeviceValidate(device));
        EXPECT_EQ(Changes(device), 0u);
    }
    std::vector<Record> validates = DdiRecord::RecordsOfType(DDI_CMD_VALIDATE);
    // The mode change accounts for one command and the eight metrics with bits for one each, which
    // makes nine. Index 8 is therefore the shader option, the last metric in the table that marks
    // anything.
    ASSERT_EQ(validates.size(), 9u); // nothing pending: no command
    EXPECT_EQ(validates[8].Word(2), 0x20000u);

    // Another mode's metric marks nothing until that mode becomes current.
    GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_WIDTH, 1600);
    EXPECT_EQ(Changes(device), 0u);
    // Setting the mode that is already current marks nothing, whereas moving to a different mode
    // marks everything.
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    EXPECT_EQ(Changes(device), 0u);
    GrDeviceSetMode(device, GR_MODE_FULLSCREEN);
    EXPECT_EQ(Changes(device), GR_CHANGES_ALL);
    EXPECT_EQ(GrDeviceGetMetric(device, GR_METRIC_WIDTH), 1600u);
    // Reading validated the changes first.
    EXPECT_EQ(Changes(device), 0u);
}

TEST_F(GrDeviceState, MetricsReadThroughTheCallbacks)
{
    HGrDevice device = MakeQuietDevice();
    uint32_t id = IdOf(device);
    const DdiCallbacks* cb = DdiRecord::DeviceCallbacks(id);
    unsigned mode;
    EXPECT_FALSE(cb->deviceGetMode(id, &mode));
    // With no current mode a metric reads as 0, although every mode has a stored shader quality.
    // The material detail falls back to 3 in that case and follows the mode's shader quality once
    // a mode is set.
    EXPECT_EQ(GrDeviceGetMetric(device, GR_METRIC_SHADER_QUALITY), 0u); // no mode yet
    EXPECT_EQ(GrDeviceGetMaterialDetail(id), 3u);

    GrDeviceSetMode(device, GR_MODE_HIDDEN);
    uint32_t value = 77;
    // A metric that was never set is reported as absent, not as 0. Storing an explicit 0 makes the
    // same query succeed, so a caller must look at the result and not just at the value.
    EXPECT_FALSE(cb->deviceGetMetric(id, GR_METRIC_GAMMA, &value));
    GrDeviceSetModeMetric(device, GR_MODE_HIDDEN, GR_METRIC_GAMMA, 0);
    EXPECT_TRUE(cb->deviceGetMetric(id, GR_METRIC_GAMMA, &value));
    EXPECT_EQ(value, 0u);
    GrDeviceSetModeMetric(device, GR_MODE_HIDDEN, GR_METRIC_SHADER_QUALITY, 1);
    EXPECT_EQ(GrDeviceGetMaterialDetail(id), 1u);

    // The back end's own values: stored in any mode, pending only on request.
    GrDeviceValidate(device);
    // The last argument decides whether a value from the back end marks a change. Without it the
    // back end can record what it found without causing another validation; with it the window
    // position marks 0x400 just as it does when set through the device.
    cb->deviceSetMetric(id, GR_MODE_HIDDEN, GR_METRIC_TEXTURE_MAX_CX, 4096, false);
    cb->deviceSetMetric(id, GR_MODE_HIDDEN, GR_METRIC_WINDOW_X, 20, false);
    EXPECT_EQ(Changes(device), 0u);
    cb->deviceSetMetric(id, GR_MODE_HIDDEN, GR_METRIC_WINDOW_X, 30, true);
    EXPECT_EQ(Changes(device), 0x400u);
    EXPECT_EQ(GrDeviceGetModeMetric(device, GR_MODE_HIDDEN, GR_METRIC_TEXTURE_MAX_CX), 4096u);
    EXPECT_EQ(GrDeviceGetMetric(device, GR_METRIC_WINDOW_X), 30u);

    // A mode change from the back end marks everything only when asked.
    cb->deviceSetMode(id, GR_MODE_WINDOWED, false);
    EXPECT_EQ(GrDeviceGetMode(device), GR_MODE_WINDOWED);
    cb->deviceSetMode(id, GR_MODE_FULLSCREEN, true);
    EXPECT_EQ(Changes(device), GR_CHANGES_ALL);

    EXPECT_EQ(std::string(cb->deviceGetTitle(id)), "Untitled");
    EXPECT_EQ(cb->deviceGetParentWindow(id), nullptr);
}

// Outside a frame each setter queues its command with a last word of 0 and marks its bit for the
// next validation. Inside a frame that word is 1, the command takes effect at once and no bit is
// marked.
TEST_F(GrDeviceState, StateOutsideAFrameIsMarkedForValidation)
{
    HGrDevice device = MakeQuietDevice();
    const uint32_t fogColor = 0xFF808080;
    const int32_t rects[2][4] = {{0, 0, 10, 10}, {5, 5, 20, 30}};
    GrDeviceSetViewport(device, {0, 0, 1, 1});
    GrDeviceSetFog(device, &fogColor, 10, 100);
    GrDeviceSetClipRects(device, 2, rects);
    EXPECT_EQ(Changes(device), GR_CHANGE_VIEWPORT | GR_CHANGE_FOG | GR_CHANGE_CLIP_RECTS);

    // Inside a frame the commands apply at once.
    const uint32_t black = 0;
    // The clear opens the sub-frame, and its validation consumes the three bits. The viewport and
    // fog range set after it fall inside the frame.
    GrDeviceClear(device, 1, &black);
    GrDeviceSetViewport(device, {0.25f, 0, 0.5f, 1});
    GrDeviceSetFogRange(device, 200, 300);
    GrDeviceFlush(device);

    std::vector<Record> viewports = DdiRecord::RecordsOfType(DDI_CMD_SET_VIEWPORT);
    ASSERT_EQ(viewports.size(), 2u);
    EXPECT_EQ(viewports[0].Word(6), 0u);
    EXPECT_EQ(viewports[1].Word(6), 1u);
    EXPECT_FLOAT_EQ(viewports[1].Float(2), 0.25f);
    std::vector<Record> fogs = DdiRecord::RecordsOfType(DDI_CMD_SET_FOG);
    ASSERT_EQ(fogs.size(), 1u);
    EXPECT_EQ(fogs[0].Word(2), fogColor);
    EXPECT_FLOAT_EQ(fogs[0].Float(4), 100);
    EXPECT_EQ(fogs[0].Word(5), 0u);
    std::vector<Record> clips = DdiRecord::RecordsOfType(DDI_CMD_SET_CLIP_RECTS);
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0].Word(3), 2u);
    // The rectangles start at word 4 and take four words each, so this is the last word of the
    // second one, its 30.
    EXPECT_EQ(clips[0].Word(4 + 4 + 3), 30u);
    // The sub-frame's validation carried the marks.
    std::vector<Record> validates = DdiRecord::RecordsOfType(DDI_CMD_VALIDATE);
    ASSERT_EQ(validates.size(), 1u);
    EXPECT_EQ(validates[0].Word(2), GR_CHANGE_VIEWPORT | GR_CHANGE_FOG | GR_CHANGE_CLIP_RECTS);
    std::vector<Record> ranges = DdiRecord::RecordsOfType(DDI_CMD_SET_FOG_RANGE);
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_EQ(ranges[0].Word(4), 1u);
    GrDevicePresent(device);

    // The corners must be in order and may not go beyond 1. The first viewport ends at 0.4, left
    // of its start at 0.5; the second reaches 1.5 vertically.
    EXPECT_DEATH(GrDeviceSetViewport(device, {0.5f, 0, 0.4f, 1}), "viewport.x1 >= viewport.x0");
    EXPECT_DEATH(GrDeviceSetViewport(device, {0, 0, 1, 1.5f}), "viewport.y1 <= 1");
}

TEST_F(GrDeviceState, PoppingFogRestoresAndResendsThePreviousRecord)
{
    HGrDevice device = MakeQuietDevice();
    const uint32_t first = 0xFF0000FF, second = 0xFFFF0000;
    GrDeviceSetFog(device, &first, 1, 2);
    GrDeviceSetFogRange(device, 3, 4);
    GrDevicePushFog(device);
    GrDeviceSetFog(device, &second, 5, 6);
    GrDeviceSetFogRange(device, 7, 8);
    // Validation also hands over the queued commands. Without it the four earlier fog commands
    // would arrive after the record was emptied and be counted with the two that the pop sends.
    GrDeviceValidate(device);
    DdiRecord::Reset();
    // The colour and distances and the separate range are held in one record, so a pop has to send
    // both commands to bring the back end into line with the restored values.
    GrDevicePopFog(device);
    GrDeviceValidate(device);
    std::vector<Record> fogs = DdiRecord::RecordsOfType(DDI_CMD_SET_FOG);
    std::vector<Record> ranges = DdiRecord::RecordsOfType(DDI_CMD_SET_FOG_RANGE);
    ASSERT_EQ(fogs.size(), 1u);
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_EQ(fogs[0].Word(2), first);
    EXPECT_FLOAT_EQ(fogs[0].Float(3), 1);
    EXPECT_FLOAT_EQ(fogs[0].Float(4), 2);
    EXPECT_FLOAT_EQ(ranges[0].Float(2), 3);
    EXPECT_FLOAT_EQ(ranges[0].Float(3), 4);
    // The bottom record is never popped.
    EXPECT_DEATH(GrDevicePopFog(device), "m_count");
}

TEST_F(GrDeviceState, ConstantsTitleDebugCapsAndInputMethod)
{
    HGrDevice device = MakeQuietDevice();
    uint32_t id = IdOf(device);
    const float values[4] = {1, 2, 3, 4};
    // Setting index 3 makes the table grow to four records of four floats. Records 0 to 2 were
    // never set and read as zeros; record 3 starts at float 12, so float 14 is its third value.
    GrDeviceSetConstant(device, 3, values);
    unsigned count;
    const float* records;
    DdiDeviceGetConstants(id, &count, &records);
    ASSERT_EQ(count, 4u);
    EXPECT_EQ(records[0], 0.0f); // new records are zero
    EXPECT_EQ(records[3 * 4 + 2], 3.0f);

    GrDeviceSetTitle(device, u"Tallowin");
    EXPECT_EQ(Changes(device), GR_CHANGE_TITLE);
    EXPECT_EQ(std::string(DdiDeviceGetTitle(id)), "Tallowin");

    GrDeviceSetDebugMode(device, 1);
    GrDeviceSetDebugMode(device, 4);
    EXPECT_EQ(GrDeviceGetDebugMode(device), 4u);
    GrDeviceValidate(device);
    std::vector<Record> debugs = DdiRecord::RecordsOfType(DDI_CMD_SET_DEBUG);
    ASSERT_EQ(debugs.size(), 2u);
    EXPECT_EQ(debugs[0].Word(2), 1u);
    // The device remembers mode 4, as the query above shows, but the back end is sent 0 for it,
    // which also ends the mode 1 sent before.
    EXPECT_EQ(debugs[1].Word(2), 0u);
    EXPECT_DEATH(GrDeviceSetDebugMode(device, GR_DEBUGS), "debugMode < GR_DEBUGS");

    // The back end clears the bits (0x800000 takes 0x400000 along) and reports
    // its new capability word.
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    GrDeviceValidate(device);
    uint32_t caps = GrDeviceGetMetric(device, GR_METRIC_CAPS);
    ASSERT_EQ(caps & 0xC00000, 0xC00000u);
    GrDeviceDisableCaps(device, 0x800000);
    EXPECT_EQ(GrDeviceGetMetric(device, GR_METRIC_CAPS), caps & ~0xC00000u);

    EXPECT_TRUE(GrDeviceImeCommand(device, 2, 10, 20));
    std::vector<Record> imes = DdiRecord::RecordsOfType(DDI_CMD_IME);
    ASSERT_EQ(imes.size(), 1u);
    EXPECT_EQ(imes[0].Word(2), 2u);
    EXPECT_EQ(imes[0].Word(4), 20u);
}

TEST_F(GrDeviceState, RangeViolationsStop)
{
    HGrDevice device = MakeQuietDevice();
    EXPECT_DEATH(GrDeviceSetMode(device, GR_MODES), "mode < GR_MODES");
    EXPECT_DEATH(GrDeviceGetModeMetric(device, 0, GR_METRICS), "metric < GR_METRICS");
    // The outside setter refuses a texture limit, while the callback used by the back end can
    // store one.
    EXPECT_DEATH(GrDeviceSetModeMetric(device, 0, GR_METRIC_TEXTURE_MAX_CY, 1),
                 "metric != GR_METRIC_TEXTURE_MAX_CY");
    const uint32_t black = 0;
    // The clear opens a sub-frame, and validating by hand is not allowed while one is open.
    EXPECT_DEATH(
        {
            GrDeviceClear(device, 1, &black);
            GrDeviceValidate(device);
        },
        "!ptr->InSubFrame\\(\\)");
}

TEST_F(GrDeviceState, TexturesAsCursorRenderTargetAndCopyTarget)
{
    HGrDevice device = MakeQuietDevice();
    HGrTexture texture = GrTextureCreateEmpty(0, {32, 32}, 0, GR_TEXTURE_NO_MIP_LEVELS);
    HGrTexture second = GrTextureDuplicate(texture);
    uint32_t id = IGrTextureGetId(IGrTextureFromHandle(texture));

    // Two handles refer to the texture, and both are closed while it is the cursor. That it is
    // still live afterwards shows that the device holds a reference and does not depend on the
    // caller's handles.
    GrDeviceSetCursor(device, texture, {3, 4});
    HandleClose(texture);
    HandleClose(second); // the cursor keeps its own reference
    EXPECT_TRUE(IGrIdIsLive(DDI_ID_TEXTURE, id));
    const uint32_t cursorId = id;
    // The first texture is still live as the cursor, so the second gets a different id and the
    // records below can tell the two apart.
    texture = GrTextureCreateEmpty(0, {32, 32}, 0, GR_TEXTURE_NO_MIP_LEVELS);
    id = IGrTextureGetId(IGrTextureFromHandle(texture));

    EXPECT_TRUE(GrDeviceCopyBackBuffer(device, texture));
    GrDevicePreloadTextures(device, 1, &texture);

    GrDeviceSetRenderTarget(device, texture, false);
    EXPECT_TRUE(IGrDeviceFromHandle(device)->InSubFrame()); // drawing into the texture
    GrDeviceFlush(device);
    GrDeviceSetRenderTarget(device, nullptr, true);
    // Going back from the texture to the back buffer ends the sub-frame that was opened for
    // drawing into the texture.
    EXPECT_FALSE(IGrDeviceFromHandle(device)->InSubFrame());
    GrDeviceSetCursor(device, nullptr, {0, 0});
    GrDevicePresent(device);

    std::vector<Record> cursors = DdiRecord::RecordsOfType(DDI_CMD_SET_CURSOR);
    ASSERT_EQ(cursors.size(), 2u);
    EXPECT_EQ(cursors[0].Word(2), cursorId);
    EXPECT_EQ(cursors[0].Word(4), 4u);
    EXPECT_EQ(cursors[1].Word(2), DDI_INVALID_ID);
    std::vector<Record> targets = DdiRecord::RecordsOfType(DDI_CMD_SET_RENDER_TARGET);
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[0].Word(2), id);
    EXPECT_EQ(targets[0].Word(3), 0u);
    EXPECT_EQ(targets[1].Word(2), DDI_INVALID_ID);
    EXPECT_EQ(DdiRecord::RecordsOfType(DDI_CMD_COPY_BACK_BUFFER)[0].Word(2), id);
    std::vector<Record> preloads = DdiRecord::RecordsOfType(DDI_CMD_PRELOAD_TEXTURES);
    ASSERT_EQ(preloads.size(), 1u);
    // The preload command carries a set of bits from word 3 on, one for each texture id. Id 37,
    // for example, is bit 5 of word 4.
    EXPECT_EQ(preloads[0].Word(3 + id / 32) >> (id % 32) & 1, 1u);

    // The device let go of both references: the handle's is the last.
    HandleClose(texture);
    EXPECT_FALSE(IGrIdIsLive(DDI_ID_TEXTURE, id));
    // Without a texture the depth flag must be set, as in the call that returned to the back
    // buffer above.
    EXPECT_DEATH(GrDeviceSetRenderTarget(device, nullptr, false), "texture \\|\\| useDepthBuffer");
}
