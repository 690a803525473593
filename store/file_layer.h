// The file layer: one descriptor, opened and closed again within one step
// of an operation. Only regular files open (nothing that could block). Every function returns 0 for success, 1 when no file is
// open or an open failed, 2 when a read or write failed.
#pragma once

#include <cstdint>
#include <cstdio>

struct FILE_LAYER {
    std::FILE* file;  // the one file open; null when none is
};

void FileInit(FILE_LAYER* files);  // nothing open
void FileClose(FILE_LAYER* files);
int FileOpenRead(FILE_LAYER* files, const char* path);
int FileOpenWrite(FILE_LAYER* files, const char* path);  // existing file, position 0, no truncation
int FileCreate(FILE_LAYER* files, const char* path);     // created or emptied
int FileRead(FILE_LAYER* files, void* buffer, int32_t count);  // 0 only when exactly count bytes came
int FileWrite(FILE_LAYER* files, const void* buffer, int32_t count);
int FileSeekEnd(FILE_LAYER* files);
int FileSeekStart(FILE_LAYER* files, int32_t offset);  // 0; 1 no file; 2 the seek failed
int FileMeasure(FILE_LAYER* files, int32_t* size);     // seek to the end and report it: 0; 1 no file; 2 failed or too large
int FileExists(const char* path);                      // 0 when the path exists

// Size and modification time of a file, to tell whether it has changed.
struct FILE_STAMP {
    int64_t size;
    int64_t modified;  // in the platform's own file-time units
};
int FileStampOf(const char* path, FILE_STAMP* stamp);  // 0; 1 when the file's status cannot be had
