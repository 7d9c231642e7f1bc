/*
 * Reports what a media file or a job's track holds as a "media-info" XML text, with an optional
 * thumbnail. For a file, the decode info of both streams is looked up first; it decides whether
 * the answer is a failure with its reason or a set of stream and decoder elements. For a track,
 * factories built over the job's definitions take the place of that lookup, and both paths share
 * the code that writes the video element and grabs a frame. A thumbnail has one owner at a time: a
 * CBitmapHolder while the answer is being built, then the CMediaInfo that receives it and deletes
 * it.
 */
#include "engine/plugin/MediaInfo.h"

#include "engine/video/Animation.h"
#include "engine/media/ClipFactory.h"
#include "engine/core/Context.h"
#include "engine/media/FileTypes.h"
#include "engine/media/PictureReader.h"
#include "engine/core/Utilities.h"
#include "engine/audio/XMLAudioFactory.h"
#include "engine/anim/CompleteAnimationFactory.h"
#include "engine/plugin/MpegAudioFile.h"

#include "base/object/Cast.h"
#include "platform/gdi/gdi.h"

#include <plexo.h>
#include <sys/stat.h>
#include <tinyxml.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace reelforge {

namespace {

// "%f" writes six decimals, so 12.5 becomes "12.500000". A value too long for the buffer is cut,
// not written past its end.
std::string printNumber(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", value);
    return text;
}

// InsertEndChild stores a copy, so the caller's element stays as it was. The text is copied into
// the returned string before the printer goes away.
std::string printDocument(const TiXmlElement& root) {
    TiXmlDocument document;
    document.InsertEndChild(root);
    TiXmlPrinter printer;
    document.Accept(&printer);
    return printer.Str();
}

IReelforgeContextInt* engineContextOf(ReelforgeContext* context) {
    return context ? peru::cast<IReelforgeContextInt>(context) : nullptr;
}

// Decoder, library and seek support, common to both decodeinfo elements.
TiXmlElement decodeInfoElement(const char* name, const SDecodeInfo& info) {
    // "seek-supported" is written only when true; a reader must take its absence as no.
    TiXmlElement element(name);
    element.SetAttribute("decoder", info.decoderName);
    element.SetAttribute("dll", getDecoderModuleName(info.decoderName));
    if (info.seekSupported) element.SetAttribute("seek-supported", "1");
    return element;
}

// The picture is decoded straight into the bitmap's own memory, four bytes a pixel, so a width of
// 80 gives rows of 320 bytes. The target size has to be set before load. The local holder keeps
// the bitmap until all reading is done: if a step raises, the unfinished bitmap is deleted and the
// caller's thumbnail is left alone.
void makePictureThumbnail(const std::string& path, int32_t width, int32_t height, CBitmapHolder& thumbnail) {
    void* bits = nullptr;
    CBitmapHolder bitmap;
    bitmap.reset(createDIBSection32(nullptr, width, height, &bits));
    auto picture = peru::makeObject<CFreeImageImageReader>(path);
    picture->setTargetSize(width, height);
    picture->load();
    picture->readPixels(static_cast<uint8_t*>(bits), width * 4);
    picture->unload();
    thumbnail.reset(bitmap.take());
}

// The codec a decoder named where it had none for a stream ("... codec \"x\" ..."), else "".
std::string codecWithoutDecoder(const SDecodeInfo& info) {
    // Depends on the wording of the error text: codec "abc" yields abc. The second search starts
    // after the opening quote, and a text without a closing quote counts as naming no codec.
    if (!info.hasError || info.error.getAdditionalCode() != PLEXO_ERROR_INITDECODER) return {};
    const std::string text = info.error.getXML();
    const std::string mark = "codec \"";
    const size_t at = text.find(mark);
    if (at == std::string::npos) return {};
    const size_t end = text.find('"', at + mark.size());
    return end == std::string::npos ? std::string() : text.substr(at + mark.size(), end - at - mark.size());
}

bool foundNoStream(const SDecodeInfo& info) {
    // These phrases must match the messages the decoders raise; if the wording changes there, such
    // files are no longer reported as "no-stream".
    if (!info.hasError) return false;
    const std::string text = info.error.getXML();
    return text.find(" has no video stream") != std::string::npos ||
           text.find(" has no audio stream") != std::string::npos;
}

// Why no decoder could read a file: a "problem" element whose "kind" is
// "missing", "empty", "no-decoder" (with "stream" and "codec"), "no-stream"
// or "unreadable" (with "at", the second from which nothing can be read).
TiXmlElement describeUnreadableFile(const std::string& path, const SDecodeInfo& video, const SDecodeInfo& audio) {
    // The tests run from the plainest cause to the vaguest, and the first that fits wins. The file
    // itself is checked before the decoder errors are read. Anything that is not a regular file,
    // such as a directory, counts as "missing".
    TiXmlElement problem("problem");
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        problem.SetAttribute("kind", "missing");
        return problem;
    }
    if (status.st_size == 0) {
        problem.SetAttribute("kind", "empty");
        return problem;
    }
    // Video comes first, so when both streams lack a decoder only the video codec is named.
    for (const SDecodeInfo* info : {&video, &audio}) {
        const std::string codec = codecWithoutDecoder(*info);
        if (codec.empty()) continue;
        problem.SetAttribute("kind", "no-decoder");
        problem.SetAttribute("stream", info == &video ? "video" : "audio");
        problem.SetAttribute("codec", codec);
        return problem;
    }
    // Each stream must be reported absent or not be expected, and at least one must really be
    // reported absent. Two streams that are merely not expected fall through to "unreadable".
    if ((foundNoStream(video) || !video.streamExpected) && (foundNoStream(audio) || !audio.streamExpected) &&
        (foundNoStream(video) || foundNoStream(audio))) {
        problem.SetAttribute("kind", "no-stream");
        return problem;
    }
    // Neither its header nor its first data could be read: damaged, or cut
    // short before the index a player needs.
    problem.SetAttribute("kind", "unreadable");
    problem.SetAttribute("at", printNumber(0.0));
    return problem;
}

}  // namespace

