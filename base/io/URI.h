// The URI model: IURI, the read-only view every interface passes around, and
// CURI, its implementation (parser, escaping, dot segments, resolution).
#pragma once

#include <cstdint>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "base/string/String.h"

namespace peru {

class IURI : public virtual IBase {
public:
    virtual bool isEmpty() const = 0;
    virtual bool isRelative() const = 0;
    virtual bool isHierarchical() const = 0;
    virtual bool isDirectory() const = 0;
    virtual bool hasScheme() const = 0;
    virtual bool isScheme(const String& name) const = 0;
    virtual String getScheme() const = 0;
    virtual String getSchemeSpecificPart() const = 0;
    virtual String getRawSchemeSpecificPart() const = 0;
    virtual bool hasAuthority() const = 0;
    virtual String getAuthority() const = 0;
    virtual String getRawAuthority() const = 0;
    virtual bool hasUserInfo() const = 0;
    virtual String getUserInfo() const = 0;
    virtual String getRawUserInfo() const = 0;
    virtual bool hasHost() const = 0;
    virtual String getHost() const = 0;
    virtual bool hasPort() const = 0;
    virtual String getPortText() const = 0;
    virtual int getPort() const = 0;
    virtual bool hasPath() const = 0;
    virtual String getPath() const = 0;
    virtual String getRawPath() const = 0;
    virtual bool hasFileName() const = 0;
    virtual String getFileName() const = 0;
    virtual String getRawFileName() const = 0;
    virtual bool hasName() const = 0;
    virtual String getName() const = 0;
    virtual String getRawName() const = 0;
    virtual bool isExtension(const String& ext) const = 0;
    virtual bool hasExtension() const = 0;
    virtual String getExtension() const = 0;
    virtual String getRawExtension() const = 0;
    virtual bool hasParentPath() const = 0;
    virtual String getParentPath() const = 0;
    virtual String getRawParentPath() const = 0;
    // Null without a parent path; no query, no fragment.
    virtual P<IURI> getParent() const = 0;
    virtual bool hasQuery() const = 0;
    virtual String getQuery() const = 0;
    virtual String getRawQuery() const = 0;
    // The decoded value of the first parameter of that name (ignoring case),
    // or null.
    virtual String getQueryParameter(const String& name) const = 0;
    virtual bool hasFragment() const = 0;
    virtual String getFragment() const = 0;
    virtual String getRawFragment() const = 0;
    // Turns this relative reference into the URI it denotes against base.
    virtual void resolve(const IURI* base) = 0;
    virtual P<IURI> clone() const = 0;
    // toString() with every non-ASCII character escaped as UTF-8 bytes.
    virtual String toASCIIString() const = 0;
};

class CURI : public CObject, public virtual IURI {
public:
    // Parses text; never fails: malformed input leaves components null.
    explicit CURI(const String& text);
    // Copies any IURI through its getters.
    explicit CURI(const IURI* other);
    // reference resolved against base.
    CURI(const IURI* base, const IURI* reference);
    // From decoded components (null strings for absent ones); a port text
    // that is not a decimal number up to 65535 raises CParseError.
    CURI(const String& scheme, const String& path, const String& host, const String& port,
         const String& userInfo, const String& query, const String& fragment);
    ~CURI() override;

    // Characters kept by escape() besides the unreserved ones.
    static constexpr const char* kUserInfoChars = ";:,&=+$";
    static constexpr const char* kPathChars = ";:,/@&=+$";
    static constexpr const char* kQueryChars = ";:,/?@&=+$";

    // Replaces every ASCII character that is neither unreserved nor in keep
    // by "%" and two lower-case hexadecimal digits.
    static String escape(const String& text, const char* keep);
    // Decodes "%xx" escapes (UTF-8 sequences where they form one) whose
    // character is at least threshold; the others stay escaped.
    static String unescape(const String& text, char32_t threshold);
    static String removeDotSegments(const String& path);

