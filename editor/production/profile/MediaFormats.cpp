/*
 * Turns a media profiles XML document into a tree of read-only objects: formats hold profiles,
 * profiles hold videos and audios, and these lead down to their qualities. Each level is built
 * with a copy of its parent's parameters, and its read() adds its own before it creates any child,
 * so settings flow downwards only. Both loaders parse into a temporary document and hand it to
 * readDocument, which checks the root and starts the descent. A document of the wrong shape gives
 * null, while a malformed quality number leaves as an exception and takes the partly built tree
 * with it.
 */
#include "editor/production/profile/MediaFormats.h"

#include <cstdlib>
#include <vector>

#include <wx/log.h>
#include <wx/xml/xml.h>

#include "appbase/wxutil/Conversion.h"
#include "appbase/wxutil/StringConversion.h"
#include "base/object/Error.h"
#include "base/string/NumberText.h"

namespace med::profile {

namespace {

std::string utf8(const wxString& text) {
    // The buffer has to stay alive while its bytes are copied, hence the named local. Passing the
    // length saves a search for the terminator and keeps any embedded zero.
    const wxScopedCharBuffer bytes = text.utf8_str();
    return std::string(bytes.data(), bytes.length());
}

// Compared byte by byte, in the order of std::string.
class CMediaParameter : public peru::CObject, public IMediaParameter {
public:
    CMediaParameter() = default;
    // Copies the values only. The object base is default-constructed, so the new set starts with
    // its own object state instead of the parent's.
    explicit CMediaParameter(const CMediaParameter& parent) : peru::CObject(), m_values(parent.m_values) {}

    // Overwrites an entry of the same name, in this set alone. If the parent has x=1 and a child
    // sets x=2, the parent and the child's siblings still read 1.
    void set(const std::string& name, const std::string& value) { m_values[name] = value; }

    int getInt(const char* name, int defaultValue) const override {
        const std::string* value = find(name);
        if (!value) return defaultValue;
        try {
            return peru::parseSignedInt(peru::String::fromUTF8(*value));
        } catch (const peru::CException&) {
            // A malformed parameter costs no more than its default here. A malformed "quality"
            // attribute, in contrast, makes the whole load fail.
            return defaultValue;
        }
    }

    double getDouble(const char* name, double defaultValue) const override {
        const std::string* value = find(name);
        // An empty text is settled before the parser sees it, while getInt leaves that case to its
        // parser and the handler below it.
        if (!value || value->empty()) return defaultValue;
        try {
            return peru::parseDouble(peru::String::fromUTF8(*value));
        } catch (const peru::CException&) {
            return defaultValue;
        }
    }

    const char* getString(const char* name, const char* defaultValue) const override {
        const std::string* value = find(name);
        // A parameter that is present but empty gives "", not the default. The pointer refers to
        // the string inside the map, so setting the same name again could invalidate it. That
        // happens only while loading, as the interface offers no setter.
        return value ? value->c_str() : defaultValue;
    }

private:
    const std::string* find(const char* name) const {
        // Searching the map would build a std::string from the pointer, which is undefined for
        // null.
        if (!name) return nullptr;
        auto at = m_values.find(name);
        // Map entries do not move when others are added, so this address stays good as long as the
        // entry exists.
        return at == m_values.end() ? nullptr : &at->second;
    }

    std::map<std::string, std::string> m_values;
};

using PParameters = peru::P<CMediaParameter>;

// Every level starts with a copy of its parent's parameters and then takes
// its own "param" children, the later of one name winning.
class CNode : public peru::CObject {
protected:
    // Makes a separate set for each node instead of sharing the parent's, since readParameters
    // writes into it.
    explicit CNode(const CMediaParameter& inherited) : m_pParameters(peru::makeObject<CMediaParameter>(inherited)) {}

    // Has to run before any child node is constructed: children copy the set in their constructor,
    // and a parameter added later would not reach them. A "param" without a name is stored under
    // the empty name.
    void readParameters(const wxXmlNode* element) {
        std::vector<wxXmlNode*> params;
        wxutil::findChildElements(element, "param", params);
        for (const wxXmlNode* param : params)
            m_pParameters->set(utf8(param->GetAttribute("name")), utf8(param->GetAttribute("value")));
    }