// ---- the answer ------------------------------------------------------------------

CMediaInfo::CMediaInfo(std::string source, std::string xml, gdi::Bitmap* bitmap, bool failed)
    : m_sSource(std::move(source)), m_sXML(std::move(xml)), m_pBitmap(bitmap), m_bFailed(failed) {}

// The pointers given out by getBitmap and getBitmapInfo end here; callers must keep the answer
// while they use them.
CMediaInfo::~CMediaInfo() {
    if (m_pBitmap) gdi::deleteObject(m_pBitmap);
}

// The pixels are not copied: info->pixels points into the bitmap this answer owns. On failure info
// is left unchanged.
bool CMediaInfo::getBitmapInfo(SReelforgeBitmapInfo* info) {
    gdi::BitmapInfo bitmap;
    if (!info || !m_pBitmap || !gdi::getObject(m_pBitmap, &bitmap)) return false;
    info->width = bitmap.width;
    info->height = bitmap.height;
    info->stride = bitmap.stride;
    info->pixels = static_cast<const uint8_t*>(bitmap.bits);
    return true;
}

// Passing the bitmap already held keeps it; without that comparison it would be deleted and then
// stored again.
void CBitmapHolder::reset(gdi::Bitmap* bitmap) {
    if (m_pBitmap && m_pBitmap != bitmap) gdi::deleteObject(m_pBitmap);
    m_pBitmap = bitmap;
}

// ---- rules -------------------------------------------------------------------------

double aspectValueForCode(int32_t code) {
    // Callers divide the width by this value: 320 wide with code 1 gives a height of 180. For
    // other codes a file request replaces the 1.0 with the stream's own shape, while a track
    // request uses it as it is.
    if (code == 0 || code == 2) return 4.0 / 3.0;
    if (code == 1) return 16.0 / 9.0;
    return 1.0;
}

// The accepted ranges do not overlap, so the order of the tests does not matter. 720 x 576 with
// square pixels is 1.25 and still "4:3", 1920 x 800 is 2.4 and counts as "16:9", and 1280 x 800 is
// 1.6 and gets null.
const char* classifyAspectRatio(int32_t width, int32_t height, double pixelAspect) {
    if (height == 0) return nullptr;
    const double ratio = (pixelAspect > 0.000001 ? pixelAspect : 1.0) * width / height;
    if (std::fabs(ratio - 4.0 / 3.0) < 0.1) return "4:3";
    if (std::fabs(ratio - 16.0 / 9.0) < 0.1 || std::fabs(ratio - 2.33) < 0.1) return "16:9";
    return nullptr;
}

// An asked time of 0 means not set. With nothing asked, a duration of 60 gives 5 and one of 4
// gives 2; asking for 70 out of 60 also falls back to 5. A negative asked time inside this test is
// returned as it is, and the caller limits its seek to 0.
double chooseThumbnailTime(double asked, double duration) {
    if (asked != 0.0 && asked <= duration) return asked;
    return 5.0 > duration ? duration / 2.0 : 5.0;
}

