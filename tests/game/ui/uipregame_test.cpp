// The pre-game scene and the character models it shows, over the
// placeholder models of the model writer in the test archive.
#include "game/ui/uipregame.h"

#include "base/rtl/byteorder.h"
#include "game/composite/compositedata.h"
#include "game/composite/composite.h"
#include "game/composite/compositemodel.h"
#include "engine/gr/grgeoint.h"
#include "engine/gr/grmodelint.h"
#include "engine/model/model.h"
#include "game/const/constitem.h"
#include "game/item/itemcli.h"
#include "game/net/cli/gcapi.h"
#include "game/param/param.h"
#include "game/ui/uicharmodel.h"
#include "game/ui/uicharview.h"
#include "game/ui/uigamescreen.h"
#include "tests/base/rtl/logcapture.h"
#include "tests/game/composite/compositetest.h"
#include "tests/game/ui/uitest.h"
#include "tools/content/contentcomposite.h"
#include "tools/modeltool/modelpregame.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Item composites of the tests: 7 and 8 hang the two item models on.
const uint32_t UIPREGAME_TEST_ITEM_A = 7;
const uint32_t UIPREGAME_TEST_ITEM_B = 8;

// Item client ids of the tests.
const uint32_t UIPREGAME_TEST_SWORD = 101;   // kind 1: "w" first
const uint32_t UIPREGAME_TEST_BOW = 102;     // kind 5: "b", "s" missing, then "w"
const uint32_t UIPREGAME_TEST_STAFF = 103;   // kind 6: "p", "h", "b" missing, then "u"
const uint32_t UIPREGAME_TEST_HAMMER = 104;  // kind 1, two-handed
const uint32_t UIPREGAME_TEST_SHIELD = 105;  // kind 24
const uint32_t UIPREGAME_TEST_UNKNOWN = 999; // not known to the item client

std::vector<uint32_t> UipregameTestItems(HComposite composite)
{
    TArray<uint32_t> ids;
    CompositeGetItems(composite, &ids);
    return std::vector<uint32_t>(ids.Ptr(), ids.Ptr() + ids.Count());
}

bool UipregameTestHas(const std::vector<uint32_t>& ids, uint32_t id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

} // namespace

class UiPregameTest : public UiTest
{
  protected:
    void SetUp() override
    {
        UiTest::SetUp();
        if (HasFatalFailure())
            return;
        // The tests speak for the select page themselves: the scene gets the
        // page's stand-in.
        m_selectPage = UiScreenFind(UI_PREGAME_PAGE_SELECT);
        UiScreenRegister(UI_PREGAME_PAGE_SELECT, nullptr);
        for (const MwContentFile& file : MwMakePregameContent()) {
            if (file.fileId != MW_PREGAME_ITEM_FILES[0])
                Put(file.fileId, file.bytes);
        }
        const std::string composites = ContentCompositeWrite(
            ContentCompositeItems({{UIPREGAME_TEST_ITEM_A, MW_PREGAME_ITEM_FILES[0]},
                                   {UIPREGAME_TEST_ITEM_B, MW_PREGAME_ITEM_FILES[1]}}));
        ASSERT_TRUE(CompositeDataParse(composites.data(), composites.size()));
        ItemCliContext* items = ItemCliGetContext();
        items->items.clear();
        AddItem(UIPREGAME_TEST_SWORD, 1, 0);
        AddItem(UIPREGAME_TEST_BOW, 5, 0);
        AddItem(UIPREGAME_TEST_STAFF, 6, 0);
        AddItem(UIPREGAME_TEST_HAMMER, 1, ITEM_FLAG_TWO_HANDED);
        AddItem(UIPREGAME_TEST_SHIELD, 24, 0);
    }

    void TearDown() override
    {
        if (m_scene)
            FrameDestroy(m_scene);
        Step();
        for (CUiCharModel* model : m_models)
            model->Release();
        CompositeDataClear();
        ItemCliGetContext()->items.clear();
        if (m_selectPage != UiScreenStandInProc)
            UiScreenRegister(UI_PREGAME_PAGE_SELECT, m_selectPage);
        UiTest::TearDown();
    }

