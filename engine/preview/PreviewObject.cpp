// The preview object: content and entries, events, options, the buffer chain and the
// host surface's calls.
#include "engine/preview/PreviewObject.h"

#include "base/object/Cast.h"
#include "engine/core/ForeignErrors.h"
#include "engine/core/Utilities.h"
#include "engine/preview/Player.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace reelforge {

// What the player, the entry renderers and the caches hold of the preview: a reference to
// this link, never to the preview, so that releasing the preview frees it. Forwards to the
// preview until it is cut.
class CPreview::CPreviewLink : public peru::CObject,
                               public virtual IRendererSelector,
                               public virtual IPlayerListener,
                               public virtual IBufferChain,
                               public virtual IAutoCacheListener {
public:
    explicit CPreviewLink(CPreview* preview) : m_pPreview(preview) {}
    // From here on the forwarded calls do nothing, and the getters answer -1 or null. A call that
    // has already loaded the pointer still runs to its end, which is why the destructor stops the
    // render thread before it cuts.
    void cut() { m_pPreview = nullptr; }

    // Nothing to prepare: the selection is looked up afresh in each getter below.
    void activate() override {}
    int32_t getSelectedIndex() override {
        CPreview* p = m_pPreview;
        return p ? p->getSelectedIndex() : -1;
    }
    void getAudioRenderer(peru::P<IAudioRenderer>& result) override {
        // Cleared first, so that after the cut the caller gets null and not the renderer it held
        // before.
        result = nullptr;
        forward([&](CPreview* p) { p->getAudioRenderer(result); });
    }
    void getRenderer(peru::P<IAnimationRenderer>& result) override {
        result = nullptr;
        forward([&](CPreview* p) { p->getRenderer(result); });
    }
    void deactivate() override {}

    void onThreadStarted() override { forward([](CPreview* p) { p->onThreadStarted(); }); }
    void onNothingSelected() override { forward([](CPreview* p) { p->onNothingSelected(); }); }
    void onOpening(int32_t entry) override { forward([&](CPreview* p) { p->onOpening(entry); }); }
    void onOpened(int32_t entry, IPlayInfo* info) override { forward([&](CPreview* p) { p->onOpened(entry, info); }); }
    void onStarted() override { forward([](CPreview* p) { p->onStarted(); }); }
    void onLooped() override { forward([](CPreview* p) { p->onLooped(); }); }
    void onBeforeFrame() override { forward([](CPreview* p) { p->onBeforeFrame(); }); }
    void onAfterFrame() override { forward([](CPreview* p) { p->onAfterFrame(); }); }
    void onClosed() override { forward([](CPreview* p) { p->onClosed(); }); }
    void onStateChanged(int32_t newState, int32_t oldState) override {
        forward([&](CPreview* p) { p->onStateChanged(newState, oldState); });
    }
    void onError(const CError& error) override { forward([&](CPreview* p) { p->onError(error); }); }

    void setBufferSize(int32_t width, int32_t height) override {
        forward([&](CPreview* p) { p->setBufferSize(width, height); });
    }
    uint8_t* getBackBuffer() override {
        CPreview* p = m_pPreview;
        return p ? p->getBackBuffer() : nullptr;
    }
    void present() override { forward([](CPreview* p) { p->present(); }); }

    void onCacheState(bool caching) override { forward([&](CPreview* p) { p->onCacheState(caching); }); }
    void onCacheProgress(double fraction) override { forward([&](CPreview* p) { p->onCacheProgress(fraction); }); }
    void onCacheFinished() override { forward([](CPreview* p) { p->onCacheFinished(); }); }

private:
    template <class F>
    void forward(F&& f) {
        // The pointer is loaded once, so the test and the call use the same value even when cut()
        // runs in between.
        if (CPreview* p = m_pPreview) f(p);
    }
    std::atomic<CPreview*> m_pPreview;
};

// Holds one permit at most: two releases in a row still let just one tryAcquire through. That
// allows play() to release without knowing whether a notice is outstanding.
void CPaintSemaphore::release() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_bFree = true;
    }
    m_changed.notify_one();
}

bool CPaintSemaphore::tryAcquire(int milliseconds) {
    std::unique_lock<std::mutex> guard(m_lock);
    // The condition is tested before waiting and after each wake-up, so an earlier release is not
    // missed and a spurious wake-up does not count. On a timeout the permit is left as it was.
    if (!m_changed.wait_for(guard, std::chrono::milliseconds(milliseconds), [this] { return m_bFree; }))
        return false;
    m_bFree = false;
    return true;
}

// In state 0 commands 6, 8, 9 and 10 are allowed, in state 1 commands 7 and 9, in state 2 command
// 6 alone. Unknown commands are refused in any state.
bool canDoInState(int32_t command, int32_t state) {
    switch (command) {
        case 6: return state != 1;
        case 7: return state == 1;
        case 8:
        case 10: return state == 0;
        case 9: return state != 2;
        default: return false;
    }
}

