// Theme packages made for tests with the zip tool from entries given as
// text, and the pieces of "theme.xml" they are built of.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include <wx/image.h>
#include <wx/mstream.h>

#include "appbase/tests/TestSupport.h"

namespace vltest {

using TEntries = std::map<std::string, std::string>;

// Zips the entries into folder/name with `zip` (no extra attributes, so the
// archive is one we did not write ourselves); answers the package's path.
inline std::string makePackage(const std::string& folder, const std::string& name, const TEntries& entries) {
    const std::filesystem::path staging = std::filesystem::path(folder) / (".staging-" + name);
    std::filesystem::remove_all(staging);
    std::filesystem::create_directories(staging);
    for (const auto& [entry, content] : entries) {
        const std::filesystem::path file = staging / entry;
        std::filesystem::create_directories(file.parent_path());
        writeFile(file.string(), content);
    }
    const std::string package = (std::filesystem::path(folder) / name).string();
    std::filesystem::create_directories(std::filesystem::path(package).parent_path());
    std::filesystem::remove(package);
    const std::string output = commandOutput("cd '" + staging.string() + "' && zip -q -X -r '" + package + "' . 2>&1");
    EXPECT_TRUE(std::filesystem::exists(package)) << output;
    std::filesystem::remove_all(staging);
    return package;
}

// A PNG of one colour.
inline std::string pngBytes(int width, int height, unsigned char r, unsigned char g, unsigned char b) {
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxInitAllImageHandlers();
    wxImage image(width, height);
    image.SetRGB(wxRect(0, 0, width, height), r, g, b);
    wxMemoryOutputStream stream;
    image.SaveFile(stream, wxBITMAP_TYPE_PNG);
    std::string bytes(stream.GetLength(), '\0');
    stream.CopyTo(bytes.data(), bytes.size());
    return bytes;
}

// A filled rectangle covering (x, y, w, h) in document units, with tags.
inline std::string rectangleXml(double x, double y, double w, double h, int r, int g, int b,
                                const std::string& tag = std::string(), const std::string& shape = "rectangle") {
    std::string xml = "<shape name=\"box\" shape=\"" + shape + "\"><center x=\"" + std::to_string(x + w / 2) +
                      "\" y=\"" + std::to_string(y + h / 2) + "\"/><size width=\"" + std::to_string(w) +
                      "\" height=\"" + std::to_string(h) + "\"/>";
    if (!tag.empty()) xml += "<tags><" + tag + "/></tags>";
    xml += "<brush style=\"100\"><color red=\"" + std::to_string(r) + "\" green=\"" + std::to_string(g) +
           "\" blue=\"" + std::to_string(b) + "\" alpha=\"255\"/></brush>";
    xml += "<pen style=\"106\" width=\"0\"><color red=\"0\" green=\"0\" blue=\"0\" alpha=\"255\"/></pen></shape>";
    return xml;
}

inline std::string imageXml(const std::string& entry, const std::string& tag = std::string()) {
    std::string xml = "<image name=\"picture\"><center x=\"80\" y=\"45\"/><size width=\"40\" height=\"30\"/>";
    if (!tag.empty()) xml += "<tags><" + tag + "/></tags>";
    return xml + "<attachment-bitmap name=\"" + entry + "\"/></image>";
}

inline std::string documentXml(const std::string& elements, int height) {
    return "<graphicdocument version=\"1\"><content-box x=\"0\" y=\"0\" width=\"160\" height=\"" +
           std::to_string(height) + "\"/>" + elements + "</graphicdocument>";
}

// format43 and format169 are element lists; an absent one is left out.
inline std::string themeXml(const std::string& settings, const std::string* format43, const std::string* format169,
                            const std::string& extra = std::string()) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<theme>" + settings + extra;
    if (format43 || format169) {
        xml += "<formats>";
        if (format43) xml += "<format_43>" + documentXml(*format43, 120) + "</format_43>";
        if (format169) xml += "<format_169>" + documentXml(*format169, 90) + "</format_169>";
        xml += "</formats>";
    }
    return xml + "</theme>";
}

inline std::string settingsXml(double duration, double fade, int category) {
    return "<settings duration=\"" + std::to_string(duration) + "\" fadeduration=\"" + std::to_string(fade) +
           "\" category=\"" + std::to_string(category) + "\"/>";
}

}  // namespace vltest