    static void AddItem(uint32_t id, uint8_t kind, uint32_t flags)
    {
        ItemCliItem item;
        item.data.type = kind;
        item.data.flags = flags;
        ItemCliGetContext()->items[id] = item;
    }

    static void Put(uint32_t fileId, const MwBytes& bytes)
    {
        unsigned error = 0;
        HFile file = FileOpenStream(nullptr, fileId, 0, FILE_OPEN_WRITE, &error);
        ASSERT_TRUE(file) << error;
        FileWrite(file, bytes.data(), uint32_t(bytes.size()));
        HandleClose(file);
    }

    static void PutItemModel()
    {
        for (const MwContentFile& file : MwMakePregameContent()) {
            if (file.fileId == MW_PREGAME_ITEM_FILES[0])
                Put(file.fileId, file.bytes);
        }
    }

    // A character view the test owns (released at the end).
    CUiCharModel* MakeModel(uint32_t appearance = 0)
    {
        CUiCharModel* model = CUiCharModel::Create();
        model->SetAppearance(appearance);
        m_models.push_back(model);
        return model;
    }

    void MakeScene(void* createParam = nullptr)
    {
        m_scene = FrameCreate(0, FRAME_STYLE_FILL_PARENT, CONTROL_PREGAME, UiPregameProc,
                              createParam, u"UiPregame");
        ASSERT_TRUE(m_scene);
        Step();
    }

    uint32_t Page(uint32_t code) const
    {
        const uint32_t page = FrameGetChild(m_scene, code);
        return page && !FrameIsDestroying(page) ? page : 0;
    }

    uint32_t Ask(uint32_t msgId) { return FrameAsk<uint32_t>(m_scene, msgId, 0xdeadbeef); }

    // A character of the account, as the select page hands it over, with a
    // summary wearing the item composites.
    void AddCharacter(const char16_t* name, std::vector<uint32_t> items, uint32_t chapter = 1,
                      uint32_t appearance = 0)
    {
        GcCharacter character = {};
        for (unsigned i = 0; name[i] && i < GC_CHAR_NAME_CHARS; ++i)
            character.name[i] = name[i];
        uint8_t* s = character.summary;
        ByteStoreLe16(s, 6);
        ByteStoreLe32(s + 8, appearance);
        ByteStoreLe32(s + 28, chapter);
        s[32] = uint8_t(items.size());
        for (size_t i = 0; i < items.size(); ++i)
            ByteStoreLe16(s + 37 + 5 * i, items[i]);
        character.summaryBytes = uint32_t(37 + 5 * items.size());
        CUiCharModel* model = MakeModel();
        UiPregameSlotRec rec = {&character, model};
        FrameNotifyParent(Page(UI_PREGAME_CHILD_SELECT), UI_SELECT_NOTIFY_ADD_SLOT, 0,
                          uintptr_t(&rec));
    }

    void AddEmptySlot()
    {
        UiPregameSlotRec rec = {nullptr, nullptr};
        FrameNotifyParent(Page(UI_PREGAME_CHILD_SELECT), UI_SELECT_NOTIFY_ADD_SLOT, 0,
                          uintptr_t(&rec));
    }

    uint32_t m_scene = 0;
    std::vector<CUiCharModel*> m_models;
    FrameProc m_selectPage = nullptr;
};

