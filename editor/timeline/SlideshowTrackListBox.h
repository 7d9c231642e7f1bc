// The slideshow's time line: every picture gets one length, a transition of
// one common length sits between each two neighbours, and the picture row is
// laid out again from time 0 whenever pictures move, leave or the lengths
// change. It wraps into lines like a storyboard.
#pragma once

#include <vector>

#include "editor/project/SlideDuration.h"
#include "editor/timeline/TrackListBox.h"

namespace med {

class CSlideshowTrackListBox : public CTrackListBox {
public:
    // Posted to the parent after every layout.
    static constexpr int kLaidOutEventId = 6366;
    static constexpr double kZoom = 25.0;

    CSlideshowTrackListBox(wxWindow* parent, ITracklistBoxMenuListener* menuListener, CSlideDuration* slideDuration);
    ~CSlideshowTrackListBox() override;

    // transition null: each gap draws one from the slide settings' chosen
    // list, else from the catalogue's transitions.
    void layoutSlideshow(CPluginItem* transition, double pictureDuration, double transitionDuration);
    void setDurations(double pictureDuration, double transitionDuration);
    peru::P<CPluginItem> getTransition() const { return m_pTransition; }
    double getPictureDuration() const { return m_dPictureDuration; }

    void writeTracks(ITracklistWriter* writer) override;
    std::vector<peru::P<CTrackListBoxVideoItem>> getVideoItemsAt(double time) const override;
    double getTransitionDuration(int) const override { return m_dTransitionDuration; }
    void endUpdate() override;
    void removeItemAt(int row, int index) override;
    void deleteSelectedItems() override;
    void endDrag(bool cancelled) override;
    void fillContextMenu(CDynamicRowListBoxRowItem* item, wxMenu& menu, bool& show) override;

private:
    // Null when there is nothing to draw from.
    peru::P<CPluginItem> drawTransition(const std::vector<peru::P<CPluginItem>>& chosen,
                                        const std::vector<peru::P<CPluginItem>>& catalogue);
    void layoutAgain() { layoutSlideshow(m_pTransition.get(), m_dPictureDuration, m_dTransitionDuration); }
    bool hasVideoItems() const;

    peru::P<CPluginItem> m_pTransition;
    double m_dTransitionDuration = 0.0;
    double m_dPictureDuration = 0.0;
    peru::P<CSlideDuration> m_pSlideDuration;
};

}  // namespace med
