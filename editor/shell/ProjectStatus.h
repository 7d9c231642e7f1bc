// The status window a project load or save reports its steps to.
#pragma once

namespace reelforge {
class IDecoderProgress;
}

namespace med {

class IProjectStatusWindow {
public:
    virtual ~IProjectStatusWindow() = default;
    // Shows step of count.
    virtual void setProgress(int step, int count) = 0;
    // Told about the decoders tried while a clip is analysed; may be null.
    virtual reelforge::IDecoderProgress* getDecoderProgress() = 0;
};

}  // namespace med
