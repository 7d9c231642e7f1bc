// Image converter and image resizer.
#include "PictureConverter.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "MediaFormats.h"
#include "Scaler.h"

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

    ~PictureConverter() override { av_freep(&m_buffer[0]); }

protected:
    bool step() override {
        Ref<Table> p = nextInput(m_in, m_out, m_box);
        if (!p)
            return true;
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
            int64_t w = want->getInt("width", 0), h = want->getInt("height", 0);
            if (w > 0 && h > 0) {
                if (w > kMaxPictureSide || h > kMaxPictureSide)
                    fail(PLEXO_ERROR_INVALIDDATA, "cannot make pictures of " + std::to_string(w) + "x" + std::to_string(h));
                width = static_cast<int>(w);
                height = static_cast<int>(h);
            }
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
                int64_t num = static_cast<int64_t>(in.num) * src.width * height;
                int64_t den = static_cast<int64_t>(in.den) * src.height * width;
                AVRational r;
                av_reduce(&r.num, &r.den, num, den, 1 << 20);
                setRational(*out, "pixelaspectratio", r);
            }
            if (!sws_isSupportedOutput(target))
                target = AV_PIX_FMT_YUV420P;
        }
        if (target == src.format && width == src.width && height == src.height)
            return out; // nothing to do: the packet goes on as it came
        if (m_bufferFormat != target || m_bufferWidth != width || m_bufferHeight != height) {
            av_freep(&m_buffer[0]);
            int r = av_image_alloc(m_buffer, m_strides, width, height, target, 32);
            if (r < 0)
                failAv(PLEXO_ERROR_NOMEM, "cannot allocate a picture", r);
            m_bufferFormat = target;
            m_bufferWidth = width;
            m_bufferHeight = height;
        }
        m_scaler.scale(src, target, width, height, m_buffer, m_strides);
        storePicture(*out, target, width, height, m_buffer, m_strides);
        return out;
    }

    Mode m_mode;
    Port* m_in;
    Port* m_out;
    std::deque<Ref<Table>> m_box;
    Scaler m_scaler{PLEXO_ERROR_FAILED};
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