    bool isEmpty() const override;
    bool isRelative() const override { return m_bRelative; }
    bool isHierarchical() const override { return m_bHierarchical; }
    bool isDirectory() const override;
    bool hasScheme() const override { return !m_sScheme->isNull(); }
    bool isScheme(const String& name) const override;
    String getScheme() const override { return m_sScheme; }
    String getSchemeSpecificPart() const override { return m_sSchemeSpecificPart; }
    String getRawSchemeSpecificPart() const override { return m_sRawSchemeSpecificPart; }
    bool hasAuthority() const override { return !m_sRawAuthority->isNull(); }
    String getAuthority() const override { return m_sAuthority; }
    String getRawAuthority() const override { return m_sRawAuthority; }
    bool hasUserInfo() const override { return !m_sRawUserInfo->isNull(); }
    String getUserInfo() const override { return m_sUserInfo; }
    String getRawUserInfo() const override { return m_sRawUserInfo; }
    bool hasHost() const override { return !m_sHost->isNull(); }
    String getHost() const override { return m_sHost; }
    bool hasPort() const override { return !m_sPort->isNull(); }
    String getPortText() const override { return m_sPort; }
    int getPort() const override { return m_nPort; }
    bool hasPath() const override { return !m_sRawPath->isNull(); }
    String getPath() const override { return m_sPath; }
    String getRawPath() const override { return m_sRawPath; }
    bool hasFileName() const override { return !m_sRawFileName->isNull(); }
    String getFileName() const override { return m_sFileName; }
    String getRawFileName() const override { return m_sRawFileName; }
    bool hasName() const override { return !m_sRawName->isNull(); }
    String getName() const override { return m_sName; }
    String getRawName() const override { return m_sRawName; }
    bool isExtension(const String& ext) const override;
    bool hasExtension() const override { return !m_sRawExtension->isNull(); }
    String getExtension() const override { return m_sExtension; }
    String getRawExtension() const override { return m_sRawExtension; }
    bool hasParentPath() const override { return !m_sRawParentPath->isNull(); }
    String getParentPath() const override { return m_sParentPath; }
    String getRawParentPath() const override { return m_sRawParentPath; }
    P<IURI> getParent() const override;
    bool hasQuery() const override { return !m_sRawQuery->isNull(); }
    String getQuery() const override { return m_sQuery; }
    String getRawQuery() const override { return m_sRawQuery; }
    String getQueryParameter(const String& name) const override;
    bool hasFragment() const override { return !m_sRawFragment->isNull(); }
    String getFragment() const override { return m_sFragment; }
    String getRawFragment() const override { return m_sRawFragment; }
    void resolve(const IURI* base) override;
    P<IURI> clone() const override;
    String toASCIIString() const override;
    String toString() const override;

private:
    struct SParts;
    void assign(const SParts& parts);
    SParts getParts() const;

    String m_sScheme{null};
    String m_sRawSchemeSpecificPart{null};
    String m_sSchemeSpecificPart{null};
    String m_sRawAuthority{null};
    String m_sAuthority{null};
    String m_sRawUserInfo{null};
    String m_sUserInfo{null};
    String m_sHost{null};
    String m_sPort{null};
    int32_t m_nPort = -1;
    String m_sRawPath{null};
    String m_sPath{null};
    String m_sRawFileName{null};
    String m_sFileName{null};
    String m_sRawName{null};
    String m_sName{null};
    String m_sRawExtension{null};
    String m_sExtension{null};
    String m_sRawParentPath{null};
    String m_sParentPath{null};
    String m_sRawQuery{null};
    String m_sQuery{null};
    String m_sRawFragment{null};
    String m_sFragment{null};
    bool m_bRelative = true;
    bool m_bHierarchical = true;
};

// The entry point the rest of the program uses to parse URI text.
P<CURI> newURI(const String& text);

}  // namespace peru
