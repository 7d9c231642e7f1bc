// The media profiles: the output formats, their profiles and the encoder
// settings of each, read once from the profiles file into a tree that is
// never changed afterwards.
#pragma once

#include <map>
#include <string>

#include <wx/stream.h>
#include <wx/string.h>

#include "base/object/Base.h"
#include "base/object/Pointer.h"

namespace med::profile {

// Named values inherited down the tree, both UTF-8.
class IMediaParameter : public virtual peru::IBase {
public:
    // The default when the name is absent or the value is not a whole
    // base-10 integer (an optional sign and digits).
    virtual int getInt(const char* name, int defaultValue) const = 0;
    // The default when the name is absent, empty or no number.
    virtual double getDouble(const char* name, double defaultValue) const = 0;
    // Points into the parameters (valid while they live), or is the default
    // pointer itself.
    virtual const char* getString(const char* name, const char* defaultValue) const = 0;
};

class IVideoQuality : public virtual peru::IBase {
public:
    virtual int getWidth() const = 0;
    virtual int getHeight() const = 0;
    virtual double getQuality() const = 0;
    virtual peru::P<IMediaParameter> getParameters() const = 0;
};

// The qualities of one aspect ratio, best first.
class IVideoAspect : public virtual peru::IBase {
public:
    virtual int getQualityCount() const = 0;
    virtual peru::P<IVideoQuality> getQuality(int index) const = 0;
    virtual peru::P<IMediaParameter> getParameters() const = 0;
};

class IVideo : public virtual peru::IBase {
public:
    enum { vt_mpeg4 = 1, vt_mpeg2 = 2, vt_vc1 = 3, vt_h263 = 4 };
    virtual int getType() const = 0;
    virtual peru::P<IVideoAspect> getAspect43() const = 0;
    virtual peru::P<IVideoAspect> getAspect169() const = 0;
    virtual peru::P<IMediaParameter> getParameters() const = 0;
};

class IAudioQuality : public virtual peru::IBase {
public:
    virtual int getSampleRate() const = 0;
    virtual int getChannels() const = 0;
    // kbit/s of 1024 bits.
    virtual int getBitrate() const = 0;
    virtual double getQuality() const = 0;
    virtual peru::P<IMediaParameter> getParameters() const = 0;
};

// The qualities of one audio codec, best first.
class IAudio : public virtual peru::IBase {
public:
    enum { at_mp2 = 1, at_mp3 = 2, at_ac3 = 3 };
    virtual int getType() const = 0;
    virtual int getQualityCount() const = 0;
    virtual peru::P<IAudioQuality> getQuality(int index) const = 0;
    virtual peru::P<IMediaParameter> getParameters() const = 0;
};

class IProfile : public virtual peru::IBase {
public:
    enum { pt_normal = 1, pt_hd = 2 };
    virtual int getType() const = 0;
    virtual std::string getExtension() const = 0;
    virtual int getVideoCount() const = 0;
    virtual int getAudioCount() const = 0;
    virtual peru::P<IVideo> getVideo(int index) const = 0;
    virtual peru::P<IAudio> getAudio(int index) const = 0;
    virtual std::string getText() const = 0;
    virtual std::string getTextId() const = 0;
    virtual std::string getDescriptionText() const = 0;
    virtual std::string getDescriptionTextId() const = 0;
    virtual peru::P<IMediaParameter> getParameters() const = 0;
};

class IMediaFormat : public virtual peru::IBase {
public:
    enum { mf_avi = 1, mf_mpeg = 2, mf_mpeg2 = 3, mf_dvd = 4, mf_wmv = 5 };
    virtual int getType() const = 0;
    virtual std::string getIcon() const = 0;
    virtual int getProfileCount() const = 0;
    virtual peru::P<IProfile> getProfile(int index) const = 0;
    virtual std::string getTextId() const = 0;
    virtual std::string getText() const = 0;
    virtual std::string getDescriptionTextId() const = 0;
    virtual std::string getDescriptionText() const = 0;
    virtual peru::P<IMediaParameter> getParameters() const = 0;
};

class IMediaFormats : public virtual peru::IBase {
public:
    virtual int getFormatCount() const = 0;
    virtual peru::P<IMediaFormat> getFormat(int index) const = 0;
    virtual peru::P<IMediaParameter> getParameters() const = 0;
};

// Null when the file is no well-formed XML or its root is not
// "mediaformats". A quality value that is no number raises the number
// parser's peru::CParseError; no tree is returned then.
peru::P<IMediaFormats> loadMediaFormats(const wxString& path);
// The same over a stream of the file's bytes.
peru::P<IMediaFormats> loadMediaFormats(wxInputStream& in);

}  // namespace med::profile
