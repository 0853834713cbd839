// Forms: where the controls of a window go, read from a form file or defined
// by code. Each form has a design size and each control entry its position,
// size and anchors at that size; a frame bound to an entry is placed from it
// whenever its parent's size changes. Forms work top-down in whole units.
#include "base/rtl/file.h"
#include "base/rtl/profile.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "engine/frame/frhooks.h"
#include "engine/frame/frparts.h"

#include <algorithm>
#include <cmath>

namespace {

// Places frames from control entries written for a form's design size. Form files and
// FrameDefineForm fill two tables: forms sorted by name hash, and control entries in one run per
// form. FrameSetForm stores an entry's index in each matching child. The three hooks then read
// that entry and shift or stretch it by the difference between the parent's size and the design
// size. Entries are appended and not removed, which keeps the stored indices valid.
struct FormRecord
{
    uint32_t nameHash;
    uint16_t width, height;
    // The form's entries are s_ctlSpecs[first] up to, but not including, first + count.
    uint16_t first, count;
};

struct ControlEntry
{
    // The child's code when CONTROL_FROM_CODE is set in flags, otherwise the hash of its name.
    uint32_t key;
    // Leads back to the design size, because a bound frame stores just the entry's index.
    uint32_t formHash;
    uint32_t flags;
    int16_t x, y;
    uint16_t width, height;
    uint16_t minWidth, minHeight;
};

const uint32_t CONTROL_FROM_CODE = 0x80000000;
// Both bits of a pair together mean that the control stretches along that axis.
const uint32_t HORIZONTAL = FRAME_FORM_LEFT | FRAME_FORM_RIGHT;
const uint32_t VERTICAL = FRAME_FORM_TOP | FRAME_FORM_BOTTOM;

// Kept sorted by nameHash for the binary search. An insert can move the records, so a pointer from
// FindForm must not be held across one.
TArray<FormRecord> s_forms;
TArray<ControlEntry> s_ctlSpecs;
uint16_t s_screenWidth, s_screenHeight;

// Finds the first form whose hash is not below the given one, or Count() if there is none. With
// hashes 10, 20 and 30, asking for 20 gives 1 and asking for 25 gives 2, the place to insert it.
unsigned LowerBound(uint32_t hash)
{
    unsigned lo = 0, hi = s_forms.Count();
    while (lo < hi) {
        const unsigned mid = (lo + hi) / 2;
        if (s_forms[mid].nameHash < hash)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

FormRecord* FindForm(uint32_t hash)
{
    const unsigned i = LowerBound(hash);
    return i < s_forms.Count() && s_forms[i].nameHash == hash ? &s_forms[i] : nullptr;
}

uint32_t ParseAnchors(const char16_t* letters)
{
    uint32_t flags = 0;
    for (const char16_t* p = letters; p && *p; ++p) {
        // Setting bit 0x20 folds capitals to lower case, so "LR" and "lr" both give left and
        // right. Letters without a case below are ignored.
        switch (*p | 0x20) {
            case u'b':
                flags |= FRAME_FORM_BOTTOM;
                break;
            case u'l':
                flags |= FRAME_FORM_LEFT;
                break;
            case u'r':
                flags |= FRAME_FORM_RIGHT;
                break;
            case u't':
                flags |= FRAME_FORM_TOP;
                break;
            case u's':
                flags |= FRAME_FORM_SCREEN;
                break;
            default:
                break;
        }
    }
    return flags;
}

const ControlEntry* EntryOf(const Frame* frame)
{
    // A negative index marks a frame that is not bound to an entry; the hooks then return false.
    if (frame->formControl < 0)
        return nullptr;
    ASSERT_MSG(unsigned(frame->formControl) < s_ctlSpecs.Count(), "m_ctlSpec < s_ctlSpecs.Count()");
    return &s_ctlSpecs[unsigned(frame->formControl)];
}

FramePoint DesignOf(const ControlEntry& entry)
{
    // Looked up by hash on each call, as the records shift when forms are added.
    const FormRecord* form = FindForm(entry.formHash);
    ASSERT_MSG(form, "dlgSpec");
    return FramePoint{float(form->width), float(form->height)};
}

FramePoint ParentSizeFor(const ControlEntry& entry, FramePoint parentSize)
{
    // Screen-anchored entries are laid out against the whole screen, whatever the parent's size.
    if (!(entry.flags & FRAME_FORM_SCREEN))
        return parentSize;
    const FramePoint screen = FrameGetScreenSize();
    return FramePoint{std::nearbyint(screen.x), std::nearbyint(screen.y)};
}

bool FormMinSize(Frame* frame, FramePoint* size)
{
    const ControlEntry* entry = EntryOf(frame);
    if (!entry)
        return false;
    *size = FramePoint{float(entry->minWidth), float(entry->minHeight)};
    return true;
}

bool FormDefaultSize(Frame* frame, FramePoint parentSize, FramePoint* size)
{
    const ControlEntry* entry = EntryOf(frame);
    if (!entry)
        return false;
    const FramePoint p = ParentSizeFor(*entry, parentSize);
    const FramePoint d = DesignOf(*entry);
    float w = entry->width, h = entry->height;
    // A stretched control takes up all of the parent's growth: width 200 at design width 800
    // becomes 400 in a parent of 1000. In a parent of 500 the sum is -100 and the result is held
    // at 1. A width of 0 is passed on without stretching.
    if (w && (entry->flags & HORIZONTAL) == HORIZONTAL)
        w = std::max(1.0f, w + p.x - d.x);
    if (h && (entry->flags & VERTICAL) == VERTICAL)
        h = std::max(1.0f, h + p.y - d.y);
    *size = FramePoint{w, h};
    return true;
}

bool FormPlace(Frame* frame, FramePoint parentTopLeft, FramePoint parentSize, FramePoint size,
               FramePoint* topLeft)
{
    const ControlEntry* entry = EntryOf(frame);
    if (!entry)
        return false;
    const uint32_t f = entry->flags;
    const FramePoint p = ParentSizeFor(*entry, parentSize);
    const FramePoint d = DesignOf(*entry);
    // Positions are worked out in whole units: parent sizes are truncated, the frame's own size is
    // rounded.
    const int32_t pw = int32_t(p.x), ph = int32_t(p.y);
    const int32_t dw = int32_t(d.x), dh = int32_t(d.y);
    const int32_t fw = int32_t(std::nearbyint(size.x)), fh = int32_t(std::nearbyint(size.y));
    const int32_t w = entry->width, h = entry->height;
    int32_t x, y;
    // Left wins when both sides are set, since FormDefaultSize has already put the growth into the
    // width. Right alone keeps the gap to the right edge: x 600, width 200, design 800 and parent
    // 1000 give 800. With neither, the offset between the centres is kept: x 300 with the same
    // sizes gives 100 + 500 + 300 - 400 - 100 = 400.
    if (f & FRAME_FORM_LEFT)
        x = entry->x;
    else if (f & FRAME_FORM_RIGHT)
        x = entry->x + w + pw - dw - fw;
    else
        x = w / 2 + pw / 2 + entry->x - dw / 2 - fw / 2;
    // The same three cases downwards, with y counted from the top.
    if (f & FRAME_FORM_TOP)
        y = entry->y;
    else if (f & FRAME_FORM_BOTTOM)
        y = entry->y + h + ph - dh - fh;
    else
        y = ph / 2 + h / 2 + entry->y - dh / 2 - fh / 2;
    // The position so far is relative to the screen; taking off the parent's corner makes it
    // relative to the parent, as in the other cases.
    if (f & FRAME_FORM_SCREEN) {
        x -= int32_t(parentTopLeft.x);
        y -= int32_t(parentTopLeft.y);
    }
    *topLeft = FramePoint{float(x), float(y)};
    return true;
}

// Saturates instead of wrapping, so 70000 is stored as 65535.
uint16_t Clamp16(uint32_t v)
{
    return uint16_t(std::min<uint32_t>(v, 0xFFFF));
}

int16_t ClampS16(int32_t v)
{
    return int16_t(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX));
}

void LoadSection(HProfile profile, const char16_t* section)
{
    const uint32_t formHash = StrHashI(section);
    // The first form with a given hash stays. Loading the same section twice logs a message and
    // changes nothing.
    if (FindForm(formHash)) {
        LogMsgAtW(2, __FILE__, __LINE__,
                  u"Frame: Form '%s' hashes to same value as an existing form.", section);
        return;
    }
    // The run of entries starts at the present end of s_ctlSpecs, so nothing else may be pushed
    // there until this section is finished.
    FormRecord form{formHash, Clamp16(ProfileGetUnsigned(profile, section, u"DefSize", 0, 0)),
                    Clamp16(ProfileGetUnsigned(profile, section, u"DefSize", 0, 1)),
                    Clamp16(s_ctlSpecs.Count()), 0};
    if (!StrCmpI(section, u"SCREEN")) {
        s_screenWidth = form.width;
        s_screenHeight = form.height;
    }
    // Hashes of the keys seen so far in this section, kept sorted so that one search both finds a
    // duplicate and gives the place to insert.
    TArray<uint32_t> keys;
    HProfKeyEnum keyEnum = ProfileKeyEnumCreate(profile, section);
    while (const char16_t* key = ProfileKeyEnumNext(keyEnum)) {
        if (!StrCmpI(key, u"DefSize"))
            continue;
        const uint32_t keyHash = StrHashI(key);
        const uint32_t* at = std::lower_bound(keys.Ptr(), keys.Term(), keyHash);
        if (at != keys.Term() && *at == keyHash) {
            LogMsgAtW(2, __FILE__, __LINE__,
                      u"Frame: Control key '%s' in form '%s' hashes to the same value as "
                      u"another key in the same section.",
                      key, section);
            continue;
        }
        keys.Insert(unsigned(at - keys.Ptr()), keyHash);
        ControlEntry entry{};
        entry.key = keyHash;
        entry.formHash = formHash;
        entry.flags = ParseAnchors(ProfileGetString(profile, section, key, u"", 4));
        // Left or top alone uses the position as written and needs no design size; other anchors
        // measure against it. A zero size is only logged, and the entry is still added.
        if (!(entry.flags & FRAME_FORM_SCREEN)) {
            if ((entry.flags & HORIZONTAL) != FRAME_FORM_LEFT && !form.width)
                LogMsgAtW(2, __FILE__, __LINE__,
                          u"Control '%s' in form '%s' requires a non-zero 'DefSize' width value",
                          key, section);
            if ((entry.flags & VERTICAL) != FRAME_FORM_TOP && !form.height)
                LogMsgAtW(2, __FILE__, __LINE__,
                          u"Control '%s' in form '%s' requires a non-zero 'DefSize' height value",
                          key, section);
        }
        // A key's values are, by index: x, y, width, height, anchors, minimum width, minimum
        // height. The values 10 20 100 30 LT 50 30 describe a 100 by 30 control at 10, 20 that may
        // shrink to 50 by 30. Missing numbers read as 0.
        entry.x = ClampS16(ProfileGetInt(profile, section, key, 0, 0));
        entry.y = ClampS16(ProfileGetInt(profile, section, key, 0, 1));
        entry.width = Clamp16(ProfileGetUnsigned(profile, section, key, 0, 2));
        entry.height = Clamp16(ProfileGetUnsigned(profile, section, key, 0, 3));
        entry.minWidth = Clamp16(ProfileGetUnsigned(profile, section, key, 0, 5));
        entry.minHeight = Clamp16(ProfileGetUnsigned(profile, section, key, 0, 6));
        s_ctlSpecs.Push(entry);
        ++form.count;
    }
    HandleClose(keyEnum);
    // Inserted last, once count is final, at the place that keeps the table sorted.
    s_forms.Insert(LowerBound(formHash), form);
}

} // namespace

void FrFormInstallHooks()
{
    FrPartHooks* hooks = FrGetPartHooks();
    hooks->formMinSize = FormMinSize;
    hooks->formDefaultSize = FormDefaultSize;
    hooks->formPlace = FormPlace;
}

void FrameLoadFormFile(const char16_t* filename)
{
    ASSERT_MSG(filename, "filename");
    HProfile profile = ProfileCreate();
    // A file that fails to load is logged and skipped; forms from earlier files stay.
    if (!ProfileLoad(profile, filename)) {
        if (const uint32_t fileId = FileIdFromName(filename))
            LOG_AT(2, "Frame: Failed to load form file %#08x", fileId);
        else
            LogMsgAtW(2, __FILE__, __LINE__, u"Frame: Failed to load form file %s", filename);
        HandleClose(profile);
        return;
    }
    HProfSectionEnum sections = ProfileSectionEnumCreate(profile);
    while (const char16_t* section = ProfileSectionEnumNext(sections))
        LoadSection(profile, section);
    HandleClose(sections);
    HandleClose(profile);
}

void FrameDefineForm(uint32_t frameId, const char16_t* formName, GrDims designSize,
                     unsigned formControlCount, const FrameFormControl* formControls)
{
    ASSERT_MSG(formName, "formName");
    ASSERT_MSG(formControlCount, "formControlCount");
    ASSERT_MSG(formControls, "formControls");
    const uint32_t hash = StrHashI(formName);
    // A form already known under this name is kept, and the size and controls passed in are
    // ignored. A form file loaded earlier therefore takes precedence over the definition in code.
    if (!FindForm(hash)) {
        FormRecord form{hash, Clamp16(designSize.x), Clamp16(designSize.y),
                        Clamp16(s_ctlSpecs.Count()), Clamp16(formControlCount)};
        for (unsigned i = 0; i < formControlCount; ++i) {
            const FrameFormControl& c = formControls[i];
            s_ctlSpecs.Push(ControlEntry{
                c.childCode, hash, c.anchors | CONTROL_FROM_CODE, ClampS16(c.x), ClampS16(c.y),
                Clamp16(c.width), Clamp16(c.height), Clamp16(c.minWidth), Clamp16(c.minHeight)});
        }
        s_forms.Insert(LowerBound(hash), form);
    }
    FrameSetForm(frameId, formName);
}

const char16_t* FrameSetForm(uint32_t frameId, const char16_t* formName)
{
    ASSERT_MSG(formName, "formName");
    Frame* frame = FrameLookup(frameId);
    const FormRecord* form = FindForm(StrHashI(formName));
    // An unknown form leaves the frame and its children untouched, and the null result tells the
    // caller.
    if (!form)
        return nullptr;
    frame->formHash = form->nameHash;
    for (unsigned i = form->first; i < unsigned(form->first) + form->count; ++i) {
        const ControlEntry& entry = s_ctlSpecs[i];
        // Entries from code find their child by its code, entries from a file by the hash of its
        // name.
        Frame* child = (entry.flags & CONTROL_FROM_CODE) ? FrRelationFindChild(frame, entry.key)
                                                         : FrRelationFindByName(frame, entry.key);
        // Binding happens just for children that exist now; one created later needs another call.
        if (!child)
            continue;
        child->formControl = int32_t(i);
        // The new entry takes effect when the queued child is laid out again.
        FrRectQueue(child, false);
    }
    return formName;
}