TEST_F(UiPregameTest, IdleStanceFollowsTheWeaponLetters)
{
    CUiCharModel* model = MakeModel();
    const HModel m = model->GetModel();
    ASSERT_TRUE(ModelIsLoaded(m));
    uint32_t idle = 0, first = 0, sword = 0;
    ModelGetSequences(m, MW_PREGAME_IDLE_KEY, &idle, &first);
    ASSERT_EQ(idle, 1u);
    ModelGetSequences(m, MW_PREGAME_SWORD_KEY, &idle, &sword);
    ASSERT_NE(first, sword);
    struct Case
    {
        uint32_t item;
        uint32_t sequence;
    };
    const Case cases[] = {
        {0, first},                      // no weapon: "u"
        {UIPREGAME_TEST_UNKNOWN, first}, // an unknown item counts as none
        {UIPREGAME_TEST_SWORD, sword},   // "w" comes first
        {UIPREGAME_TEST_BOW, sword},     // "b" and "s" missing, then "w"
        {UIPREGAME_TEST_STAFF, first},   // "p", "h", "b" missing, then "u"
    };
    for (const Case& c : cases)
        EXPECT_EQ(UiCharModelFindStance(m, c.item), c.sequence) << c.item;

    // Letter keys: "j" and "k" share one, anything else is the null key.
    EXPECT_EQ(UiCharModelStanceKey('u'), 0x8985FC38u);
    EXPECT_EQ(UiCharModelStanceKey('w'), 0x8985FC39u);
    EXPECT_EQ(UiCharModelStanceKey('j'), UiCharModelStanceKey('k'));
    EXPECT_EQ(UiCharModelStanceKey(0), UI_CHARMODEL_KEY_NONE);
    EXPECT_EQ(UiCharModelStanceKey('A'), UI_CHARMODEL_KEY_NONE);
}

// With player assets in the composite data the views show full player
// composites: composite items become item parts, a new height is taken in
// place, a new profession makes a new composite (without the items).
TEST_F(UiPregameTest, WithPlayerAssetsTheViewsShowFullPlayerComposites)
{
    CompositeTestWriteContent(nullptr);
    CompositeTestWriteLate(nullptr);
    CUiCharModel* model = MakeModel(CompositeTestAppearance(0, 0, COMPOSITE_TEST_PROFESSION));
    const HComposite c = model->GetComposite();
    CompositeSummary summary = {};
    ASSERT_TRUE(CompositeGetSummary(c, &summary));
    model->SetItem(COMPOSITE_TEST_CHEST, 0, 0);
    CompositeProcessPending();
    EXPECT_EQ(UipregameTestItems(c), std::vector<uint32_t>{COMPOSITE_TEST_CHEST});
    const float low = model->GetScale();
    model->SetAppearance(CompositeTestAppearance(0, 0, COMPOSITE_TEST_PROFESSION, 7));
    EXPECT_EQ(model->GetComposite(), c);
    EXPECT_GT(model->GetScale(), low);
    const uint32_t other = CompositeTestAppearance(0, 0, COMPOSITE_TEST_PROFESSION + 1);
    model->SetAppearance(other);
    ASSERT_TRUE(CompositeGetSummary(model->GetComposite(), &summary));
    EXPECT_EQ(summary.appearance, other);
    EXPECT_TRUE(UipregameTestItems(model->GetComposite()).empty());
}

TEST_F(UiPregameTest, HandsAreDressedTogetherAndTwoHandedWeaponsEmptyTheOffHand)
{
    CUiCharModel* model = MakeModel();
    const HComposite c = model->GetComposite();
    const uint32_t colors[9] = {3, 4, 5, 6, 7, 8, 9, 10, 11};
    uint32_t items[9] = {
        UIPREGAME_TEST_HAMMER, UIPREGAME_TEST_SHIELD, 0, 0, UIPREGAME_TEST_SWORD, 0, 0,
        UIPREGAME_TEST_BOW,    UIPREGAME_TEST_UNKNOWN};
    // Setting the off hand beside a two-handed weapon leaves it empty.
    UiCharModelSetEquipment(c, model->GetModel(), items, colors, 1, 0);
    EXPECT_EQ(CompositeGetSlotItem(c, 0), UIPREGAME_TEST_HAMMER);
    EXPECT_EQ(CompositeGetSlotItem(c, 1), 0u);
    // A one-handed weapon keeps the shield.
    items[0] = UIPREGAME_TEST_SWORD;
    UiCharModelSetEquipment(c, model->GetModel(), items, colors, 0, 0);
    EXPECT_EQ(CompositeGetSlotItem(c, 0), UIPREGAME_TEST_SWORD);
    EXPECT_EQ(CompositeGetSlotItem(c, 1), UIPREGAME_TEST_SHIELD);
    // Other slots: the item when known; hidden slots are cleared.
    UiCharModelSetEquipment(c, nullptr, items, nullptr, 4, 0);
    EXPECT_EQ(CompositeGetSlotItem(c, 4), UIPREGAME_TEST_SWORD);
    UiCharModelSetEquipment(c, nullptr, items, nullptr, 4, UI_CHARMODEL_HIDE_SLOT4);
    EXPECT_EQ(CompositeGetSlotItem(c, 4), 0u);
    UiCharModelSetEquipment(c, nullptr, items, nullptr, 8, 0);
    EXPECT_EQ(CompositeGetSlotItem(c, 8), 0u);
}

