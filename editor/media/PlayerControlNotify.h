// The player panel's side of its skinned controls: a control tells it when
// it must be repainted and which command the user gave.
#pragma once

namespace mpl {

class IPlayerControl;

class IControlNotify {
public:
    virtual ~IControlNotify() = default;
    // The control changed its look or size: repaint.
    virtual void onControlResized(IPlayerControl* control) = 0;
    virtual void onControlCommand(IPlayerControl* control, int command) = 0;
};

}  // namespace mpl
