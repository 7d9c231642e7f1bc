// VTS_nn_0.IFO: one title set's titles, program chains, menus, time maps
// and address tables.
#pragma once

#include "dvd/ifo/DVDIFOBase.h"

namespace dms {

class CDVDIFO_VTS : public CDVDIFOBase {
public:
    explicit CDVDIFO_VTS(CDVDTitle* title);

    int64_t build(int32_t index) override;

protected:
    void writeHeader() override;

private:
    void writePartOfTitleSearchTable();
};

// The writer of the video manager for index -1, else of that title set.
peru::P<IInfoFileWriter> createInfoFileWriter(CDVDTitle* title, int32_t index);

}  // namespace dms
