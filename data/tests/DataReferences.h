// Follows every reference of the engine's data folders: the files that animation
// descriptions, themes and packs name, and the names that refer from one part of a
// description to another. Each fault found is one line of text.
#pragma once

#include <tinyxml.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace data_test {

namespace fs = std::filesystem;

// Every regular file below the folder, in path order.
inline std::vector<fs::path> filesBelow(const fs::path& folder) {
    // A missing folder, or a path that is no folder, gives an empty list instead of an exception,
    // since the error code overload swallows the failure.
    std::vector<fs::path> files;
    std::error_code error;
    if (!fs::is_directory(folder, error)) return files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files.push_back(entry.path());
    // The iterator visits entries in an unspecified order, so sorting is what makes the list, and
    // any report built on it, the same on each run.
    std::sort(files.begin(), files.end());
    return files;
}

// The comparison is exact and case-sensitive, and extension() takes only the part from the last
// dot: "menu.pack" matches, "menu.pack.bak" and "menu.PACK" do not.
inline bool isXmlData(const fs::path& file) {
    const std::string extension = file.extension().string();
    return extension == ".m3danim" || extension == ".xml" || extension == ".pack";
}

// Calls visit for the element and every element below it, parents first.
inline void forEachElement(const TiXmlElement* element, const std::function<void(const TiXmlElement&)>& visit) {
    // Null is accepted, so the result of a failed element lookup can be passed straight in.
    if (!element) return;
    visit(*element);
    // FirstChildElement and NextSiblingElement step over text and comment nodes, so visit sees
    // elements only.
    for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement())
        forEachElement(child, visit);
}

// Spares callers a null pointer, from which a std::string must not be built. With the default
// fallback a missing attribute and an empty one look the same. The returned text belongs to the
// element or to the caller's fallback, so it lasts no longer than they do.
inline const char* attributeOr(const TiXmlElement& element, const char* name, const char* fallback = "") {
    const char* value = element.Attribute(name);
    return value ? value : fallback;
}

// Collects faults over any number of checkFile calls; nothing clears the list, so one object can
// report on a whole tree. checkFile parses a file, runs the check that fits its kind and then the
// check of file names that all kinds share. The checks don't stop at the first fault: each adds
// its lines through fault() and goes on.
class CReferenceCheck {
public:
    // root: the folder that every referenced file must lie in.
    explicit CReferenceCheck(fs::path root) : m_root(fs::weakly_canonical(std::move(root))) {}

    // The reference is to the live list, which a later checkFile may extend.
    const std::vector<std::string>& faults() const { return m_faults; }

    // Checks one file of the data folders by its kind.
    void checkFile(const fs::path& file) {
        if (!isXmlData(file)) return;
        // The document owns all elements handed to the checks below, so none of them may keep an
        // element pointer after this function returns.
        TiXmlDocument document;
        // A file that loads but holds no root element is reported here too, so the code below can
        // dereference the root.
        if (!document.LoadFile(file.string().c_str()) || !document.RootElement()) {
            fault(file, std::string("does not parse: ") + document.ErrorDesc());
            return;
        }
        const TiXmlElement* root = document.RootElement();
        const std::string extension = file.extension().string();
        if (extension == ".m3danim") {
            // The kinds are told apart by extension, except a theme, which is known by its exact
            // file name. Any other .xml file gets only the parse check and the file name check.
            checkAnimation(file, *root);
        } else if (file.filename() == "theme.xml") {
            checkTheme(file, *root);
        } else if (extension == ".pack") {
            if (std::strcmp(root->Value(), "pack") != 0) fault(file, "the root is not \"pack\"");
        }
        checkFileReferences(file, *root);
    }