TEST_F(UiPregameTest, AViewFadesOutInAQuarterSecondAndThenDrawsNothing)
{
    CUiCharModel* model = MakeModel();
    TArray<HGrModel> list;
    model->Update(1.0f / 60, &list);
    EXPECT_GT(list.Count(), 0u);
    model->SetTargetOpacity(0);
    list.SetCount(0);
    model->Update(0.125f, &list);
    EXPECT_FLOAT_EQ(model->GetOpacity(), 0.5f);
    EXPECT_GT(list.Count(), 0u);
    list.SetCount(0);
    model->Update(0.2f, &list); // not past the target
    EXPECT_EQ(model->GetOpacity(), 0.0f);
    EXPECT_EQ(list.Count(), 0u);
    model->GatherModels(&list);
    EXPECT_EQ(list.Count(), 0u);
}

TEST_F(UiPregameTest, RestartedIdleStartsInTheFirstHalfOfItsSequence)
{
    CUiCharModel* model = MakeModel();
    ASSERT_GT(model->GetSequenceLength(), 0.0f);
    for (int i = 0; i < 20; ++i) {
        model->RestartIdle();
        model->Update(0.5f, nullptr);
        EXPECT_GE(model->GetAnimTime(), 0.0f);
        EXPECT_LT(model->GetAnimTime(), 0.5f * model->GetSequenceLength());
        // Only once: the next update just adds its time.
        const float t = model->GetAnimTime();
        model->Update(0.25f, nullptr);
        EXPECT_FLOAT_EQ(model->GetAnimTime(), t + 0.25f);
    }
}

// With -seed every view starts its idle at the same phase (a scripted run's
// figures stand alike every run); a pinned view says once when its figure
// first shows.
TEST_F(UiPregameTest, SeededViewsIdleAlikeAndAPinnedViewSaysWhenItShows)
{
    CLogCapture log;
    ParamParseLine(u"-seed 11");
    float phases[2] = {};
    for (float& phase : phases) {
        CUiCharModel* model = MakeModel();
        model->SetPin("test figure");
        model->RestartIdle();
        model->Update(0.5f, nullptr);
        model->Update(0.5f, nullptr);
        phase = model->GetAnimTime();
    }
    ParamParseLine(u"");
    EXPECT_EQ(phases[0], phases[1]);
    EXPECT_EQ(log.Count("Figure shown: test figure"), 2u);
}

TEST_F(UiPregameTest, OneLinkedModelAtATimeAndTheCurrentViewClearsItsComposite)
{
    CUiCharModel* model = MakeModel();
    EXPECT_FALSE(model->LinkModel(MW_PREGAME_ITEM_FILES[0])); // not in the archive
    EXPECT_TRUE(model->LinkModel(MW_PREGAME_ITEM_FILES[1]));
    EXPECT_FALSE(model->LinkModel(MW_PREGAME_ITEM_FILES[1])); // a second link is refused
    model->UnlinkModel();
    EXPECT_TRUE(model->LinkModel(MW_PREGAME_ITEM_FILES[1]));

    CUiCharModel* current = CUiCharModel::Create();
    current->SetAppearance(0);
    current->MakeCurrent();
    EXPECT_EQ(CompositeGetCurrent(), current->GetComposite());
    current->AddRef();
    current->Release();
    EXPECT_EQ(CompositeGetCurrent(), current->GetComposite());
    current->Release();
    EXPECT_EQ(CompositeGetCurrent(), nullptr);
    EXPECT_EQ(CUiCharModel::GetCurrent(), nullptr);

    // The lights live from the first reference to the last.
    UiCharModelAddLights();
    UiCharModelAddLights();
    UiCharModelReleaseLights();
    EXPECT_EQ(UiCharModelGetLightRefs(), 1u);
    UiCharModelReleaseLights();
    EXPECT_EQ(UiCharModelGetLightRefs(), 0u);
}

