// What the authoring tasks need of the VOB and information-file writers,
// and the factory that makes them for one create run.
#pragma once

#include <cstdint>
#include <string>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "dvd/OutStream.h"

namespace dms {

class CDVDTitle;
class CDVDMovie;
class CTask;
class IFileAllocator;
class IMedia;
class SCellRecord;

// The VOB files of one VOB set.
class IVobDestination : public virtual peru::IBase {
public:
    // Bytes written into the VOB set so far.
    virtual int64_t getSize() = 0;
    // Leaves the menu VOB and opens the first title VOB file.
    virtual void startTitleVobs() = 0;
    // Ends the VOB of one movie.
    virtual void finishVob() = 0;
    // The task that multiplexes one cell of the media into this set.
    virtual peru::P<CTask> createAddMediaTask(CDVDTitle* owner, IMedia* media, SCellRecord* cell) = 0;
    // Closes the files; called once the set is complete.
    virtual void close() = 0;
};

// Builds and writes one IFO file (and its BUP copy).
class IInfoFileWriter : public virtual peru::IBase {
public:
    virtual CDVDTitle* getTitle() = 0;
    virtual void addCell(CDVDMovie* movie, SCellRecord* cell, bool menu) = 0;
    // Builds the whole file into memory; answers its length in bytes.
    virtual int64_t build(int32_t index) = 0;
    virtual void writeTo(IOutStream* stream) = 0;
};

class IAuthoringFactory : public virtual peru::IBase {
public:
    // index: -1 for the video manager, else the title set number.
    virtual peru::P<IVobDestination> createVobDestination(IFileAllocator* allocator, int32_t index) = 0;
    // The VMG writer when index is -1, else that title set's writer.
    virtual peru::P<IInfoFileWriter> createInfoFileWriter(CDVDTitle* title, int32_t index) = 0;
};

// "VIDEO_TS.VOB" for index -1, else "VTS_nn_m.VOB".
std::u16string vobFileName(int32_t index, int32_t fileIndex);
// "VIDEO_TS" for index -1, else "VTS_nn_0".
std::u16string infoFileBaseName(int32_t index);

}  // namespace dms
