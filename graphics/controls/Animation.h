// Frame animations: a counted sequence of bitmaps read from a zip archive of
// numbered pictures, and the window that plays one with a timer.
#pragma once

#include <vector>

#include <wx/bitmap.h>
#include <wx/filename.h>
#include <wx/timer.h>
#include <wx/window.h>
#include <wx/xrc/xmlres.h>

#include "base/object/Base.h"
#include "base/object/Pointer.h"

namespace graphics::components {

class CAnimation : public peru::CObject {
public:
    explicit CAnimation(int interval = 0);
    ~CAnimation() override;

    // Replaces the frames by the pictures of the archive, in the order of
    // the numbers in their names; true when at least one was read. Pictures
    // are scaled to fit into size when either side of it is 0 or more.
    bool load(const wxFileName& file, const wxSize& size = wxSize(-1, -1));
    // An owned frame is deleted with the animation.
    void addFrame(wxBitmap* frame, bool owned);
    void clear();
    bool isEmpty() const { return m_frames.empty(); }
    size_t getFrameCount() const { return m_frames.size(); }
    // Advances; false at the last frame.
    bool next();
    void rewind() { m_nIndex = 0; }
    int getIndex() const { return m_nIndex; }
    // Null past the end.
    wxBitmap* getCurrentFrame() const;
    // Milliseconds: the given interval, or one second shared by the frames
    // when it is 0 or less; 1000 without frames.
    int getInterval() const;
    void setLooping(bool on) { m_bLooping = on; }
    bool isLooping() const { return m_bLooping; }

    // The frame number of an entry name: its digits read as one decimal
    // number; 0 without digits or when they do not fit an int.
    static int frameNumber(const wxString& name);

private:
    std::vector<wxBitmap*> m_ownedFrames;
    std::vector<wxBitmap*> m_frames;
    int m_nIndex = 0;
    int m_nInterval;
    bool m_bLooping = false;
};

class CAnimationControl : public wxWindow {
public:
    static constexpr int kTimerId = 6499;

    // Without a window; the resource handler creates it.
    CAnimationControl();
    explicit CAnimationControl(wxWindow* parent);
    ~CAnimationControl() override;

    // Runs only with an animation that has frames.
    void start();
    void stop();
    bool isRunning() const { return m_pTimer->IsRunning(); }
    peru::P<CAnimation> getAnimation() const { return m_pAnimation; }
    // Keeps the running state; the new animation starts at its first frame.
    void setAnimation(const peru::P<CAnimation>& animation);
    void setAnimationFrames(const std::vector<wxBitmap*>& frames, int interval, bool owned);
    void setRepeat(bool on) { m_bRepeat = on; }
    bool getRepeat() const { return m_bRepeat; }
    wxTimer& getTimer() { return *m_pTimer; }

private:
    void init();
    void onPaint(wxPaintEvent& event);
    void onTimer(wxTimerEvent& event);

    wxTimer* m_pTimer = nullptr;
    peru::P<CAnimation> m_pAnimation;
    bool m_bRepeat = true;

    wxDECLARE_EVENT_TABLE();
};

class CAnimationControlXmlHandler : public wxXmlResourceHandler {
public:
    CAnimationControlXmlHandler();
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override;

private:
    wxDECLARE_DYNAMIC_CLASS(CAnimationControlXmlHandler);
};

}  // namespace graphics::components
