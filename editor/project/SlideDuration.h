// The slideshow-wide timing and look of one project: picture and transition
// lengths, the automatic fit to the music, the transitions used, the global
// fade and Ken Burns switches, and the title.
#pragma once

#include <vector>

#include <wx/string.h>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "editor/plugins/PluginItem.h"

namespace med {

class CSlideDuration : public peru::CObject {
public:
    // The bounds the duration dialog offers.
    static constexpr double kMinPictureDuration = 1.0;
    static constexpr double kMaxPictureDuration = 10.0;
    static constexpr double kDefaultPictureDuration = 3.0;
    static constexpr double kMinTransitionDuration = 0.0;
    static constexpr double kMaxTransitionDuration = 5.0;
    static constexpr double kDefaultTransitionDuration = (kMinTransitionDuration + kMaxTransitionDuration) / 2;

    CSlideDuration();
    ~CSlideDuration() override;

    // The picture and transition lengths and the slideshow's total for
    // slideCount pictures over musicLength seconds of music.
    void compute(int slideCount, double musicLength, double& picture, double& transition, double& total) const;

    double getPictureDuration() const { return m_dPictureDuration; }
    void setPictureDuration(double seconds) { m_dPictureDuration = seconds; }
    // 0 while transitions are off.
    double getTransitionDuration() const { return m_bTransitionEnabled ? m_dTransitionDuration : 0.0; }
    void setTransitionDuration(double seconds) { m_dTransitionDuration = seconds; }
    double getProportion() const { return m_dProportion; }
    void setProportion(double proportion) { m_dProportion = proportion; }
    bool isAutoMode() const { return m_bAutoMode; }
    void setAutoMode(bool on) { m_bAutoMode = on; }
    bool isTransitionEnabled() const { return m_bTransitionEnabled; }
    void setTransitionEnabled(bool on) { m_bTransitionEnabled = on; }
    int getLoopCount() const { return m_nLoopCount; }
    void setLoopCount(int count) { m_nLoopCount = count; }
    bool isGlobalFadeInOut() const { return m_bGlobalFadeInOut; }
    void setGlobalFadeInOut(bool on) { m_bGlobalFadeInOut = on; }
    bool isKenBurns() const { return m_bKenBurns; }
    void setKenBurns(bool on) { m_bKenBurns = on; }
    peru::P<CPluginItem> getFixedTransition() const { return m_pFixedTransition; }
    // Null for none.
    void setFixedTransition(CPluginItem* item) { m_pFixedTransition = item; }
    std::vector<peru::P<CPluginItem>> getRandomTransitions() const { return m_randomTransitions; }
    void setRandomTransitions(const std::vector<peru::P<CPluginItem>>& items) { m_randomTransitions = items; }
    wxString getTitle() const { return m_sTitle; }
    void setTitle(const wxString& title) { m_sTitle = title; }
    bool isDefaultTitle() const { return m_bDefaultTitle; }
    void setDefaultTitle(bool isDefault) { m_bDefaultTitle = isDefault; }
    // The title the project's last disc had; empty while it has none of its own.
    wxString getDiscTitle() const { return m_sDiscTitle; }
    void setDiscTitle(const wxString& title) { m_sDiscTitle = title; }

private:
    double m_dPictureDuration = kDefaultPictureDuration;
    double m_dTransitionDuration = kDefaultTransitionDuration;
    double m_dProportion = 0.5;
    bool m_bAutoMode = false;
    bool m_bTransitionEnabled = true;
    int m_nLoopCount = 1;
    bool m_bGlobalFadeInOut = false;
    bool m_bKenBurns = false;
    peru::P<CPluginItem> m_pFixedTransition;
    std::vector<peru::P<CPluginItem>> m_randomTransitions;
    wxString m_sTitle;
    bool m_bDefaultTitle = false;
    wxString m_sDiscTitle;
};

}  // namespace med
