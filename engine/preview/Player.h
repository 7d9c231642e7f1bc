// STUB, to be replaced by the player with its render thread when that lands: the calls the
// preview makes, keeping only the state they report. No thread, nothing is rendered.
#pragma once

#include "engine/preview/PreviewInterfaces.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <vector>

namespace reelforge {

class CPlayer : public peru::CObject {
public:
    void start() {
        if (m_bRunning) return;
        m_bRunning = true;
        notify([](IPlayerListener* l) { l->onThreadStarted(); });
        setState(1);
    }
    void stopThread() {
        if (!m_bRunning) return;
        m_bRunning = false;
        m_nStateAtEnd = m_nState;
        setState(2);
    }
    void pause() {
        if (m_bRunning) setState(0);
    }
    void resume() {
        if (m_bRunning) setState(1);
    }
    void wake() {}
    void seek(double seconds) { m_dSeek = seconds; }
    void setMute(bool mute) { m_bMute = mute; }
    bool isMuted() { return m_bMute; }
    void setVolume(double volume) { m_dVolume = volume; }
    double getVolume() { return m_dVolume; }
    int32_t getState() { return m_nState; }
    bool setState(int32_t state) {
        const int32_t old = m_nState;
        if (old == state) return false;
        m_nState = state;
        notify([&](IPlayerListener* l) { l->onStateChanged(state, old); });
        return true;
    }
    void setSelector(IRendererSelector* selector) {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        m_pSelector = selector;
    }
    void addListener(IPlayerListener* listener) {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        if (std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
            m_listeners.push_back(listener);
    }
    void removeListener(IPlayerListener* listener) {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
    }
    void suspend() {
        const bool running = m_bRunning;
        stopThread();
        m_saved.push_back(running ? m_nStateAtEnd : 2);
    }
    void restore() {
        if (m_saved.empty()) return;
        const int32_t saved = m_saved.back();
        m_saved.pop_back();
        if (saved == 0) {
            if (m_nState == 2) start();
            pause();
        } else if (saved == 1) {
            if (m_nState == 2) start();
            else if (m_nState == 0) resume();
        } else if (saved == 2) {
            stopThread();
        }
    }

private:
    template <class F>
    void notify(F&& f) {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        for (IPlayerListener* l : m_listeners) f(l);
    }

    std::recursive_mutex m_lock;
    std::vector<IPlayerListener*> m_listeners;
    peru::P<IRendererSelector> m_pSelector;
    std::deque<int32_t> m_saved;
    bool m_bRunning = false;
    int32_t m_nState = 2;
    int32_t m_nStateAtEnd = 2;
    bool m_bMute = false;
    double m_dVolume = 1.0;
    double m_dSeek = 0;
};

}  // namespace reelforge