namespace {

// Weights for one step of the panel's fade, applied in onBeforeFrame. They add up to 1.1, so under
// a constant target the alpha settles at 1.5 times that target: from 0.5 with target 0.5 it goes
// to 0.55, then 0.59, and approaches 0.75.
constexpr double kPanelAlphaStepTarget = 0.3;
constexpr double kPanelAlphaStepKeep = 0.8;

// Taken from the steady clock, so changes to the system time do not disturb it. The starting point
// is arbitrary; just the differences between two values mean something.
uint64_t tickMilliseconds() {
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

}  // namespace

// ---- creation and destruction ---------------------------------------------------------------

CPreview::CPreview(IPreviewAnimationFactory* animationFactory, IPreviewXMLAudioFactory* audioFactory,
                   IPlayerServices* services)
    : m_pAnimationFactory(animationFactory),
      m_pAudioFactory(audioFactory),
      m_pDisplay(new CDisplaySystemInfo(CDisplaySystemInfo::kFormatDVD, CDisplaySystemInfo::kNormNTSC,
                                        CDisplaySystemInfo::kAspect4to3)) {
    m_pDisplay->release();  // the holder keeps the one reference
    m_pPlayer = new CPlayer(services);
    m_pPlayer->release();
    m_pLink = new CPreviewLink(this);
    m_pLink->release();
    m_pPlayer->setSelector(m_pLink.get());
    m_pPlayer->addListener(m_pLink.get());
}

CPreview::~CPreview() {
    // The render thread goes first, then the player forgets the preview.
    try {
        m_pPlayer->stopThread();
        m_pPlayer->removeListener(m_pLink.get());
        m_pPlayer->setSelector(nullptr);
    } catch (...) {
    }
    // Reached even when stopping the player threw, since an exception must not leave a destructor.
    // Whoever still holds the link after this calls into nothing. The cut comes before the entries
    // are cleared, so nothing they report while going away reaches the half-destroyed preview.
    m_pLink->cut();
    {
        ccr::CLockHolder content(m_entries.getLock());
        clearEntries();
    }
    m_pPlayer = nullptr;
    m_pLink = nullptr;
}

// ---- events and failures ------------------------------------------------------------------

namespace {
// The previews whose listener this thread is inside, so that a listener may replace itself.
thread_local std::vector<const CPreview*> t_callingPreviews;
}  // namespace

// Tells the listener about a state and sub state, then stores them. The listener runs without the
// state lock, so it may call back into the preview. It is called for each event, even when neither
// value has changed.
void CPreview::event(int32_t state, int32_t subState) {
    PreviewListener listener;
    void* user;
    int32_t previousState, previousSubState;
    {
        ccr::CLockHolder guard(m_stateLock);
        listener = m_pListener;
        user = m_pListenerUser;
        previousState = m_nState;
        previousSubState = m_nSubState;
        if (listener) {
            // Counted while the state lock is still held: setListener swaps the listener under
            // that same lock, so it either replaces the listener before this copy was made or
            // finds the call counted and waits for it.
            std::lock_guard<std::mutex> calls(m_callLock);
            ++m_nCallsRunning;
        }
    }
    if (listener) {
        // Ends the call in a destructor, so that a listener that throws is not counted as running
        // for good, which would leave setListener waiting.
        struct SCallEnd {
            CPreview* self;
            ~SCallEnd() {
                t_callingPreviews.pop_back();
                std::lock_guard<std::mutex> calls(self->m_callLock);
                --self->m_nCallsRunning;
                self->m_callsDone.notify_all();
            }
        };
        t_callingPreviews.push_back(this);
        SCallEnd end{this};
        listener(user, state, subState, previousState, previousSubState);
    }
    // Stored after the listener has returned: during the call, getSubState and currentState still
    // answer the previous values, the same ones the listener was given.
    ccr::CLockHolder guard(m_stateLock);
    m_nState = state;
    m_nSubState = subState;
}

int32_t CPreview::currentState() {
    ccr::CLockHolder guard(m_stateLock);
    return m_nState;
}

// Turns a caught exception into the last error and an event with sub state 2. Loading failures
// pass stopping as true to end playback as well; the other callers let it go on.
void CPreview::handleCaught(std::exception_ptr caught, bool stopping) noexcept {
    try {
        CError error = toEngineError(caught);
        // Stopped before the error is stored: stop() is guarded and may record a failure of its
        // own, which the original one then replaces.
        if (stopping) stop();
        {
            ccr::CLockHolder guard(m_stateLock);
            m_pLastError = std::make_unique<CError>(error);
        }
        setLastError(error);
        event(currentState(), 2);
    } catch (...) {
        // not even the report fits: the previous last error stays
    }
}

// Wraps the calls the host makes, so that exceptions do not reach it: a failure becomes the last
// error and an event instead. Since handleCaught does not throw either, guarded calls may be
// nested, and a failure is reported once, by the innermost.
template <class F>
void CPreview::guarded(F&& work) noexcept {
    try {
        work();
    } catch (...) {
        handleCaught(std::current_exception(), false);
    }
}

// Answers a copy, so a later failure cannot change the error the caller is reading. Null means
// that no error is stored or that the copy could not be made.
IError* CPreview::getLastError() {
    try {
        ccr::CLockHolder guard(m_stateLock);
        return m_pLastError ? new CError(*m_pLastError) : nullptr;
    } catch (...) {
        return nullptr;
    }
}

// ---- content ------------------------------------------------------------------------------

bool CPreview::loadContent(const char* xml, IReelforgeContext* context) {
    try {
        {
            // The block ends before loadSequence is called, because that suspends the player first
            // and takes the content lock second. Holding the lock across the call would reverse
            // this order, while the render thread itself needs the lock to fetch its renderers.
            ccr::CLockHolder content(m_entries.getLock());
            // Null counts as empty text. The text is stored before parsing, so reload() sees that
            // content was given even if the parse fails.
            m_sContent = xml ? xml : "";
            m_pContext = peru::cast<IReelforgeContextInt>(context);
            resetPosition();
            m_document.Clear();
            parseDocumentText(m_document, "content", m_sContent.c_str());
        }
        loadSequence();
        return true;
    } catch (...) {
        handleCaught(std::current_exception(), true);
        return false;
    }
}

// Builds the entries anew from the document already parsed, after an option or the surface size
// has changed. The stored text is tested for being empty but not parsed again.
void CPreview::reload() {
    {
        ccr::CLockHolder content(m_entries.getLock());
        // Before any content is given there is nothing to rebuild, so setting an option early just
        // stores it and raises no error about a missing root.
        if (m_sContent.empty()) return;
    }
    try {
        loadSequence();
    } catch (...) {
        handleCaught(std::current_exception(), true);
    }
}

// Marks the frame size as unknown with -1 and drops the entries. The state lock is given up before
// m_entries takes the content lock: elsewhere the content lock is taken first and the state lock
// inside it, and the reverse order could deadlock.
void CPreview::clearEntries() {
    {
        ccr::CLockHolder state(m_stateLock);
        m_nFrameWidth = m_nFrameHeight = -1;
    }
    m_entries.clear();
}

void CPreview::loadSequence() {
    // Declared before the content lock and therefore destroyed after it, so the player stays
    // suspended until the new entries are complete and the lock is free.
    CPlayerSuspension suspended(m_pPlayer.get());

    ccr::CLockHolder content(m_entries.getLock());
    // Read before clearing, which resets the selection; reselect() at the end needs it.
    const int32_t previous = m_entries.getSelectedMenu();
    // The old entries go before the new content is checked. If a required element is missing, the
    // throw leaves the preview without entries, not with those of the former content.
    clearEntries();
    const TiXmlElement* root = m_document.RootElement();
    if (!root) throw CError(5, &m_document, "content");
    const TiXmlElement* displayElement = root->FirstChildElement("display-system");
    if (!displayElement) throw CError(0, root, "display-system");
    peru::P<CDisplaySystemInfo> display = readDisplaySystem(displayElement);
    {
        ccr::CLockHolder state(m_stateLock);
        m_pDisplay = display;
        m_nFrameWidth = display->getWidth();
        m_nFrameHeight = display->getHeight();
        m_nFrameRateNumerator = display->getFrameRateNumerator();
        m_nFrameRateDenominator = display->getFrameRateDenominator();
        // The pixel shape the disc is flagged with, so that pictures fit as on the disc.
        m_nPixelAspectNumerator = display->getStoragePixelAspectNumerator();
        m_nPixelAspectDenominator = display->getStoragePixelAspectDenominator();
    }
    {
        // The canvas is not rebuilt here. The flag leaves that to recreateIfFlagged, which runs
        // when the host next paints or takes a frame.
        std::lock_guard<std::mutex> flag(m_recreateLock);
        m_bRecreate = true;
    }
    // Has to follow the block that stores the frame size, which it reads, and come before the
    // settings, which take its result.
    computeOutputSize();

    // The factories learn the element before build() uses them to make the entries; it is null
    // when the content has none.
    const TiXmlElement* infile = root->FirstChildElement("infile");
    if (m_pAnimationFactory) m_pAnimationFactory->setInfile(infile);
    if (m_pAudioFactory) m_pAudioFactory->setInfile(infile);

    SEntrySettings settings;
    settings.context = m_pContext.get();
    settings.animationFactory = peru::tryCast<IAnimationFactory>(m_pAnimationFactory.get());
    settings.previewFactory = m_pAnimationFactory.get();
    settings.audioFactory = m_pAudioFactory.get();
    // The entries get the link, not the preview, as output and cache listener, so they hold no
    // reference that would keep the preview alive.
    settings.output = m_pLink.get();
    settings.cacheListener = m_pLink.get();
    settings.buffered = m_bBufferedPlayback != 0;
    {
        ccr::CLockHolder state(m_stateLock);
        settings.width = m_nOutputWidth;
        settings.height = m_nOutputHeight;
        settings.rateNumerator = m_nFrameRateNumerator;
        settings.rateDenominator = m_nFrameRateDenominator;
        settings.pixelAspectX = m_nPixelAspectNumerator;
        settings.pixelAspectY = m_nPixelAspectDenominator;
        settings.cacheAnimations = m_nCacheAnimations == 1;
    }
    m_entries.setFrameSize(display->getWidth(), display->getHeight());
    m_entries.build(root, settings);
    // The selection survives while it still names an entry; with no entries nothing is selected.
    m_entries.reselect(previous);
}

// Chooses the size the entries render at. Mode 0 takes the content's frame size, mode 2 the size
// given to setSize, and any other mode fits the frame into the host surface without enlarging it.
// Answers whether the size changed.
bool CPreview::computeOutputSize() {
    ccr::CLockHolder state(m_stateLock);
    int32_t width = m_nFrameWidth, height = m_nFrameHeight;
    if (m_nRenderMode == 2) {
        width = m_nRequestedWidth;
        height = m_nRequestedHeight;
    } else if (m_nRenderMode != 0) {
        const SFitResult fit = fitFrame(m_nFrameWidth, m_nFrameHeight, 1.0, m_nClientWidth, m_nClientHeight);
        // Clearing the lowest bit makes the width even, and the lower bounds keep both sides
        // positive when the surface is tiny. For a 720 x 576 frame a fit of 641 x 512 becomes 640
        // x 512, while one of 801 x 640 becomes 800 wide, exceeds 720 and falls back to 720 x 576.
        width = std::max(fit.width & ~1, 2);
        height = std::max(fit.height, 1);
        if (m_nFrameWidth < width) {
            width = m_nFrameWidth;
            height = m_nFrameHeight;
        }
    }
    const bool changed = width != m_nOutputWidth || height != m_nOutputHeight;
    m_nOutputWidth = width;
    m_nOutputHeight = height;
    return changed;
}

void CPreview::getOutputSize(int32_t& width, int32_t& height) {
    ccr::CLockHolder state(m_stateLock);
    width = m_nOutputWidth;
    height = m_nOutputHeight;
}

// The element belongs to m_document and is valid until loadContent next clears it; the lock no
// longer protects it once this returns.
const TiXmlElement* CPreview::getInfileElement() {
    ccr::CLockHolder content(m_entries.getLock());
    const TiXmlElement* root = m_document.RootElement();
    return root ? root->FirstChildElement("infile") : nullptr;
}

// ---- options and geometry -----------------------------------------------------------------

void CPreview::changeOption(int32_t& option, int32_t value, bool toFactory) {
    // The new value is stored and passed to the factory before reload(), because the entries are
    // built from both. The content lock is released first, since reload() suspends the player
    // again before taking it.
    guarded([&] {
        CPlayerSuspension suspended(m_pPlayer.get());
        {
            ccr::CLockHolder content(m_entries.getLock());
            {
                ccr::CLockHolder state(m_stateLock);
                option = value;
            }
            if (toFactory && m_pAnimationFactory) m_pAnimationFactory->setMode(value);
        }
        reload();
    });
}

void CPreview::setPreviewClips(int32_t value) { changeOption(m_nPreviewClips, value, true); }
void CPreview::setCacheAnimations(int32_t value) { changeOption(m_nCacheAnimations, value, false); }
void CPreview::setRenderMode(int32_t mode) { changeOption(m_nRenderMode, mode, false); }

int32_t CPreview::getPreviewClips() {
    ccr::CLockHolder state(m_stateLock);
    return m_nPreviewClips;
}
int32_t CPreview::getCacheAnimations() {
    ccr::CLockHolder state(m_stateLock);
    return m_nCacheAnimations;
}
int32_t CPreview::getRenderMode() {
    ccr::CLockHolder state(m_stateLock);
    return m_nRenderMode;
}
// Does not reload, unlike the options above: the value takes effect when loadSequence next fills
// the entry settings.
void CPreview::setBufferedPlayback(uint8_t value) { m_bBufferedPlayback = value; }
uint8_t CPreview::isBufferedPlayback() { return m_bBufferedPlayback; }

// Stores the size for mode 2 without applying it; computeOutputSize picks it up at the next load
// or reload.
void CPreview::setSize(int32_t width, int32_t height) {
    ccr::CLockHolder state(m_stateLock);
    m_nRequestedWidth = width;
    m_nRequestedHeight = height;
}

int32_t CPreview::getDisplayWidth() {
    ccr::CLockHolder state(m_stateLock);
    return m_pDisplay->getWidth();
}
int32_t CPreview::getDisplayHeight() {
    ccr::CLockHolder state(m_stateLock);
    return m_pDisplay->getHeight();
}
// Answers -1 after a load that failed in loadSequence, whereas getDisplayWidth goes on answering
// for the last display system read, at first the NTSC one from the constructor.
int32_t CPreview::getFrameWidth() {
    ccr::CLockHolder state(m_stateLock);
    return m_nFrameWidth;
}
int32_t CPreview::getFrameHeight() {
    ccr::CLockHolder state(m_stateLock);
    return m_nFrameHeight;
}

void CPreview::setText(int32_t id, const char* text) {
    guarded([&] { m_canvas.setText(id, utf8ToWide(text ? text : "")); });
}

void CPreview::setListener(PreviewListener listener, void* user) {
    {
        ccr::CLockHolder state(m_stateLock);
        m_pListener = listener;
        m_pListenerUser = user;
    }
    // The caller may free the old listener's data next: wait out the calls other threads
    // are making, but not one this thread is inside.
    const auto own = std::count(t_callingPreviews.begin(), t_callingPreviews.end(), this);
    std::unique_lock<std::mutex> calls(m_callLock);
    // A listener that replaces itself has own at 1: with just its own call running, 1 <= 1 passes
    // at once, and with a second thread inside, the count is 2 and this waits for that one. The
    // state lock is free by now, as the running listeners may need it to finish.
    m_callsDone.wait(calls, [&] { return m_nCallsRunning <= own; });
}

// Only the pointer is kept, and painting uses its copy after releasing the state lock, so the
// painter must outlive any paint under way.
void CPreview::setOverlayPainter(IPreviewOverlayPainter* painter) {
    ccr::CLockHolder state(m_stateLock);
    m_pPainter = painter;
}

void CPreview::setImage(const uint8_t* pixels, int32_t width, int32_t height, int32_t stride) {
    guarded([&] {
        ccr::CLockHolder buffers(m_bufferLock);
        m_still.clear();
        m_nStillWidth = m_nStillHeight = 0;
        // Raised even when the picture is removed or has the same size, so the canvas can tell a
        // new still from the one it drew last.
        ++m_nStillVersion;
        if (!pixels || width <= 0 || height <= 0) return;
        // The size members stay 0 until the pixels are in place. Rows are packed without gaps
        // whatever the stride: at width 100 and stride 416, 400 bytes are copied per row and 16
        // skipped. The 64-bit row offset also allows a negative stride, with pixels pointing at
        // the top row.
        m_still.resize(size_t(width) * height * 4);
        for (int32_t row = 0; row < height; ++row)
            std::memcpy(m_still.data() + size_t(row) * width * 4, pixels + int64_t(row) * stride, size_t(width) * 4);
        m_nStillWidth = width;
        m_nStillHeight = height;
    });
}

// ---- state and playback ---------------------------------------------------------------------

int32_t CPreview::getPlayerState() { return m_pPlayer->getState(); }

int32_t CPreview::getSubState() {
    ccr::CLockHolder state(m_stateLock);
    return m_nSubState;
}

void CPreview::clearSubState() { event(currentState(), 0); }

double CPreview::getDuration() {
    ccr::CLockHolder state(m_stateLock);
    return m_dDuration;
}

// While the host shows a frame this is the position of that frame, even if the render thread has
// presented a newer one; otherwise it is that of the last presented frame.
double CPreview::getPosition() {
    ccr::CLockHolder state(m_stateLock);
    return m_bShowing ? m_dComposedPosition : m_dPosition;
}

// The state and buffer locks are taken one after the other and not nested, as in present(). A
// position of 0 also makes composeFrame prefer the still picture, if there is one.
void CPreview::resetPosition() {
    {
        ccr::CLockHolder state(m_stateLock);
        m_dPosition = m_dFramePosition = 0;
    }
    ccr::CLockHolder buffers(m_bufferLock);
    m_dFrontPosition = 0;
}

void CPreview::seek(double seconds) {
    // The player is not called under the state lock: its notices take that lock.
    guarded([&] { m_pPlayer->seek(seconds); });
}

void CPreview::play() {
    guarded([&] {
        // A notice that was posted but not answered, for instance because its surface was
        // replaced, would keep the permit taken, and present() would then post no more frames.
        m_paint.release();
        resetPosition();
        m_pPlayer->start();
    });
}

void CPreview::pause() {
    guarded([&] { m_pPlayer->pause(); });
}

void CPreview::resume() {
    guarded([&] { m_pPlayer->resume(); });
}

void CPreview::stop() {
    guarded([&] {
        resetPosition();
        m_pPlayer->stopThread();
        ccr::CLockHolder buffers(m_bufferLock);
        // Blanks the last picture once the thread has stopped, so that no later present() can swap
        // an old frame in front. The buffers keep their size.
        if (m_nBufferWidth >= 1 && m_nBufferHeight > 0) std::fill(m_front.begin(), m_front.end(), uint8_t(0));
        m_dFrontPosition = 0;
    });
}

void CPreview::redraw() {
    guarded([&] { m_pPlayer->wake(); });
}

bool CPreview::canDo(int32_t command) { return canDoInState(command, getPlayerState()); }

void CPreview::setMute(uint8_t mute) {
    guarded([&] { m_pPlayer->setMute(mute != 0); });
}
uint8_t CPreview::isMuted() { return m_pPlayer->isMuted() ? 1 : 0; }
void CPreview::setVolume(double volume) {
    guarded([&] { m_pPlayer->setVolume(volume); });
}
double CPreview::getVolume() { return m_pPlayer->getVolume(); }

// ---- entries and navigation -------------------------------------------------------------------

int32_t CPreview::getEntryCount() { return m_entries.getEntryCount(); }
int32_t CPreview::getSelectedMenu() { return m_entries.getSelectedMenu(); }
int32_t CPreview::getEntryType(int32_t entry) { return m_entries.getEntryType(entry); }
int32_t CPreview::getEntryOrdinal(int32_t entry) { return m_entries.getEntryOrdinal(entry); }
int32_t CPreview::getEntryOfType(int32_t type, int32_t n) { return m_entries.getEntryOfType(type, n); }
int32_t CPreview::getEntryCountOfType(int32_t type) { return m_entries.getEntryCountOfType(type); }

void CPreview::selectMenu(int32_t entry) {
    guarded([&] {
        m_entries.selectMenu(entry);
        // An entry that is not there leaves nothing selected; said as an error, so a caller
        // that waits for its frames hears why none come.
        const int32_t count = m_entries.getEntryCount();
        // Entry -1 is the regular way to select nothing and so raises no error.
        if (entry != -1 && (entry < 0 || entry >= count)) {
            // Entry 5 with three entries reads "No entry 5: the content has 3 entries (0 to 2)";
            // without entries the range is left out.
            const std::string what = "No entry " + std::to_string(entry) + ": the content has " +
                                     std::to_string(count) + (count == 1 ? " entry" : " entries") +
                                     (count > 0 ? " (0 to " + std::to_string(count - 1) + ")" : std::string());
            throw CError(3, 0, nullptr, "entry", what.c_str(), nullptr);
        }
    });
}

void CPreview::handleKey(int32_t key) {
    guarded([&] { m_entries.handleKey(key); });
}

bool CPreview::hitTestSurfacePoint(int32_t x, int32_t y) {
    int32_t clientWidth, clientHeight, frameWidth, frameHeight;
    double pixelAspect;
    {
        // The geometry is copied and the lock released before m_entries.hitTest takes the content
        // lock, which must not be taken inside the state lock.
        ccr::CLockHolder state(m_stateLock);
        pixelAspect = pixelAspectLocked();
        clientWidth = m_nClientWidth;
        clientHeight = m_nClientHeight;
        frameWidth = m_nFrameWidth;
        frameHeight = m_nFrameHeight;
    }
    int32_t fx, fy;
    // A point that cannot be mapped to the frame stops here and leaves the selected button as it
    // is.
    return mapSurfacePoint(x, y, clientWidth, clientHeight, frameWidth, frameHeight, fx, fy, pixelAspect) &&
           m_entries.hitTest(fx, fy);
}

// ---- what the parts call ------------------------------------------------------------------------

void CPreview::getAudioRenderer(peru::P<IAudioRenderer>& result) {
    // Held across both calls, so that the selected number and the renderer belong to the same list
    // of entries even if a reload is waiting. getRenderer does the same.
    ccr::CLockHolder content(m_entries.getLock());
    m_entries.getAudioRenderer(m_entries.getSelectedMenu(), result);
}

void CPreview::getRenderer(peru::P<IAnimationRenderer>& result) {
    ccr::CLockHolder content(m_entries.getLock());
    m_entries.getRenderer(m_entries.getSelectedMenu(), result);
}

void CPreview::onCacheState(bool caching) {
    ccr::CLockHolder state(m_stateLock);
    // Below 0 means no caching, so no progress panel; from 0 up to but not including 1
    // composeFrame draws the panel.
    m_dCacheProgress = caching ? 0.0 : -1.0;
}

void CPreview::onCacheProgress(double fraction) {
    ccr::CLockHolder state(m_stateLock);
    m_dCacheProgress = fraction;
}

void CPreview::onCacheFinished() {
    ccr::CLockHolder state(m_stateLock);
    // At 1.0 the panel disappears. A finish reported while nothing was being cached leaves the -1
    // alone.
    if (m_dCacheProgress >= 0) m_dCacheProgress = 1.0;
}

void CPreview::setBufferSize(int32_t width, int32_t height) {
    ccr::CLockHolder buffers(m_bufferLock);
    // An unchanged size keeps both buffers, and with them the picture on show; a new size starts
    // both at zero.
    if (width == m_nBufferWidth && height == m_nBufferHeight) return;
    // A size that is not positive gives empty buffers, for which getBackBuffer answers null.
    // Widening before multiplying avoids 32-bit overflow; 720 x 576 takes 1658880 bytes.
    const size_t bytes = width > 0 && height > 0 ? size_t(width) * height * 4 : 0;
    m_front.assign(bytes, 0);
    m_back.assign(bytes, 0);
    m_nBufferWidth = width;
    m_nBufferHeight = height;
}

// The pointer is used after the lock is released. A present() turns its buffer into the front one
// and a size change replaces it, so it has to be fetched anew for each frame.
uint8_t* CPreview::getBackBuffer() {
    ccr::CLockHolder buffers(m_bufferLock);
    return m_back.empty() ? nullptr : m_back.data();
}

void CPreview::present() {
    double position;
    {
        ccr::CLockHolder state(m_stateLock);
        position = m_dFramePosition;
    }
    {
        ccr::CLockHolder buffers(m_bufferLock);
        // Swaps without copying: the back buffer now holds the frame shown before, not the one
        // just drawn. The position is set under the same lock, so composeFrame reads a picture and
        // its time together.
        m_front.swap(m_back);
        m_dFrontPosition = position;
    }
    {
        ccr::CLockHolder state(m_stateLock);
        m_dPosition = position;
    }
    // If the host has not finished the previous frame within 2 ms, no notice is posted and
    // rendering goes on. The frame stays in the front buffer and is seen if the host paints before
    // the next one replaces it.
    if (!m_paint.tryAcquire(2)) return;
    {
        // Posted under the lock, so that a surface being detached is not posted to.
        ccr::CLockHolder state(m_stateLock);
        if (m_pSurface) {
            m_pSurface->postFrameReady();
            // Returns with the permit still taken; onFrameReady gives it back after showing the
            // frame.
            return;
        }
    }
    // Without a surface the notice is kept for when there is one.
    m_paint.release();
}

void CPreview::onThreadStarted() {
    ccr::CLockHolder state(m_stateLock);
    m_dPanelAlpha = m_dPanelAlphaTarget = 0.5;
    m_pPlayInfo = nullptr;
}

void CPreview::onNothingSelected() { event(currentState(), 0); }

// Sub state 1 makes composeFrame show black with the opening text until onStarted sets it back to
// 0.
void CPreview::onOpening(int32_t) { event(currentState(), 1); }

void CPreview::onOpened(int32_t, IPlayInfo* info) {
    ccr::CLockHolder state(m_stateLock);
    // Kept until onClosed: onStarted reads the duration from it and onBeforeFrame the time of each
    // frame.
    m_pPlayInfo = info;
}

void CPreview::onStarted() {
    {
        ccr::CLockHolder state(m_stateLock);
        m_dDuration = m_pPlayInfo ? m_pPlayInfo->getDuration() : 0.0;
    }
    event(currentState(), 0);
}

void CPreview::onLooped() { resetPosition(); }

void CPreview::onBeforeFrame() {
    {
        ccr::CLockHolder state(m_stateLock);
        m_dPanelAlpha = kPanelAlphaStepTarget * m_dPanelAlphaTarget + kPanelAlphaStepKeep * m_dPanelAlpha;
        // The time is noted before the frame is drawn, and present() later attaches it to the
        // finished picture.
        if (m_pPlayInfo) m_dFramePosition = m_pPlayInfo->getTime();
    }
    // Sent for each frame, so the sub state 2 left by a failure lasts until the next frame is
    // rendered.
    event(currentState(), 0);
}

void CPreview::onAfterFrame() {}

void CPreview::onClosed() {
    {
        ccr::CLockHolder state(m_stateLock);
        m_dCacheProgress = -1;
        m_dDuration = 0;
        m_pPlayInfo = nullptr;
    }
    // Called after the state lock is released, and after the player has closed the entry, whose
    // resources may now go.
    if (m_pAnimationFactory) m_pAnimationFactory->releaseResources();
}

// Passes the current sub state on unchanged, so a state change that follows a failure still
// carries sub state 2.
void CPreview::onStateChanged(int32_t newState, int32_t) {
    int32_t subState;
    {
        ccr::CLockHolder state(m_stateLock);
        subState = m_nSubState;
    }
    event(newState, subState);
}

void CPreview::onError(const CError& error) {
    // Wrapped as an exception to share the path of caught failures. It must not ask for a stop:
    // this runs on the render thread, which would then wait for itself.
    handleCaught(std::make_exception_ptr(error), false);
}

double CPreview::getPanelAlpha() {
    ccr::CLockHolder state(m_stateLock);
    return m_dPanelAlpha;
}

// ---- the host surface -----------------------------------------------------------------------

void CPreview::setWindow(IHostSurface* surface) {
    ccr::CLockHolder state(m_stateLock);
    m_pSurface = surface;
    // Forgetting the old size makes checkSize treat the new surface as changed even when it is
    // just as large.
    m_nClientWidth = m_nClientHeight = 0;
    std::lock_guard<std::mutex> flag(m_recreateLock);
    m_bRecreate = true;
}

void CPreview::recreateIfFlagged() {
    {
        std::lock_guard<std::mutex> flag(m_recreateLock);
        if (!m_bRecreate) return;
        // Cleared before the rebuild, so that a request arriving during it is not lost but leads
        // to another one.
        m_bRecreate = false;
    }
    IHostSurface* surface;
    {
        ccr::CLockHolder state(m_stateLock);
        surface = m_pSurface;
    }
    int32_t width = 0, height = 0;
    // The surface is asked without the state lock, so the host may call the preview from inside.
    // Without a surface the canvas is rebuilt at 0 x 0.
    if (surface) surface->getClientSize(width, height);
    m_canvas.rebuild(width, height);
}

void CPreview::checkSize() {
    IHostSurface* surface;
    {
        ccr::CLockHolder state(m_stateLock);
        surface = m_pSurface;
    }
    if (!surface) return;
    int32_t width = 0, height = 0;
    surface->getClientSize(width, height);
    int32_t mode;
    {
        ccr::CLockHolder state(m_stateLock);
        // A zero size does not count as unchanged, so after setWindow the first call goes on to
        // the steps below.
        if (width == m_nClientWidth && height == m_nClientHeight && m_nClientWidth > 0 && m_nClientHeight > 0)
            return;
        // Stored before reload(), because computeOutputSize fits the frame into these values.
        m_nClientWidth = width;
        m_nClientHeight = height;
        mode = m_nRenderMode;
    }
    // In mode 1 the output follows the surface.
    if (mode != 0 && mode != 2) reload();
    m_canvas.rebuild(width, height);
}

void CPreview::composeFrame() {
    if (!m_canvas.isBuilt()) return;
    double position, cacheProgress, panelAlpha, pixelAspect;
    int32_t subState, state;
    IPreviewOverlayPainter* painter;
    {
        // Takes one consistent copy of the state, so that the drawing below can run without this
        // lock.
        ccr::CLockHolder guard(m_stateLock);
        pixelAspect = pixelAspectLocked();
        position = m_dPosition;
        subState = m_nSubState;
        cacheProgress = m_dCacheProgress;
        state = m_nState;
        panelAlpha = m_dPanelAlpha;
        painter = m_pPainter;
    }
    const int32_t playerState = m_pPlayer->getState();
    double composed = position;
    {
        ccr::CLockHolder buffers(m_bufferLock);
        // The still is shown when there is one and either the position is 0 or the player is in
        // state 2; otherwise the front buffer is drawn. The lock is held while drawing, so
        // present() cannot swap the buffers halfway through.
        if ((position != 0 && playerState != 2) || m_still.empty()) {
            // The frames hold the disc's pixels: shown as a television shows them.
            m_canvas.setPixelAspect(pixelAspect);
            m_canvas.drawFrame(m_front.empty() ? nullptr : m_front.data(), m_nBufferWidth, m_nBufferHeight);
            // The front buffer's own position: a present() since the state was copied may have
            // brought a newer frame than the one position belongs to.
            composed = m_dFrontPosition;
        } else {
            m_canvas.drawStill(m_still.data(), m_nStillWidth, m_nStillHeight, m_nStillVersion);
        }
    }
    {
        ccr::CLockHolder state(m_stateLock);
        m_dComposedPosition = composed;
    }
    // Removes the text of the previous frame; it comes back below if a status still applies.
    if (painter) painter->setOverlayText(this, u"");
    auto status = [&](const std::u16string& text) {
        if (painter) painter->setOverlayText(this, text.c_str());
        else m_canvas.drawCentredText(text);
    };
    if (subState == 1) {
        m_canvas.fillBlack();
        status(m_canvas.getText(CPreviewCanvas::kTextOpening));
    } else if (cacheProgress >= 0 && cacheProgress < 1) {
        m_canvas.drawProgressPanel(panelAlpha, cacheProgress);
    }
    // Left out while opening, when the status text is already in use.
    if (state == 3 && subState != 1) status(m_canvas.bufferingText(tickMilliseconds()));
}

// Lets the painter draw into the canvas pixels, on top of everything composeFrame put there, and
// then hands them to the host. The flag is passed on unchanged: 1 from onPaint, 0 from
// onFrameReady.
void CPreview::showComposed(int32_t flag) {
    IHostSurface* surface;
    IPreviewOverlayPainter* painter;
    {
        ccr::CLockHolder state(m_stateLock);
        surface = m_pSurface;
        painter = m_pPainter;
    }
    if (!surface || !m_canvas.isBuilt()) return;
    if (painter)
        painter->paintOverlay(this, m_canvas.getPixels(), m_canvas.getStride(), m_canvas.getWidth(),
                              m_canvas.getHeight(), flag);
    // The render thread may present the next frame while the host shows this one: the
    // position the host reads meanwhile is this frame's.
    struct SShowing {
        CPreview& preview;
        // The state lock is held just for setting the flag and not during show(), so the host can
        // call getPosition meanwhile. The destructor resets the flag even if show() throws.
        explicit SShowing(CPreview& p) : preview(p) { set(true); }
        ~SShowing() { set(false); }
        void set(bool showing) {
            ccr::CLockHolder state(preview.m_stateLock);
            preview.m_bShowing = showing;
        }
    } showing(*this);
    surface->show(m_canvas.getPixels(), m_canvas.getStride(), m_canvas.getWidth(), m_canvas.getHeight(), flag);
}

// Leaves the paint permit alone, unlike onFrameReady: this answers a request of the host, not a
// notice posted by present().
void CPreview::onPaint() {
    guarded([&] {
        recreateIfFlagged();
        checkSize();
        composeFrame();
        showComposed(1);
    });
}

void CPreview::onFrameReady() {
    // The next notice is allowed only once this frame is on the screen: a host
    // slower than the frame rate would otherwise be handed a new notice while it
    // shows each frame and never get back to its own events.
    struct SReleaseAfter {
        CPaintSemaphore& paint;
        ~SReleaseAfter() { paint.release(); }
    } releaseAfter{m_paint};
    guarded([&] {
        checkSize();
        recreateIfFlagged();
        composeFrame();
        showComposed(0);
    });
}

void CPreview::onMouseMove(int32_t x, int32_t y) {
    guarded([&] {
        {
            ccr::CLockHolder state(m_stateLock);
            // Sets the target alone; the panel moves towards it by one step per frame in
            // onBeforeFrame.
            m_dPanelAlphaTarget =
                m_canvas.isInPanel(x, y) ? CPreviewCanvas::kAlphaOverPanel : CPreviewCanvas::kAlphaElsewhere;
        }
        // Done after the state lock is released, as the hit test takes the content lock. Its
        // effect is to select the button under the pointer.
        hitTestSurfacePoint(x, y);
    });
}

void CPreview::onLeftButtonUp(int32_t x, int32_t y) {
    guarded([&] {
        // The hit test has already selected the button under the pointer, so Enter runs that
        // button's action. A click beside the buttons does nothing, even if one is still selected.
        if (hitTestSurfacePoint(x, y)) handleKey(CPreviewEntries::kEnter);
    });
}

void CPreview::onMouseLeave() {
    ccr::CLockHolder state(m_stateLock);
    m_dPanelAlphaTarget = CPreviewCanvas::kAlphaElsewhere;
}

}  // namespace reelforge