    // The names a file of the data folders gives to other files, as written.
    static bool isFileAttribute(const char* name) {
        // The names are compared whole and with case: "src" matches, "source" does not.
        for (const char* known : {"src", "static-src", "static-cube-src", "vertexshader", "pixelshader"})
            if (std::strcmp(name, known) == 0) return true;
        return false;
    }

private:
    void fault(const fs::path& file, const std::string& text) {
        std::error_code error;
        const fs::path shown = fs::relative(file, m_root, error);
        m_faults.push_back((error ? file : shown).string() + ": " + text);
    }

    // Every file name must be relative, lie inside the data root and exist. Names
    // of parameters ("$"), engine sources ("#") and job movies ("movie0") are given
    // by the job at play time.
    void checkFileReferences(const fs::path& file, const TiXmlElement& root) {
        forEachElement(&root, [&](const TiXmlElement& element) {
            for (const TiXmlAttribute* a = element.FirstAttribute(); a; a = a->Next()) {
                if (!isFileAttribute(a->Name())) continue;
                const std::string value = a->Value();
                int movie = 0;
                char tail = 0;
                if (!value.empty() && (value[0] == '$' || value[0] == '#')) continue;
                // The trailing %c tells a bare movie name from a file name: "movie0" converts one
                // item and is skipped, while "movie0.png" converts two and is checked as a file.
                if (std::sscanf(value.c_str(), "movie%d%c", &movie, &tail) == 1) continue;
                // An empty value passes the skips above and is reported here. The colon rules out
                // drive letters and URLs, the backslash Windows separators.
                if (value.empty() || value[0] == '/' || value.find(':') != std::string::npos ||
                    value.find('\\') != std::string::npos) {
                    fault(file, std::string(a->Name()) + "=\"" + value + "\" is not a relative file name");
                    continue;
                }
                // Names are resolved against the folder of the naming file, not the root. ".." is
                // folded away here, so "../shared/a.png" is fine as long as the result stays below
                // the root.
                const fs::path target = fs::weakly_canonical(file.parent_path() / value);
                // The closing slash matters: without it, a root of /x/data would also accept
                // /x/data2/a.png.
                const std::string inside = m_root.string() + "/";
                if (target.string().compare(0, inside.size(), inside) != 0) {
                    fault(file, std::string(a->Name()) + "=\"" + value + "\" lies outside the data folders");
                } else if (!fs::is_regular_file(target)) {
                    fault(file, std::string(a->Name()) + "=\"" + value + "\" does not exist");
                }
            }
        });
    }

    // Names inside a description: targets, clips, worlds and viewports must be
    // declared; text is set in Arial.
    void checkAnimation(const fs::path& file, const TiXmlElement& root) {
        // A sequence hands these two to a transition.
        std::set<std::string> targets{"last-frame-previous-animation", "first-frame-next-animation"};
        // Filled by a first pass over the whole tree and consulted by a second, so a name may be
        // used before the element that declares it.
        std::set<std::string> clips, worlds, viewports;
        forEachElement(&root, [&](const TiXmlElement& element) {
            const std::string name = element.Value();
            // The root's parent is the document, which is no element, so ToElement gives null
            // there and the parent name stays empty.
            const TiXmlElement* parent = element.Parent() ? element.Parent()->ToElement() : nullptr;
            const std::string parentName = parent ? parent->Value() : "";
            if (name == "render-target") targets.insert(attributeOr(element, "texture"));
            // Any child of "video-clips" declares a clip, whatever its own element name, whereas a
            // world counts only as a "world" directly under "worlds".
            if (parentName == "video-clips") clips.insert(attributeOr(element, "name"));
            if (name == "world" && parentName == "worlds") worlds.insert(attributeOr(element, "name"));
            if (name == "viewport") viewports.insert(attributeOr(element, "name"));
        });
        if (!root.Attribute("length")) fault(file, "the root has no \"length\"");
        if (worlds.empty()) fault(file, "no world");
        forEachElement(&root, [&](const TiXmlElement& element) {
            const std::string name = element.Value();
            // An absent attribute passes, because these references are optional; only a name that
            // is present must be declared.
            auto need = [&](const char* attribute, const std::set<std::string>& declared, const char* what) {
                const char* value = element.Attribute(attribute);
                if (value && !declared.count(value))
                    fault(file, name + " " + attribute + "=\"" + value + "\" names no " + what);
            };
            if (name == "texture") {
                need("render-target", targets, "render target");
                need("video-clip", clips, "video clip");
            }
            if (name == "if" || name == "if-not") need("video-clip", clips, "video clip");
            // A viewport plays both parts: the first pass took its name as a declaration, and here
            // its own reference to a world is checked.
            if (name == "viewport") need("world", worlds, "world");
            if (name == "render-to") {
                need("viewport", viewports, "viewport");
                need("texture", targets, "render target");
            }
            if (name == "text" && element.Attribute("font-name") &&
                std::strcmp(element.Attribute("font-name"), "Arial") != 0)
                fault(file, std::string("text in \"") + element.Attribute("font-name") + "\", not Arial");
            if ((name == "rect" || name == "trianglelist" || name == "trianglestrip" || name == "grid") &&
                element.FirstChildElement("shader")) {
                // A shape without a shader is accepted; one with a shader must name both stages on
                // its first "shader" child.
                const TiXmlElement* shader = element.FirstChildElement("shader");
                if (!shader->Attribute("vertexshader") || !shader->Attribute("pixelshader"))
                    fault(file, name + " has a shader without both stages");
            }
        });
    }

