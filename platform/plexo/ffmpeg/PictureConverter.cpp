// Image converter and image resizer.
#include "PictureConverter.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "MediaFormats.h"

namespace plexo::ffmpeg {

namespace {

class PictureConverter final : public MediaNode {
public:
    enum class Mode { Format, Size };

    PictureConverter(Node& node, const std::string& type, const std::string& portBase, Mode mode)
        : MediaNode(node, type), m_mode(mode) {
        m_in = addPort(false, portBase + ".in", describe("video"));
        m_out = addPort(true, portBase + ".out", describe("video"));
    }

    ~PictureConverter() override {
        sws_freeContext(m_sws);
        av_freep(&m_buffer[0]);
    }

protected:
    bool step() override {
        if (!flush(m_out, m_box))
            return true; // downstream is full; wait
        Ref<Table> p = take(m_in);
        if (!p) {
            finishedForNow();
            return true;
        }
        m_box.push_back(convert(*p));
        flush(m_out, m_box);
        return true;
    }

private:
    Ref<Table> convert(Table& in) {
        Ref<Table> out = in.clone();
        Ref<Table> want = wanted(m_out);
        AVPixelFormat target = AV_PIX_FMT_NONE;
        int width = 0, height = 0;
        if (m_mode == Mode::Format) {
            if (want->get("format")) {
                target = pixelFormatOf(*want);
                if (target == AV_PIX_FMT_NONE || !sws_isSupportedOutput(target))
                    fail(PLEXO_ERROR_INVALIDDATA, "cannot make pictures of format \"" + getString(*want, "format") + "\"");
            }
        } else {
            width = static_cast<int>(want->getInt("width", 0));
            height = static_cast<int>(want->getInt("height", 0));
            if (width <= 0 || height <= 0)
                width = height = 0;
        }
        if (!in.get("data")) {
            // an end packet or a packet without picture still tells the new description
            if (target != AV_PIX_FMT_NONE)
                describePixelFormat(*out, target);
            if (width > 0) {
                out->setInt("width", width);
                out->setInt("height", height);
            }
            out->remove("linedelta");
            out->remove("firstlineoffset");
            return out;
        }
        PictureView src = pictureOf(in);
        if (target == AV_PIX_FMT_NONE)
            target = src.format;
        if (width == 0) {
            width = src.width;
            height = src.height;
        }
        if (m_mode == Mode::Size) {
            AVRational par;
            if (getRational(*want, "pixelaspectratio", par)) {
                setRational(*out, "pixelaspectratio", par);
            } else if (width != src.width || height != src.height) {
                // the picture keeps its shape: the pixels take up what the size change took
                AVRational in;
                if (!getRational(*out, "pixelaspectratio", in))
                    in = {1, 1};
                AVRational r = av_mul_q(in, av_make_q(src.width * height, src.height * width));
                av_reduce(&r.num, &r.den, r.num, r.den, 1 << 20);
                setRational(*out, "pixelaspectratio", r);
            }
            if (!sws_isSupportedOutput(target))
                target = AV_PIX_FMT_YUV420P;
        }
        if (target == src.format && width == src.width && height == src.height)
            return out; // nothing to do: the packet goes on as it came
        if (!sws_isSupportedInput(src.format))
            fail(PLEXO_ERROR_INVALIDDATA, std::string("cannot read pictures of format ") + av_get_pix_fmt_name(src.format));
        m_sws = sws_getCachedContext(m_sws, src.width, src.height, src.format, width, height, target, SWS_BICUBIC, nullptr,
                                     nullptr, nullptr);
        if (!m_sws)
            fail(PLEXO_ERROR_FAILED, "cannot set up the picture conversion");
        if (m_bufferFormat != target || m_bufferWidth != width || m_bufferHeight != height) {
            av_freep(&m_buffer[0]);
            int r = av_image_alloc(m_buffer, m_strides, width, height, target, 32);
            if (r < 0)
                failAv(PLEXO_ERROR_NOMEM, "cannot allocate a picture", r);
            m_bufferFormat = target;
            m_bufferWidth = width;
            m_bufferHeight = height;
        }
        sws_scale(m_sws, src.planes, src.strides, 0, src.height, m_buffer, m_strides);
        storePicture(*out, target, width, height, m_buffer, m_strides);
        return out;
    }

    Mode m_mode;
    Port* m_in;
    Port* m_out;
    std::deque<Ref<Table>> m_box;
    SwsContext* m_sws = nullptr;
    uint8_t* m_buffer[4] = {};
    int m_strides[4] = {};
    AVPixelFormat m_bufferFormat = AV_PIX_FMT_NONE;
    int m_bufferWidth = 0, m_bufferHeight = 0;
};

} // namespace

std::unique_ptr<NodeBehaviour> makeImageConverter(Node& node, const std::string& type) {
    return std::make_unique<PictureConverter>(node, type, "ffmpeg05.imageconvert", PictureConverter::Mode::Format);
}

std::unique_ptr<NodeBehaviour> makeImageResizer(Node& node, const std::string& type) {
    return std::make_unique<PictureConverter>(node, type, "ffmpeg05.imageresize", PictureConverter::Mode::Size);
}

} // namespace plexo::ffmpeg
