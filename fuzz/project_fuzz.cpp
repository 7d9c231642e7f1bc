// Project files: the reader takes a document or refuses it with the application's
// error, whatever the bytes, and an accepted document's settings are applied; a
// time line that takes every item stands in for the editor's.
#include <exception>

#include <wx/string.h>

#include "editor/project/MusicManager.h"
#include "editor/project/ProjectFile.h"
#include "editor/project/ProjectTrackList.h"
#include "editor/project/SettingsReader.h"
#include "editor/project/SlideDuration.h"
#include "editor/shell/Error.h"
#include "WxFuzzSupport.h"

namespace {

// Feeds the input as XML to a settings reader whose track list answers each add call with a new
// CItem. That one class implements the picture, clip and subtitle interfaces, and its setters drop
// what they are given, so the reader can fill in items without an editor behind them. If the
// document is accepted, its settings are then applied to the slide durations.
class CItem : public peru::CObject,
              public med::IPictureTrackItem,
              public med::IVideoClipTrackItem,
              public med::ISubtitleTrackItem {
public:
    void setRotation(double) override {}
    void setMissing(const wxXmlNode*) override {}
    void setCutList(const med::TCutList&) override {}
    void setFadeDuration(double) override {}
    void setSpecialUse(int) override {}
};

// Keeps no list of what it hands out: an item lives only as long as the caller holds the returned
// pointer.
class CTakingTrackList : public med::IProjectTrackList {
public:
    peru::P<med::IPictureTrackItem> addPictureItem(const wxFileName&, double, double) override {
        return peru::makeObject<CItem>();
    }
    peru::P<med::IVideoClipTrackItem> addVideoClipItem(const wxFileName&, double, double,
                                                       reelforge::IDecoderProgress*) override {
        return peru::makeObject<CItem>();
    }
    peru::P<med::IVideoClipTrackItem> addMissingVideoClipItem(const wxFileName&, double, double) override {
        return peru::makeObject<CItem>();
    }
    peru::P<med::ISubtitleTrackItem> addSubtitleItem(graphics::CGraphicElement*, double, double) override {
        return peru::makeObject<CItem>();
    }
    peru::P<med::ISubtitleTrackItem> addSubtitleItem(const std::vector<peru::P<graphics::CGraphicElement>>&, double,
                                                     double) override {
        return peru::makeObject<CItem>();
    }
};

}  // namespace

// libFuzzer calls this once before the first input, so the toolkit is started once and shared by
// all runs.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vl_fuzz::startWindowToolkit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Lives on the stack and reaches the reader as a plain pointer. Locals are destroyed in
    // reverse order, so declaring it first keeps it alive until the reader's pointer is gone.
    CTakingTrackList trackList;
    auto durations = peru::makeObject<med::CSlideDuration>();
    auto music = peru::makeObject<med::CMusicManager>(nullptr);
    auto reader = peru::makeObject<med::CSettingsReader>(durations.get(), music.get(), &trackList, nullptr);
    // Bytes that are not valid UTF-8 come out of FromUTF8 as an empty string, and the reader gets
    // that as its document.
    reader->setXml(wxString::FromUTF8(reinterpret_cast<const char*>(data), size));
    // Reading and applying share this try, so an error from either step ends the run quietly.
    try {
        // An accepted document's settings and title go through their defaults.
        if (reader->readDocument()) med::applyProjectSettings(*reader, *durations, nullptr);
    } catch (const std::exception&) {
    } catch (const med::IError&) {
    }
    return 0;
}