// Both callers pass one object as clips and durations. The element enters root only at the end, so
// an error raised while decoding leaves root without a "video" element.
void appendVideoElement(TiXmlElement& root, IReelforgeContextInt* context, IVideoClipFactory& clips,
                        IStreamDurationReader& durations, const std::string& source, int32_t width, int32_t height,
                        double time, double aspect, CBitmapHolder& thumbnail) {
    const double duration = durations.getStreamDuration(source.c_str(), "video.0");
    const double at = chooseThumbnailTime(time, duration);
    TiXmlElement video("video");
    video.SetAttribute("duration", printNumber(duration));
    // Without a thumbnail size no clip is opened and only the duration is written. The decoding
    // height is rounded down to an even number of at least 2: a width of 100 at 4:3 gives 75, then
    // 74.
    if (width >= 1 && height >= 1) {
        // Decoded at the display shape the aspect code names, then fitted into the thumbnail.
        const int32_t frameHeight = std::max(static_cast<int32_t>(width / aspect) & ~1, 2);
        peru::P<IAnimationExtractor> frames;
        clips.createVideoClip(frames, context, source.c_str(), width, frameHeight, -1, -1, 0.0, -1.0, 1, 1);
        // Seeking lands up to two seconds early and the loop walks forward from there: for a time
        // of 5 it starts at 3 and takes the first frame later than 5.
        frames->seek(std::max(at - 2.0, 0.0), false);
        while (frames->next()) {
            if (frames->getTime() <= at) continue;
            const uint8_t* firstRow = nullptr;
            int32_t stride = 0;
            frames->getFrameBuffer(firstRow, stride);
            // firstRow points into the extractor's buffer, so the thumbnail must be made before
            // that buffer is released.
            thumbnail.reset(makeFittedBitmap(firstRow, stride, frames->getFrameWidth(), frames->getFrameHeight(),
                                             width, height));
            frames->releaseFrameBuffer();
            break;
        }
        // This is the size of the decoded frame, not of the stream, and it is written even if no
        // frame passed the chosen time.
        video.SetAttribute("width", frames->getFrameWidth());
        video.SetAttribute("height", frames->getFrameHeight());
        frames->close();
    }
    root.InsertEndChild(video);
}

// ---- a media file --------------------------------------------------------------------

