// The graph as XML text, for error reports: nodes, ports with their descriptions, and
// connections with their queue fill.
#include <charconv>
#include <cmath>
#include <locale>
#include <sstream>

#include "Graph.h"
#include "Utf8.h"

namespace plexo {

namespace {

// Escapes markup and replaces what XML 1.0 cannot hold (control characters, broken UTF-8).
std::string escape(const std::string& s) {
    // nextCodePoint moves i past the character it decodes, which is why the loop header has no
    // step. The bytes from start to i are then the character as it came in and can be copied
    // without encoding it again.
    std::string out;
    out.reserve(s.size());
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    size_t n = s.size();
    for (size_t i = 0; i < n;) {
        size_t start = i;
        char32_t cp = nextCodePoint(p, n, i);
        switch (cp) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        // Written as references because an XML parser turns a raw tab or line break inside an
        // attribute value into a space, and a raw carriage return into a line feed.
        case '\t': out += "&#9;"; break;
        case '\n': out += "&#10;"; break;
        case '\r': out += "&#13;"; break;
        default:
            if (cp < 0x20 || cp == 0x7F || cp == 0xFFFE || cp == 0xFFFF) // not for XML 1.0
                out += "\xEF\xBF\xBD";
            else if (cp == 0xFFFD)
                out += "\xEF\xBF\xBD"; // broken input, or the character itself
            else
                out.append(s, start, i - start);
        }
    }
    return out;
}

std::string number(double d) {
    if (!std::isfinite(d))
        return std::isnan(d) ? "nan" : (d > 0 ? "inf" : "-inf");
    // The shortest form of a double has at most 24 characters, as in -1.7976931348623157e+308, so
    // the conversion cannot run out of room and its error code needs no check.
    char buf[40];
    auto r = std::to_chars(buf, buf + sizeof buf, d); // shortest exact form, whatever the locale
    return std::string(buf, r.ptr);
}

// keyAttr is pasted in directly after the element name, so the caller has to supply its leading
// space and escape the key. List entries and outermost values pass an empty string.
void writeValue(std::ostringstream& o, const std::string& indent, const char* keyAttr, Object& v) {
    o << indent << "<value" << keyAttr;
    switch (v.kind()) {
    case Kind::Number: {
        auto& n = static_cast<Number&>(v);
        switch (n.type()) {
        case Number::Type::Int: o << " type=\"int\">" << n.intValue() << "</value>\n"; return;
        case Number::Type::Double: o << " type=\"double\">" << number(n.toDouble()) << "</value>\n"; return;
        case Number::Type::Fract: {
            const Fraction& f = n.fraction();
            // The parts are printed as stored, unreduced, and the value is their sum: -1+1/2
            // stands for -0.5, since a normalised fraction keeps num at 0 or above.
            o << " type=\"fraction\">" << f.whole << '+' << f.num << '/' << f.den << "</value>\n";
            return;
        }
        }
        break;
    }
    case Kind::String: o << " type=\"string\">" << escape(static_cast<String&>(v).text()) << "</value>\n"; return;
    case Kind::Data: o << " type=\"data\" size=\"" << static_cast<Data&>(v).size() << "\"/>\n"; return;
    case Kind::Table: {
        o << " type=\"table\">\n";
        // The temporary attribute text lives until the end of the full expression, so the pointer
        // to it stays valid through the whole recursive call.
        for (auto& [k, e] : static_cast<Table&>(v).entries())
            writeValue(o, indent + "  ", (" key=\"" + escape(k) + "\"").c_str(), *e);
        o << indent << "</value>\n";
        return;
    }
    case Kind::List: {
        o << " type=\"list\">\n";
        for (auto& e : static_cast<List&>(v).entries())
            writeValue(o, indent + "  ", "", *e);
        o << indent << "</value>\n";
        return;
    }
    default: break;
    }
    // Other kinds end up as an empty element without a type, which keeps the document well formed.
    o << "/>\n";
}

} // namespace

std::string Graph::toXml() const {
    std::lock_guard lock(*m_mx);
    std::ostringstream o;
    o.imbue(std::locale::classic()); // no digit grouping of the application's locale
    o << "<graph flags=\"" << m_flags << "\" finishedfornow=\"" << (finishedForNow() ? 1 : 0) << "\">\n";
    for (auto& n : m_nodes) {
        o << "  <node id=\"" << n->id() << "\" name=\"" << escape(n->name()) << "\" type=\"" << escape(n->type)
          << "\" inbox=\"" << (n->inBox ? 1 : 0) << "\" finishedfornow=\"" << (n->finished() ? 1 : 0) << "\">\n";
        for (auto& p : n->ports) {
            o << "    <port id=\"" << p->id() << "\" name=\"" << escape(p->name()) << "\" direction=\""
              << (p->output() ? "out" : "in") << "\" minconnections=\"" << p->minConnections << "\" maxconnections=\""
              << p->maxConnections << "\" connections=\"" << p->connectors.size() << "\"";
            // The port element was left open above: with a description it gets a body and an end,
            // without one it closes itself.
            if (Ref<Object> d = p->description()) {
                o << ">\n      <description>\n";
                writeValue(o, "        ", "", *d);
                o << "      </description>\n    </port>\n";
            } else {
                o << "/>\n";
            }
        }
        o << "  </node>\n";
    }
    for (auto& c : m_connections) {
        // A connector may have no port; that end is then written as 0 instead of an ID.
        Port* from = c.out->port();
        Port* to = c.in->port();
        o << "  <connection id=\"" << c.id << "\" from=\"" << (from ? from->id() : 0) << "\" to=\"" << (to ? to->id() : 0)
          << "\" queued=\"" << c.out->queue()->count() << "\" maxqueued=\"" << c.out->queue()->max() << "\"/>\n";
    }
    o << "  <status>\n";
    writeValue(o, "    ", "", *m_status);
    o << "  </status>\n</graph>\n";
    return o.str();
}

} // namespace plexo