    PParameters m_pParameters;
};

// Other words, other case and no attribute give 0.
int typeCode(const wxXmlNode* element, std::initializer_list<const char*> words) {
    wxString type;
    if (!element->GetAttribute("type", &type)) return 0;
    // The code is the word's position counted from 1, so the order of each caller's list has to
    // match the enum in the header. For a video, "vc1" is third and gives 3, which is vt_vc1.
    // Inserting a word in the middle would shift all codes after it.
    int code = 1;
    for (const char* word : words) {
        if (type == word) return code;
        ++code;
    }
    return 0;
}

// A missing attribute reads as 0, so a width or bitrate of 0 may simply mean that the file gave
// none.
int intAttribute(const wxXmlNode* element, const char* name) { return wxutil::getAttributeInt(element, name, 0); }

// Raises the number parser's error for a text that is no number.
double numberAttribute(const wxXmlNode* element, const char* name) {
    wxString text;
    // Only a missing attribute gives 0.0 here. One that is present but empty goes on to the parser
    // like any other text.
    if (!element->GetAttribute(name, &text)) return 0.0;
    return peru::parseDouble(wxutil::toPeruString(text));
}

// Gives null for an index outside the list, such as -1 or the size itself, so callers can probe
// without checking the count. T is the concrete node class, and the getters convert the result to
// the interface pointer.
template <class T>
peru::P<T> at(const std::vector<peru::P<T>>& list, int index) {
    if (index < 0 || static_cast<size_t>(index) >= list.size()) return nullptr;
    return list[static_cast<size_t>(index)];
}

// The first "description" child's texts.
void readDescription(const wxXmlNode* element, std::string& textId, std::string& text) {
    // Without a "description" child both strings keep what they held, which is empty for the
    // freshly made nodes that call this.
    if (const wxXmlNode* description = wxutil::findChildElement(element, "description")) {
        textId = utf8(description->GetAttribute("textid"));
        text = utf8(description->GetAttribute("text"));
    }
}

// The pointers belong to the XML document and are good only while it lives. The nodes copy the
// texts and numbers they need and keep none of these pointers.
std::vector<wxXmlNode*> children(const wxXmlNode* element, const char* name) {
    std::vector<wxXmlNode*> out;
    wxutil::findChildElements(element, name, out);
    return out;
}

class CVideoQuality : public CNode, public IVideoQuality {
public:
    explicit CVideoQuality(const CMediaParameter& inherited) : CNode(inherited) {}
    void read(const wxXmlNode* element) {
        readParameters(element);
        m_nWidth = intAttribute(element, "width");
        m_nHeight = intAttribute(element, "height");
        // An exception from here passes through every read() above it, so one bad number rejects
        // the whole file and not just this quality.
        m_dQuality = numberAttribute(element, "quality");
    }
    int getWidth() const override { return m_nWidth; }
    int getHeight() const override { return m_nHeight; }
    double getQuality() const override { return m_dQuality; }
    peru::P<IMediaParameter> getParameters() const override { return m_pParameters; }

private:
    int m_nWidth = 0, m_nHeight = 0;
    double m_dQuality = 0.0;
};

class CVideoAspect : public CNode, public IVideoAspect {
public:
    explicit CVideoAspect(const CMediaParameter& inherited) : CNode(inherited) {}
    void read(const wxXmlNode* element) {
        readParameters(element);
        // The qualities keep the order of the file. Nothing sorts them, so "best first" in the
        // header depends on how the file is written.
        for (const wxXmlNode* child : children(element, "quality")) {
            auto quality = peru::makeObject<CVideoQuality>(*m_pParameters);
            quality->read(child);
            m_qualities.push_back(quality);
        }
    }
    int getQualityCount() const override { return static_cast<int>(m_qualities.size()); }
    peru::P<IVideoQuality> getQuality(int index) const override { return at(m_qualities, index); }
    peru::P<IMediaParameter> getParameters() const override { return m_pParameters; }

private:
    std::vector<peru::P<CVideoQuality>> m_qualities;
};

class CVideo : public CNode, public IVideo {
public:
    explicit CVideo(const CMediaParameter& inherited) : CNode(inherited) {}
    void read(const wxXmlNode* element) {
        readParameters(element);
        // The words give 1 to 4 in the order of the vt_ values. An unknown codec gives 0, and the
        // video is still kept in the tree.
        m_nType = typeCode(element, {"mpeg4", "mpeg2", "vc1", "h263"});
        // The last aspect of each ratio wins; other ratios are skipped.
        for (const wxXmlNode* child : children(element, "aspect")) {
            const wxString ratio = child->GetAttribute("type");
            // Points at the member that the aspect will be stored in, or is null for a ratio that
            // has no member.
            peru::P<CVideoAspect>* slot = ratio == "16:9" ? &m_pAspect169 : ratio == "4:3" ? &m_pAspect43 : nullptr;
            // Skips before anything is parsed, so a bad number under an unknown ratio goes
            // unnoticed. An aspect that a later one replaces has been read in full, and a bad
            // number in it still fails the load.
            if (!slot) continue;
            auto aspect = peru::makeObject<CVideoAspect>(*m_pParameters);
            aspect->read(child);
            *slot = aspect;
        }
    }
    int getType() const override { return m_nType; }
    // Null when the file has no aspect of this ratio, as nothing fills the member by default. The
    // same holds for 16:9.
    peru::P<IVideoAspect> getAspect43() const override { return m_pAspect43; }
    peru::P<IVideoAspect> getAspect169() const override { return m_pAspect169; }
    peru::P<IMediaParameter> getParameters() const override { return m_pParameters; }

private:
    int m_nType = 0;
    peru::P<CVideoAspect> m_pAspect43, m_pAspect169;
};

class CAudioQuality : public CNode, public IAudioQuality {
public:
    explicit CAudioQuality(const CMediaParameter& inherited) : CNode(inherited) {}
    void read(const wxXmlNode* element) {
        readParameters(element);
        m_nSampleRate = intAttribute(element, "samplerate");
        m_nBitrate = intAttribute(element, "bitrate");
        m_nChannels = intAttribute(element, "channel");
        // Fails the whole load on a text that is no number, as for video. The three integers above
        // go through the other helper, which has 0 as its fallback.
        m_dQuality = numberAttribute(element, "quality");
    }
    int getSampleRate() const override { return m_nSampleRate; }
    int getChannels() const override { return m_nChannels; }
    int getBitrate() const override { return m_nBitrate; }
    double getQuality() const override { return m_dQuality; }
    peru::P<IMediaParameter> getParameters() const override { return m_pParameters; }

private:
    int m_nSampleRate = 0, m_nChannels = 0, m_nBitrate = 0;
    double m_dQuality = 0.0;
};

class CAudio : public CNode, public IAudio {
public:
    explicit CAudio(const CMediaParameter& inherited) : CNode(inherited) {}
    void read(const wxXmlNode* element) {
        readParameters(element);
        // Gives 1 to 3 in the order of the at_ values, so "ac3" is 3.
        m_nType = typeCode(element, {"mp2", "mp3", "ac3"});
        for (const wxXmlNode* child : children(element, "quality")) {
            // The new quality copies the parameters as they stand now, with those of this audio
            // element already merged in.
            auto quality = peru::makeObject<CAudioQuality>(*m_pParameters);
            quality->read(child);
            m_qualities.push_back(quality);
        }
    }
    int getType() const override { return m_nType; }
    int getQualityCount() const override { return static_cast<int>(m_qualities.size()); }
    peru::P<IAudioQuality> getQuality(int index) const override { return at(m_qualities, index); }
    peru::P<IMediaParameter> getParameters() const override { return m_pParameters; }

private:
    int m_nType = 0;
    std::vector<peru::P<CAudioQuality>> m_qualities;
};

class CProfile : public CNode, public IProfile {
public:
    explicit CProfile(const CMediaParameter& inherited) : CNode(inherited) {}
    void read(const wxXmlNode* element) {
        readParameters(element);
        // "normal" gives 1 and "hd" gives 2, as in the pt_ values; a profile of another type is
        // kept with 0.
        m_nType = typeCode(element, {"normal", "hd"});
        m_sTextId = utf8(element->GetAttribute("textid"));
        m_sText = utf8(element->GetAttribute("text"));
        m_sExtension = utf8(element->GetAttribute("extension"));
        readDescription(element, m_sDescriptionTextId, m_sDescriptionText);
        // Videos and audios are gathered in separate passes, so each index counts within its own
        // kind. For children in the order video, audio, video, the videos are 0 and 1 and the
        // audio is 0.
        for (const wxXmlNode* child : children(element, "video")) {
            auto video = peru::makeObject<CVideo>(*m_pParameters);
            video->read(child);
            m_videos.push_back(video);
        }
        for (const wxXmlNode* child : children(element, "audio")) {
            auto audio = peru::makeObject<CAudio>(*m_pParameters);
            audio->read(child);
            m_audios.push_back(audio);
        }
    }
    int getType() const override { return m_nType; }
    std::string getExtension() const override { return m_sExtension; }
    int getVideoCount() const override { return static_cast<int>(m_videos.size()); }
    int getAudioCount() const override { return static_cast<int>(m_audios.size()); }
    peru::P<IVideo> getVideo(int index) const override { return at(m_videos, index); }
    peru::P<IAudio> getAudio(int index) const override { return at(m_audios, index); }
    std::string getText() const override { return m_sText; }
    std::string getTextId() const override { return m_sTextId; }
    std::string getDescriptionText() const override { return m_sDescriptionText; }
    std::string getDescriptionTextId() const override { return m_sDescriptionTextId; }
    peru::P<IMediaParameter> getParameters() const override { return m_pParameters; }

private:
    int m_nType = 0;
    std::string m_sTextId, m_sText, m_sExtension, m_sDescriptionTextId, m_sDescriptionText;
    std::vector<peru::P<CVideo>> m_videos;
    std::vector<peru::P<CAudio>> m_audios;
};

class CMediaFormat : public CNode, public IMediaFormat {
public:
    explicit CMediaFormat(const CMediaParameter& inherited) : CNode(inherited) {}
    void read(const wxXmlNode* element) {
        readParameters(element);
        // Has to follow the order of the mf_ values: "mpeg" is 2, "mpeg2" is 3 and "dvd" is 4. The
        // match covers the whole word, so "mpeg2" is not taken for "mpeg".
        m_nType = typeCode(element, {"avi", "mpeg", "mpeg2", "dvd", "wmv"});
        m_sTextId = utf8(element->GetAttribute("textid"));
        m_sText = utf8(element->GetAttribute("text"));
        m_sIcon = utf8(element->GetAttribute("icon"));
        readDescription(element, m_sDescriptionTextId, m_sDescriptionText);
        for (const wxXmlNode* child : children(element, "profile")) {
            // By now the set holds the root's parameters overlaid with this format's. With x=1 at
            // the root and x=2 here, the profiles below start from 2, while other formats still
            // start from 1.
            auto profile = peru::makeObject<CProfile>(*m_pParameters);
            profile->read(child);
            m_profiles.push_back(profile);
        }
    }
    int getType() const override { return m_nType; }
    std::string getIcon() const override { return m_sIcon; }
    int getProfileCount() const override { return static_cast<int>(m_profiles.size()); }
    peru::P<IProfile> getProfile(int index) const override { return at(m_profiles, index); }
    std::string getTextId() const override { return m_sTextId; }
    std::string getText() const override { return m_sText; }
    std::string getDescriptionTextId() const override { return m_sDescriptionTextId; }
    std::string getDescriptionText() const override { return m_sDescriptionText; }
    peru::P<IMediaParameter> getParameters() const override { return m_pParameters; }

private:
    int m_nType = 0;
    std::string m_sTextId, m_sText, m_sIcon, m_sDescriptionTextId, m_sDescriptionText;
    std::vector<peru::P<CProfile>> m_profiles;
};

class CMediaFormats : public CNode, public IMediaFormats {
public:
    // The root has no parent, so it inherits an empty set. The temporary may vanish after the call
    // because CNode copies it.
    CMediaFormats() : CNode(CMediaParameter()) {}
    void read(const wxXmlNode* element) {
        readParameters(element);
        for (const wxXmlNode* child : children(element, "format")) {
            auto format = peru::makeObject<CMediaFormat>(*m_pParameters);
            format->read(child);
            m_formats.push_back(format);
        }
    }
    int getFormatCount() const override { return static_cast<int>(m_formats.size()); }
    peru::P<IMediaFormat> getFormat(int index) const override { return at(m_formats, index); }
    peru::P<IMediaParameter> getParameters() const override { return m_pParameters; }

private:
    std::vector<peru::P<CMediaFormat>> m_formats;
};

peru::P<IMediaFormats> readDocument(const wxXmlDocument& document) {
    const wxXmlNode* root = document.GetRoot();
    // The name has to match exactly, case included. A proper root without any "format" child is no
    // error: it gives a tree with a format count of 0.
    if (!root || root->GetName() != "mediaformats") return nullptr;
    // This pointer holds the partly built tree, so it is released if read() throws.
    auto formats = peru::makeObject<CMediaFormats>();
    formats->read(root);
    return formats;
}

}  // namespace

peru::P<IMediaFormats> loadMediaFormats(const wxString& path) {
    // Lives only for this call. The returned tree can outlive it because no node refers back to
    // the XML.
    wxXmlDocument document;
    if (!document.Load(path, "UTF-8")) return nullptr;
    return readDocument(document);
}

peru::P<IMediaFormats> loadMediaFormats(wxInputStream& in) {
    wxXmlDocument document;
    if (!document.Load(in, "UTF-8")) return nullptr;
    return readDocument(document);
}

}  // namespace med::profile