peru::P<CMediaInfo> readFileMediaInfo(CClipFactory& clips, const SMediaInfoRequest& request) {
    const std::string path = request.path ? request.path : "";
    // The decoder option chooses nothing here: every lookup searches all decoders.
    SDecodeInfo audioInfo, videoInfo;
    // Both streams are found in one search, so the listener hears it once.
    if (!clips.getDecodeInfo(SDecodeKey{path, "audio.0"}, audioInfo, request.progress) ||
        !clips.getDecodeInfo(SDecodeKey{path, "video.0"}, videoInfo, nullptr)) {
        // A search that itself fails gives an empty XML text, unlike the failed answer below,
        // which carries a "problem" element.
        return peru::makeObject<CMediaInfo>(path, std::string(), nullptr, true);
    }
    const bool audioPresent = audioInfo.streamExpected && !audioInfo.hasError;
    const bool videoPresent = videoInfo.streamExpected && !videoInfo.hasError;
    const std::string extension = getExtension(path);
    // A picture is recognised by its extension alone, so it passes the next test without any
    // decodable stream.
    const bool pictureFile = (getMediaKinds(clips.getContext(), extension) & kMediaKindPicture) != 0;
    // No decoder read a stream and it is no picture either: nothing was
    // examined, and the answer says why.
    if (!audioPresent && !videoPresent && !pictureFile) {
        TiXmlElement root("media-info");
        root.InsertEndChild(describeUnreadableFile(path, videoInfo, audioInfo));
        return peru::makeObject<CMediaInfo>(path, printDocument(root), nullptr, true);
    }

    // The flags are bits: 1 for video, 2 for audio, 4 for a picture, so 3 asks for both streams. A
    // picture file is treated as a picture even without bit 4.
    const bool wantAudio = (request.flags & 2) && audioPresent;
    const bool wantVideo = (request.flags & 1) && videoPresent;
    const bool wantPicture = (request.flags & 4) || pictureFile;

    TiXmlElement root("media-info");
    CBitmapHolder thumbnail;
    IReelforgeContextInt* context = engineContextOf(request.context);
    if (wantVideo && clips.isStreamExpected(path.c_str(), "video.0")) {
        double aspect = aspectValueForCode(request.aspect);
        // Square pixels: the frame shows the stream's own shape, its pixel aspect included.
        if (request.aspect != 0 && request.aspect != 1 && request.aspect != 2 && videoInfo.width > 0 &&
            videoInfo.height > 0) {
            // A 720 x 576 stream with a pixel aspect of 16/15 gives 1.333, so a thumbnail 320 wide
            // is decoded 240 high.
            const double pixelAspect = videoInfo.pixelAspectRatio > 0.0 ? videoInfo.pixelAspectRatio : 1.0;
            aspect = double(videoInfo.width) * pixelAspect / double(videoInfo.height);
        }
        // root keeps its own copy of the element, which is why the declared duration is added by
        // looking "video" up again.
        appendVideoElement(root, context, clips, clips, path, request.thumbnailWidth, request.thumbnailHeight,
                           request.thumbnailTime, aspect, thumbnail);
        // A file cut short: its duration is what it holds, and this what it claims.
        if (videoInfo.declaredDuration > 0.0)
            if (TiXmlElement* video = root.FirstChildElement("video"))
                video->SetAttribute("declared-duration", printNumber(videoInfo.declaredDuration));
    }
    if (wantAudio) {
        // Only the first four characters are compared, so a longer extension beginning with ".mp3"
        // also takes the branch that measures frame headers.
        if (extension.compare(0, 4, ".mp3") != 0) {
            if (clips.isStreamExpected(path.c_str(), "audio.0")) {
                TiXmlElement audio("audio");
                audio.SetAttribute("duration", printNumber(clips.getStreamDuration(path.c_str(), "audio.0")));
                if (audioInfo.declaredDuration > 0.0)
                    audio.SetAttribute("declared-duration", printNumber(audioInfo.declaredDuration));
                root.InsertEndChild(audio);
            }
        } else {
            CMpegAudioFile file;
            if (file.open(path) == 0) {
                const int64_t milliseconds = file.readLengthMilliseconds();
                file.close();
                TiXmlElement audio("audio");
                // A length of 2500 ms is written as 2.5 seconds; -1 tells the reader that no
                // length was found.
                audio.SetAttribute("duration", printNumber(milliseconds > 0 ? milliseconds / 1000.0 : -1.0));
                root.InsertEndChild(audio);
            }
        }
    }
    // A picture thumbnail needs a size; without one a picture file still gets its text.
    if (wantPicture && request.thumbnailWidth >= 1 && request.thumbnailHeight >= 1) {
        // Replaces a video frame taken above; the holder deletes the earlier bitmap.
        makePictureThumbnail(path, request.thumbnailWidth, request.thumbnailHeight, thumbnail);
    }
    // The decoder elements depend only on which streams are present; the request's flags do not
    // suppress them.
    if (audioPresent) {
        TiXmlElement audio = decodeInfoElement("decodeinfo-audio", audioInfo);
        audio.SetAttribute("licensefree", audioInfo.licenseFree ? 1 : 0);
        root.InsertEndChild(audio);
    }
    if (videoPresent) {
        TiXmlElement video = decodeInfoElement("decodeinfo-video", videoInfo);
        video.SetAttribute("width", videoInfo.width);
        video.SetAttribute("height", videoInfo.height);
        video.SetAttribute("pixel-aspect-ratio", printNumber(videoInfo.pixelAspectRatio));
        if (const char* ratio = classifyAspectRatio(videoInfo.width, videoInfo.height, videoInfo.pixelAspectRatio))
            video.SetAttribute("aspect-ratio", ratio);
        video.SetAttribute("licensefree", videoInfo.licenseFree ? "1" : "0");
        root.InsertEndChild(video);
    }
    return peru::makeObject<CMediaInfo>(path, printDocument(root), thumbnail.take(), false);
}

// ---- a track of a job ----------------------------------------------------------------

peru::P<CMediaInfo> readTrackMediaInfo(CClipFactory& clips, const SInfileMediaInfoRequest& request,
                                       const TiXmlElement* tracks) {
    const char* base = request.baseURI ? request.baseURI : "";
    // An id of "intro" becomes "#intro", the form in which both factories look up a track.
    const std::string source = std::string("#") + (request.id ? request.id : "");
    TiXmlElement root("media-info");
    CBitmapHolder thumbnail;

    auto pictures = peru::makeObject<CCompleteAnimationFactory>(&clips, base, tracks);
    // The "video" element is written without asking whether the track has a picture stream,
    // whereas "audio" below is written only when one is expected.
    appendVideoElement(root, engineContextOf(request.context), *pictures, *pictures, source, request.thumbnailWidth,
                       request.thumbnailHeight, request.thumbnailTime, aspectValueForCode(request.aspect), thumbnail);

    auto sounds = peru::makeObject<CXMLAudioFactory>(&clips, &clips, base);
    // The definitions must be set before the lookups below, since "#" sources refer to tracks
    // inside them.
    sounds->setInfile(tracks);
    if (sounds->isStreamExpected(source.c_str(), "audio.0")) {
        TiXmlElement audio("audio");
        audio.SetAttribute("duration", printNumber(sounds->getStreamDuration(source.c_str(), "audio.0")));
        root.InsertEndChild(audio);
    }
    // A track's answer is never marked as failed.
    return peru::makeObject<CMediaInfo>(source, printDocument(root), thumbnail.take(), false);
}

}  // namespace reelforge
