// Path building over wide strings: paths of at most MAX_PATH characters with
// the parts drive, folder, name and extension (as split and joined by
// PathSplit and PathMake, base/os/win32/ospath.h). Results are joined anew,
// so "/" comes out as "\". The destination may be the source buffer; a null
// destination or source, or a size of 0, is fatal.
#pragma once

// src with ext added only when src has no extension.
void PathSetDefaultExt(char16_t* dst, const char16_t* src, const char16_t* ext, unsigned dstChars);
// src with its extension replaced by ext.
void PathSetExt(char16_t* dst, const char16_t* src, const char16_t* ext, unsigned dstChars);
// Drive, folder and name.
void PathRemoveExt(char16_t* dst, const char16_t* src, unsigned dstChars);
// Drive and folder (ending in "\"); empty for a bare file name.
void PathGetDir(char16_t* dst, const char16_t* src, unsigned dstChars);
// Name and extension.
void PathGetFilename(char16_t* dst, const char16_t* src, unsigned dstChars);
// The folder joined with the name by one "\".
void PathAddFilename(char16_t* dst, const char16_t* folder, const char16_t* name,
                     unsigned dstChars);
// Drive and folder of the program file.
void PathGetProgramDir(char16_t* dst, unsigned dstChars);
