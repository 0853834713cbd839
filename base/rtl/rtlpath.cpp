/*
 * Builds new paths by splitting the source into four parts on the stack and joining only the parts
 * the result keeps. The functions differ mainly in which parts they hand to PathMake and where
 * they pass null. PathAddFilename joins without splitting, and PathGetProgramDir feeds the
 * program's own path to PathGetDir.
 */
#include "base/rtl/rtlpath.h"
#include "base/os/win32/ospath.h"
#include "base/rtl/rtlcore.h"
#include "base/rtl/rtlstr.h"

namespace {

struct CPathParts
{
    char16_t m_drive[PATH_PART_CHARS];
    char16_t m_dir[PATH_PART_CHARS];
    char16_t m_fname[PATH_PART_CHARS];
    char16_t m_ext[PATH_PART_CHARS];
};

void PathCheckArgs(const char16_t* dst, const char16_t* src, unsigned dstChars)
{
    ASSERT(dst);
    ASSERT(src);
    ASSERT(dstChars);
}

// Splits src into parts held apart from dst, so that dst may be src.
void PathSplitParts(CPathParts* parts, char16_t* dst, const char16_t* src, unsigned dstChars)
{
    PathCheckArgs(dst, src, dstChars);
    PathSplit(src, parts->m_drive, parts->m_dir, parts->m_fname, parts->m_ext);
}

} // namespace

void PathSetDefaultExt(char16_t* dst, const char16_t* src, const char16_t* ext, unsigned dstChars)
{
    // Unlike src, ext is not copied into the parts: it is still read while PathMake writes dst, so
    // the two must be different buffers.
    ASSERT(dst != ext);
    CPathParts parts;
    PathSplitParts(&parts, dst, src, dstChars);
    PathMake(dst, dstChars, parts.m_drive, parts.m_dir, parts.m_fname,
             parts.m_ext[0] ? parts.m_ext : ext);
}

void PathSetExt(char16_t* dst, const char16_t* src, const char16_t* ext, unsigned dstChars)
{
    ASSERT(dst != ext);
    CPathParts parts;
    PathSplitParts(&parts, dst, src, dstChars);
    PathMake(dst, dstChars, parts.m_drive, parts.m_dir, parts.m_fname, ext);
}

void PathRemoveExt(char16_t* dst, const char16_t* src, unsigned dstChars)
{
    CPathParts parts;
    PathSplitParts(&parts, dst, src, dstChars);
    PathMake(dst, dstChars, parts.m_drive, parts.m_dir, parts.m_fname, nullptr);
}

void PathGetDir(char16_t* dst, const char16_t* src, unsigned dstChars)
{
    CPathParts parts;
    PathSplitParts(&parts, dst, src, dstChars);
    // For "C:\data\map.dat" the drive and folder parts give "C:\data\".
    PathMake(dst, dstChars, parts.m_drive, parts.m_dir, nullptr, nullptr);
}

void PathGetFilename(char16_t* dst, const char16_t* src, unsigned dstChars)
{
    CPathParts parts;
    PathSplitParts(&parts, dst, src, dstChars);
    PathMake(dst, dstChars, nullptr, nullptr, parts.m_fname, parts.m_ext);
}

void PathAddFilename(char16_t* dst, const char16_t* folder, const char16_t* name, unsigned dstChars)
{
    PathCheckArgs(dst, folder, dstChars);
    ASSERT(name);
    // Copies, so that dst may be either source.
    char16_t dir[MAX_PATH];
    char16_t file[MAX_PATH];
    StrCopy(dir, folder, MAX_PATH);
    StrCopy(file, name, MAX_PATH);
    // The folder goes in whole as the folder part, with any drive it names, and the name keeps its
    // extension; hence the null drive and extension.
    PathMake(dst, dstChars, nullptr, dir, file, nullptr);
}

void PathGetProgramDir(char16_t* dst, unsigned dstChars)
{
    ASSERT(dst);
    ASSERT(dstChars);
    char16_t program[MAX_PATH];
    // The full path goes into a local buffer, so dst needs room only for the folder.
    PathGetProgramPath(program, MAX_PATH);
    PathGetDir(dst, program, dstChars);
}
