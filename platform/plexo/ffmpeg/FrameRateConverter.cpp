// Frame-rate converter: output pictures sit on the grid k / rate; each shows the last input
// picture that began at or before its time, so pictures are repeated or dropped as needed.
// After "skiptotime" the grid starts at the target, with the picture on screen there.
#include <cmath>

#include "MediaFormats.h"
#include "PictureConverter.h"

namespace plexo::ffmpeg {

namespace {

constexpr double kSlack = 1e-4; // seconds: rounding of time stamps

class FrameRateConverter final : public MediaNode {
public:
    FrameRateConverter(Node& node, const std::string& type) : MediaNode(node, type) {
        m_in = addPort(false, "framerateconvert.in", describe("video"));
        m_out = addPort(true, "framerateconvert.out", describe("video"));
    }

protected:
    bool onCommand(Table& c) override {
        std::optional<double> t = skipTime(c);
        if (!t)
            return false;
        m_skip = *t;
        m_held = nullptr;
        m_before = nullptr;
        m_box.clear();
        return true;
    }

    bool step() override {
        Ref<Table> p = nextInput(m_in, m_out, m_box);
        if (!p)
            return true;
        handle(p);
        flush(m_out, m_box);
        return true;
    }

private:
    double slotTime(int64_t k) const { return static_cast<double>(k) * m_rate.den / m_rate.num; }

    void emitHeld(double until) {
        // a jump in time must not flood the queue: ten minutes of repeats at most
        for (int n = 0; slotTime(m_slot) < until - kSlack && n < 15000; ++n) {
            Ref<Table> o = m_held->clone();
            o->setDouble("presentationtime", slotTime(m_slot++));
            setRational(*o, "framerate", m_rate);
            m_box.push_back(o);
        }
    }

    void handle(const Ref<Table>& p) {
        bool hasData = static_cast<bool>(p->get("data"));
        double t = p->getDouble("presentationtime", m_heldTime + m_inputStep);
        if (hasData && m_skip >= 0 && t < m_skip - kSlack) {
            m_before = p; // before the skip target; the last one is still shown at the target
            m_beforeTime = t;
            return;
        }
        Ref<Table> want = wanted(m_out);
        AVRational rate;
        if (!getRational(*want, "framerate", rate)) {
            // no rate asked for: pictures go on as they come
            if (m_skip >= 0 && m_before && (!hasData || t > m_skip + kSlack))
                m_box.push_back(m_before);
            m_box.push_back(p);
            if (hasData || p->getInt("endofstream", 0))
                endSkip();
            return;
        }
        if (m_held && av_cmp_q(rate, m_rate) != 0)
            m_held = nullptr; // the rate changed: start a new grid
        m_rate = rate;
        if (!hasData) {
            if (p->getInt("endofstream", 0) && !m_held && m_skip >= 0 && m_before)
                startGrid(m_before, m_beforeTime, m_skip);
            if (p->getInt("endofstream", 0) && m_held) {
                AVRational in;
                double step = getRational(*m_held, "framerate", in) ? av_q2d(av_inv_q(in)) : m_inputStep;
                emitHeld(m_heldTime + step);
            }
            Ref<Table> o = p->clone();
            setRational(*o, "framerate", m_rate);
            m_box.push_back(o);
            if (p->getInt("endofstream", 0))
                m_held = nullptr;
            return;
        }
        if (!m_held || t < m_heldTime - kSlack) {
            // first picture, or time went back: the grid starts again at this picture, or at
            // the skip target with the picture that covers it
            if (m_skip >= 0 && m_before && t > m_skip + kSlack) {
                startGrid(m_before, m_beforeTime, m_skip);
            } else {
                startGrid(p, t, m_skip >= 0 ? std::max(t, m_skip) : t);
                return;
            }
        }
        emitHeld(t);
        if (t > m_heldTime)
            m_inputStep = t - m_heldTime;
        m_held = p;
        m_heldTime = t;
    }

    void startGrid(Ref<Table> picture, double time, double from) {
        m_slot = static_cast<int64_t>(std::ceil((from - kSlack) * m_rate.num / m_rate.den));
        endSkip();
        m_held = std::move(picture);
        m_heldTime = time;
        m_inputStep = av_q2d(av_inv_q(m_rate));
    }

    void endSkip() {
        m_skip = -1;
        m_before = nullptr;
    }

    Port* m_in;
    Port* m_out;
    std::deque<Ref<Table>> m_box;
    Ref<Table> m_before; // while skipping: the last picture before the target
    double m_beforeTime = 0;
    AVRational m_rate{25, 1};
    Ref<Table> m_held; // the last picture, shown until a later one begins
    double m_heldTime = 0;
    double m_inputStep = 0.04;
    int64_t m_slot = 0;
    double m_skip = -1;
};

} // namespace

std::unique_ptr<NodeBehaviour> makeFrameRateConverter(Node& node, const std::string& type) {
    return std::make_unique<FrameRateConverter>(node, type);
}

} // namespace plexo::ffmpeg
