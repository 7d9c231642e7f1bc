// Image converter and image resizer.
#include "PictureConverter.h"

#include <cstring>
#include <vector>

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
            m_last = PictureView();
            m_lastOut = nullptr;
            int r = av_image_alloc(m_buffer, m_strides, width, height, target, 32);
            if (r < 0)
                failAv(PLEXO_ERROR_NOMEM, "cannot allocate a picture", r);
            m_bufferFormat = target;
            m_bufferWidth = width;
            m_bufferHeight = height;
        }
        // A picture equal to the one before (a still frame of a slideshow) converts to the
        // same pixels: the buffer holds them already, and the data made of them goes again.
        if (sameAsLast(src) && m_lastOut) {
            storePicture(*out, target, width, height, m_lastOut);
        } else if (Ref<Data> direct = convertedDirectly(src, target, width, height)) {
            storePicture(*out, target, width, height, direct);
            m_lastOut = direct;
        } else {
            m_scaler.scale(src, target, width, height, m_buffer, m_strides);
            m_lastOut = storePicture(*out, target, width, height, m_buffer, m_strides);
        }
        return out;
    }

    // A rendered frame becomes 4:2:0 straight in its packet's data, without a copy through
    // the buffer; null for the conversions swscale does, which want its aligned rows.
    Ref<Data> convertedDirectly(const PictureView& src, AVPixelFormat target, int width, int height) {
        if (!bgrxTo420Applies(src, target, width, height))
            return nullptr;
        const int size = av_image_get_buffer_size(target, width, height, 1);
        if (size < 0)
            failAv(PLEXO_ERROR_INVALIDDATA, "cannot size a picture", size);
        return make<Data>(context(), static_cast<size_t>(size), [&](uint8_t* to) {
            uint8_t* planes[4];
            int strides[4];
            av_image_fill_arrays(planes, strides, to, target, width, height, 1);
            if (!convertBgrxTo420(src, target, width, height, planes, strides))
                fail(PLEXO_ERROR_FAILED, "cannot convert the picture");
        });
    }

    // Whether src equals the last picture converted into the buffer; otherwise src becomes
    // that picture. Called once the buffer has its format and size. The same data (a source
    // that hands on its last frame again) is the same picture: data never changes.
    bool sameAsLast(const PictureView& src) {
        const bool packed = av_pix_fmt_count_planes(src.format) == 1;
        const int rowBytes = packed ? av_image_get_linesize(src.format, src.width, 0) : -1;
        bool same = packed && rowBytes > 0 && m_last.keep && m_last.format == src.format &&
                    m_last.width == src.width && m_last.height == src.height && m_lastTarget == m_bufferFormat &&
                    m_lastTargetWidth == m_bufferWidth && m_lastTargetHeight == m_bufferHeight;
        const bool sameView = m_last.keep.get() == src.keep.get() && m_last.planes[0] == src.planes[0] &&
                              m_last.strides[0] == src.strides[0];
        if (same && !sameView) {
            for (int y = 0; same && y < src.height; ++y)
                same = std::memcmp(m_last.planes[0] + static_cast<ptrdiff_t>(y) * m_last.strides[0],
                                   src.planes[0] + static_cast<ptrdiff_t>(y) * src.strides[0], rowBytes) == 0;
        }
        if (same)
            return true;
        m_last = PictureView();
        m_lastOut = nullptr;
        if (!packed || rowBytes <= 0)
            return false;
        m_last = src;
        m_lastTarget = m_bufferFormat;
        m_lastTargetWidth = m_bufferWidth;
        m_lastTargetHeight = m_bufferHeight;
        return false;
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
    // The last picture converted into the buffer, held by its data, and the data made of it.
    PictureView m_last;
    Ref<Data> m_lastOut;
    AVPixelFormat m_lastTarget = AV_PIX_FMT_NONE;
    int m_lastTargetWidth = 0, m_lastTargetHeight = 0;
};

} // namespace

std::unique_ptr<NodeBehaviour> makeImageConverter(Node& node, const std::string& type) {
    return std::make_unique<PictureConverter>(node, type, "ffmpeg05.imageconvert", PictureConverter::Mode::Format);
}

std::unique_ptr<NodeBehaviour> makeImageResizer(Node& node, const std::string& type) {
    return std::make_unique<PictureConverter>(node, type, "ffmpeg05.imageresize", PictureConverter::Mode::Size);
}

} // namespace plexo::ffmpeg