    // A theme: its thumbnail and pack, its playlists' clips, its menus' buttons and
    // the menus its actions go to.
    void checkTheme(const fs::path& file, const TiXmlElement& root) {
        const fs::path folder = file.parent_path();
        if (std::strcmp(root.Value(), "theme") != 0) fault(file, "the root is not \"theme\"");
        if (!fs::is_regular_file(folder / "thumbnail.png")) fault(file, "no thumbnail.png beside it");
        // The pack lies beside the theme's folder, not in it: themes/a/theme.xml with pack="b"
        // needs themes/b.pack.
        const std::string pack = attributeOr(root, "pack");
        if (!pack.empty() && !fs::is_regular_file(folder.parent_path() / (pack + ".pack")))
            fault(file, "pack \"" + pack + "\" has no " + pack + ".pack");
        if (!root.FirstChildElement("default-play")) fault(file, "no default-play");

        // "main" is known from the start, so it can be named without a playlist element declaring
        // it.
        std::set<std::string> clips, playlists{"main"}, menus, templates;
        if (const TiXmlElement* list = root.FirstChildElement("clips"))
            for (const TiXmlElement* clip = list->FirstChildElement("clip"); clip; clip = clip->NextSiblingElement("clip"))
                clips.insert(attributeOr(*clip, "id"));
        if (const TiXmlElement* list = root.FirstChildElement("playlists"))
            for (const TiXmlElement* p = list->FirstChildElement("playlist"); p; p = p->NextSiblingElement("playlist")) {
                playlists.insert(attributeOr(*p, "id"));
                // The clips are complete by now, so each play can be checked while the playlists
                // are still being gathered.
                for (const TiXmlElement* play = p->FirstChildElement("play"); play; play = play->NextSiblingElement("play"))
                    if (!clips.count(attributeOr(*play, "clip")))
                        fault(file, std::string("playlist plays the unknown clip \"") + attributeOr(*play, "clip") + "\"");
            }
        const TiXmlElement* menuList = root.FirstChildElement("menus");
        if (menuList) {
            // Menu and template ids are gathered before any reference is checked, so menus may
            // point to ones further down.
            for (const TiXmlElement* m = menuList->FirstChildElement(); m; m = m->NextSiblingElement()) {
                if (std::strcmp(m->Value(), "menu") == 0) menus.insert(attributeOr(*m, "id"));
                if (std::strcmp(m->Value(), "menu-template") == 0) templates.insert(attributeOr(*m, "id"));
            }
        }
        // A template stands for numbered menus: with a template "scenes", "scenes1" and "scenes12"
        // are menus, but "scenes" alone and "scenes1b" are not.
        auto isMenu = [&](const std::string& id) {
            if (menus.count(id)) return true;
            for (const std::string& t : templates) {
                if (id.size() > t.size() && id.compare(0, t.size(), t) == 0 &&
                    id.find_first_not_of("0123456789", t.size()) == std::string::npos)
                    return true;
            }
            return false;
        };
        if (const TiXmlElement* play = root.FirstChildElement("default-play")) {
            if (play->Attribute("menu") && !isMenu(play->Attribute("menu")))
                fault(file, std::string("default-play names the unknown menu \"") + play->Attribute("menu") + "\"");
            if (play->Attribute("playlist") && !playlists.count(play->Attribute("playlist")))
                fault(file, std::string("default-play names the unknown playlist \"") + play->Attribute("playlist") + "\"");
        }
        // The default-play checks above have run even without menus; everything from here on needs
        // the list.
        if (!menuList) return;
        if (menuList->Attribute("default") && !isMenu(menuList->Attribute("default")))
            fault(file, std::string("menus default names the unknown menu \"") + menuList->Attribute("default") + "\"");
        for (const TiXmlElement* m = menuList->FirstChildElement(); m; m = m->NextSiblingElement()) {
            const std::string kind = m->Value();
            const std::string id = attributeOr(*m, "id");
            // Built afresh for each menu, so a button of the same id in another menu doesn't
            // satisfy a reference in this one.
            std::set<std::string> buttons;
            forEachElement(m, [&](const TiXmlElement& e) {
                if (std::strcmp(e.Value(), "button") == 0 && e.Attribute("id")) buttons.insert(e.Attribute("id"));
            });
            if (kind == "menu-template" && m->Attribute("parent-menu") && !isMenu(m->Attribute("parent-menu")))
                fault(file, kind + " " + id + ": parent-menu names no menu");
            // Unlike the optional references, the playlist is looked up even when the attribute is
            // missing, as the empty id, so leaving it out is normally a fault. The "movies" check
            // below works the same way.
            if (kind == "menu-template" && !playlists.count(attributeOr(*m, "playlist")))
                fault(file, kind + " " + id + ": unknown playlist");
            // A second walk, after the buttons are collected, because a selection or default may
            // come before the button it names.
            forEachElement(m, [&](const TiXmlElement& e) {
                const std::string name = e.Value();
                if ((name == "select" || name == "option") && e.Attribute("button") && !buttons.count(e.Attribute("button")))
                    fault(file, kind + " " + id + ": " + name + " names the unknown button \"" + e.Attribute("button") + "\"");
                if (name == "buttons" && e.Attribute("default") && !buttons.count(e.Attribute("default")))
                    fault(file, kind + " " + id + ": the default button is unknown");
                if (name == "button-navigation" && e.Attribute("default") && !buttons.count(e.Attribute("default")))
                    fault(file, kind + " " + id + ": the default button is unknown");
                if (name == "play" && e.Attribute("menu") && !isMenu(e.Attribute("menu")))
                    fault(file, kind + " " + id + ": play names the unknown menu \"" + e.Attribute("menu") + "\"");
                if (name == "play" && e.Attribute("playlist") && !playlists.count(e.Attribute("playlist")))
                    fault(file, kind + " " + id + ": play names the unknown playlist \"" + e.Attribute("playlist") + "\"");
                if (name == "movies" && !playlists.count(attributeOr(e, "playlist")))
                    fault(file, kind + " " + id + ": movies of an unknown playlist");
            });
        }
    }

    // Kept in canonical form, because the check for files outside the root compares it as text
    // with canonical targets.
    fs::path m_root;
    std::vector<std::string> m_faults;
};

}  // namespace data_test