TEST_F(UiPregameTest, WithoutALogInParameterTheSceneOpensOnCharacterSelect)
{
    MakeScene();
    EXPECT_TRUE(Page(UI_PREGAME_CHILD_SELECT));
    EXPECT_FALSE(Page(UI_PREGAME_CHILD_LOGIN));
    EXPECT_TRUE(Page(UI_PREGAME_CHILD_DNSTAT));
    EXPECT_EQ(Ask(UI_PREGAME_MSG_GET_STATE), UI_PREGAME_PAGE_IS_SELECT);
    EXPECT_EQ(Ask(UI_PREGAME_MSG_GET_CREATE_SLOT), uint32_t(-1));
    // With a log-in parameter: the log-in page.
    FrameDestroy(m_scene);
    Step();
    char16_t account[] = u"demo";
    MakeScene(account);
    EXPECT_TRUE(Page(UI_PREGAME_CHILD_LOGIN));
    EXPECT_EQ(Ask(UI_PREGAME_MSG_GET_STATE), UI_PREGAME_PAGE_IS_LOGIN);
    // Log-in done: the page fades out and character select opens.
    FrameSendMessage(m_scene, UI_PREGAME_MSG_LOGGED_IN, nullptr, nullptr);
    Step();
    EXPECT_EQ(Ask(UI_PREGAME_MSG_GET_STATE), UI_PREGAME_PAGE_IS_SELECT);
}

TEST_F(UiPregameTest, CreationTakesAnEmptySlotAndNeverReplacesACharacter)
{
    MakeScene();
    AddCharacter(u"Alpha", {});
    AddCharacter(u"Beta", {});
    // Every slot holds a character: creation is refused and logged.
    FrameNotifyParent(Page(UI_PREGAME_CHILD_SELECT), UI_SELECT_NOTIFY_CREATE, 1, 0);
    EXPECT_TRUE(Page(UI_PREGAME_CHILD_PVPPVE));
    EXPECT_EQ(Ask(UI_PREGAME_MSG_GET_STATE), UI_PREGAME_PAGE_IS_PVPPVE);
    FrameSendMessage(m_scene, UI_PREGAME_MSG_CREATE_PREPARE, nullptr, nullptr);
    EXPECT_EQ(Ask(UI_PREGAME_MSG_GET_CREATE_SLOT), uint32_t(-1));
    EXPECT_EQ(Logged("no empty character slot"), 1u);
    for (CUiCharModel* model : m_models)
        EXPECT_EQ(model->GetRefCount(), 2u); // the test's and the scene's
    const float height = FrameAsk<float>(m_scene, UI_PREGAME_MSG_GET_CREATE_HEIGHT, -1);
    EXPECT_EQ(height, 0.0f);

    // With an empty slot the new character goes there, not into slot 1.
    AddEmptySlot();
    FrameSendMessage(m_scene, UI_PREGAME_MSG_CREATE_PREPARE, nullptr, nullptr);
    EXPECT_EQ(Ask(UI_PREGAME_MSG_GET_CREATE_SLOT), 2u);
    for (CUiCharModel* model : m_models)
        EXPECT_EQ(model->GetRefCount(), 2u);
    FrameSendMessage(m_scene, UI_PREGAME_MSG_SHOW_CREATION, reinterpret_cast<void*>(1), nullptr);
    FrameSendMessage(m_scene, UI_PREGAME_MSG_SET_APPEARANCE, reinterpret_cast<void*>(0x10),
                     nullptr);
    Step();
    float span[2] = {-1, -1};
    FrameSendMessage(m_scene, UI_PREGAME_MSG_GET_SCREEN_SPAN, nullptr, span);
    EXPECT_LE(span[0], span[1]);
    // Cancelled: the creation model goes, the PvP/PvE page is back.
    FrameSendMessage(m_scene, UI_PREGAME_MSG_FINISH, nullptr, nullptr);
    EXPECT_EQ(Ask(UI_PREGAME_MSG_GET_CREATE_SLOT), uint32_t(-1));
    EXPECT_TRUE(FrameIsShown(Page(UI_PREGAME_CHILD_PVPPVE)));
    // Back leads to character select.
    FrameNotifyParent(Page(UI_PREGAME_CHILD_PVPPVE), UI_PVPPVE_NOTIFY_BACK, 0, 0);
    Step();
    EXPECT_EQ(Ask(UI_PREGAME_MSG_GET_STATE), UI_PREGAME_PAGE_IS_SELECT);
}

