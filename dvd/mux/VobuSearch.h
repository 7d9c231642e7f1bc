// Fields of the navigation packs that depend on neighbouring VOBUs or on
// the whole VOB: search distances, the VOB's video times and, in menus, the
// button mode and colour table of the highlight information.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "base/object/Pointer.h"
#include "dvd/BitWriter.h"
#include "dvd/Fract.h"
#include "dvd/OutStream.h"

namespace dms {

class CDVDMenu;
class CDVDButton;

struct SVobuSearchRecord {
    SFract start;
    SFract end;
    uint64_t address = 0;  // byte address of the navigation pack
};

struct SPtmPatch {
    int64_t position = 0;
    peru::P<IOutStream> stream;
};

constexpr int32_t kVobuSearchEntries = 19;

// Search step of entry `index` (0: 120 s ... 18: 0.5 s).
SFract vobuSearchStep(int32_t index);

// Fills the 19 entries of one direction for record `current`, in step order.
void computeVobuSearch(bool forward, uint32_t* out, const std::vector<SVobuSearchRecord>& records, size_t current);

// Writes the first and last video presentation time into every patch place.
void patchVobVideoTimes(const std::vector<SPtmPatch>& patches, const SFract& first, const SFract& last);

void writeButtonMode(CBitWriter& writer, int32_t groups, int32_t type1, int32_t type2, int32_t type3);
void writeButtonColours(CBitWriter& writer, CDVDMenu* menu);
// 1-based position of the button in the menu; 0 for null, -1 when absent.
int32_t buttonOrdinal(CDVDMenu* menu, const CDVDButton* button);

}  // namespace dms