TEST_F(UiPregameTest, MissingItemFilesDressStarterItemsUntilTheFilesArrive)
{
    MakeScene();
    // Item A's model file is not in the archive yet; item B's is.
    AddCharacter(u"Gamma", {UIPREGAME_TEST_ITEM_A, UIPREGAME_TEST_ITEM_B});
    CUiCharModel* model = m_models.back();
    std::vector<uint32_t> worn = UipregameTestItems(model->GetComposite());
    EXPECT_FALSE(UipregameTestHas(worn, UIPREGAME_TEST_ITEM_A));
    EXPECT_FALSE(UipregameTestHas(worn, UIPREGAME_TEST_ITEM_B));
    // Meanwhile it wears the starter items of its chapter (1) and profession (0).
    for (unsigned type = 0; type < 4; ++type) {
        if (const uint32_t starter = ConstItemGetStarter(1, 0, type, nullptr)) {
            EXPECT_TRUE(UipregameTestHas(worn, starter)) << type;
        }
    }
    // A summary naming a chapter and a profession that do not exist still
    // shows its character, without starter items.
    AddCharacter(u"Odd", {UIPREGAME_TEST_ITEM_A}, 9, 15u << 20);
    EXPECT_EQ(Logged("no starter items for chapter 9, profession 15"), 1u);
    Step(1.0f);
    Step(0.1f);
    EXPECT_FALSE(
        UipregameTestHas(UipregameTestItems(model->GetComposite()), UIPREGAME_TEST_ITEM_A));

    // The file arrives: the next poll dresses the character.
    PutItemModel();
    for (int i = 0; i < 3 && !UipregameTestHas(UipregameTestItems(model->GetComposite()),
                                               UIPREGAME_TEST_ITEM_A);
         ++i)
        Step(0.6f);
    worn = UipregameTestItems(model->GetComposite());
    EXPECT_TRUE(UipregameTestHas(worn, UIPREGAME_TEST_ITEM_A));
    EXPECT_TRUE(UipregameTestHas(worn, UIPREGAME_TEST_ITEM_B));

    // A character whose files are all there is dressed at once.
    AddCharacter(u"Delta", {UIPREGAME_TEST_ITEM_B});
    EXPECT_TRUE(UipregameTestHas(UipregameTestItems(m_models.back()->GetComposite()),
                                 UIPREGAME_TEST_ITEM_B));
}

// The character brought on show restarts its idle on the frame it is first
// drawn, and the log says so once: a script waits for the line and looks at
// a figure that stands at the same phase every run.
TEST_F(UiPregameTest, TheCharacterOnShowSaysOnceWhenItShows)
{
    CLogCapture log;
    MakeScene();
    AddCharacter(u"Eps", {});
    AddCharacter(u"Zeta", {});
    for (CUiCharModel* model : m_models)
        model->Update(2.0f, nullptr); // both idle on, shown or not
    auto select = [this](const char16_t* name) {
        FrameNotifyParent(Page(UI_PREGAME_CHILD_SELECT), UI_SELECT_NOTIFY_SELECT_NAME, 0,
                          uintptr_t(name));
        for (int i = 0; i < 2; ++i) {
            float seconds = 1.0f / 60;
            FrMsgBroadcast(FRAME_MSG_RENDER, &seconds, nullptr);
        }
    };
    select(u"Zeta");
    EXPECT_EQ(log.Count("Figure shown: character select"), 1u);
    EXPECT_LT(m_models[1]->GetAnimTime(), 0.5f * m_models[1]->GetSequenceLength() + 0.1f);
    select(u"Zeta"); // already on show
    select(u"Eps");
    EXPECT_EQ(log.Count("Figure shown: character select"), 2u);
}

TEST_F(UiPregameTest, DroppedSlotsTakeTheirDeferredDressingAlong)
{
    MakeScene();
    AddCharacter(u"Eps", {UIPREGAME_TEST_ITEM_A});
    AddCharacter(u"Zeta", {UIPREGAME_TEST_ITEM_A});
    // Select 15 shows a character by name; 13 renames; 10 drops by name.
    FrameNotifyParent(Page(UI_PREGAME_CHILD_SELECT), UI_SELECT_NOTIFY_SELECT_NAME, 0,
                      uintptr_t(u"Zeta"));
    const UiPregameRenameRec rename = {u"Nobody", u"Other"};
    FrameNotifyParent(Page(UI_PREGAME_CHILD_SELECT), UI_SELECT_NOTIFY_RENAME, 0,
                      uintptr_t(&rename));
    FrameNotifyParent(Page(UI_PREGAME_CHILD_SELECT), UI_SELECT_NOTIFY_DROP_NAME, 0,
                      uintptr_t(u"Eps"));
    EXPECT_EQ(m_models[0]->GetRefCount(), 1u);
    EXPECT_EQ(m_models[1]->GetRefCount(), 2u);
    FrameNotifyParent(Page(UI_PREGAME_CHILD_SELECT), UI_SELECT_NOTIFY_DROP_ALL, 0, 0);
    EXPECT_EQ(m_models[1]->GetRefCount(), 1u);
    // No entry is left to poll: the files arriving dress nobody.
    PutItemModel();
    Step(1.5f);
    Step(1.5f);
    EXPECT_FALSE(
        UipregameTestHas(UipregameTestItems(m_models[1]->GetComposite()), UIPREGAME_TEST_ITEM_A));
}

// The attachment the scene draws with the shown character hangs at the
// character's face point (the figure's keyed point in the middle of its
// head): none of it stands higher than the head's top, 5 units above that
// point (up is -z), where a player takes it for the hair floating over the
// head.
TEST_F(UiPregameTest, TheAttachmentDrawnWithTheCharacterStandsNothingOverItsHead)
{
    const uint32_t ATTACHMENT_FILE = 301072;
    const float HEAD_TOP_OVER_FACE = 5;
    const float origin[3] = {0, 0, 0};
    HModel attachment = CompositeLoadModelFile(ATTACHMENT_FILE, origin, 0x22);
    ASSERT_TRUE(ModelIsLoaded(attachment));
    TArray<HGrModel> drawn;
    ModelRender(attachment, 1.0f / 60, &drawn, 0);
    unsigned vertices = 0;
    float top = 0;
    for (unsigned i = 0; i < drawn.Count(); ++i)
        for (const GrSubmodel& sub : IGrModelFromHandle(drawn[i])->m_submodel) {
            ASSERT_TRUE(sub.geoset && sub.geoset->m_data);
            const CIGrGeosetData* set = sub.geoset->m_data;
            ASSERT_GE(set->m_stride, 12u);
            for (unsigned v = 0; v < set->m_vertexCount; ++v, ++vertices) {
                float z = 0;
                std::memcpy(&z, set->m_vertex.Ptr() + v * set->m_stride + 8, 4);
                top = std::min(top, z);
            }
        }
    EXPECT_GT(vertices, 0u);
    EXPECT_GE(top, -HEAD_TOP_OVER_FACE) << "part of it stands over the head";
    HandleClose(attachment);
}
