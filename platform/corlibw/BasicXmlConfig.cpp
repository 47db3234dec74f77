#include "corlibw/BasicXmlConfig.h"

#include "corlibw/XercesSupport.h"
#include "corlibw/Exception.h"
#include "corlibw/FileUtils.h"
#include "corlibw/StringConv.h"

#include <cerrno>
#include <memory>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufFormatTarget.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/ErrorHandler.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUni.hpp>

namespace xc = xercesc;


namespace {

using X = XercesText;
inline std::wstring W(const XMLCh* text) { return XercesToWide(text); }
inline std::wstring XmlSafe(const std::wstring& text) { return XmlSafeText(text); }

const std::wstring kElement = L"Config";
const std::wstring kNameAttribute = L"Name";

struct Refused {};

// Refuses documents with a DOCTYPE declaration before its internal subset
// is read, so that no entity can be declared.
class RefusingParser : public xc::XercesDOMParser {
public:
    void doctypeDecl(const xc::DTDElementDecl&, const XMLCh* const, const XMLCh* const, const bool,
                     const bool) override {
        throw Refused();
    }
};

class ThrowingErrorHandler : public xc::ErrorHandler {
public:
    void warning(const xc::SAXParseException&) override {}
    void error(const xc::SAXParseException& e) override { throw e; }
    void fatalError(const xc::SAXParseException& e) override { throw e; }
    void resetErrors() override {}
};

bool IsConfigElement(const xc::DOMNode* node) {
    return node && node->getNodeType() == xc::DOMNode::ELEMENT_NODE && W(node->getNodeName()) == kElement;
}

bool HasConfigChildren(const xc::DOMNode* node) {
    for (const xc::DOMNode* c = node->getFirstChild(); c; c = c->getNextSibling()) {
        if (IsConfigElement(c)) return true;
    }
    return false;
}

std::wstring NameOf(const xc::DOMNode* node) {
    return W(static_cast<const xc::DOMElement*>(node)->getAttribute(X(kNameAttribute)));
}

std::wstring TextOf(const xc::DOMNode* node) {
    std::wstring text;
    for (const xc::DOMNode* c = node->getFirstChild(); c; c = c->getNextSibling()) {
        const auto type = c->getNodeType();
        if (type == xc::DOMNode::TEXT_NODE || type == xc::DOMNode::CDATA_SECTION_NODE) text += W(c->getNodeValue());
    }
    return text;
}

void ReadSection(BasicConfig& config, const xc::DOMNode* element, const std::wstring& section) {
    bool hasKeys = false;
    bool hasChildren = false;
    for (const xc::DOMNode* c = element->getFirstChild(); c; c = c->getNextSibling()) {
        if (!IsConfigElement(c)) continue;
        hasChildren = true;
        if (HasConfigChildren(c)) {
            ReadSection(config, c, section + L"." + NameOf(c));
            continue;
        }
        hasKeys = true;
        const std::wstring key = NameOf(c);
        if (!config.has_key(section, key)) config.manual_set(section, key, TextOf(c));
    }
    if (!hasKeys && !hasChildren) config.add_section(section);
}

}  // namespace

BasicXmlConfig::BasicXmlConfig() = default;

BasicXmlConfig::BasicXmlConfig(const std::wstring& path, bool load) : m_path(path) {
    if (load) loadFromFile();
}

BasicXmlConfig::~BasicXmlConfig() = default;

bool BasicXmlConfig::fromXml(std::string_view bytes) {
    EnsureXerces();
    CriticalSectionLock hold(get_lock());
    clear();
    RefusingParser parser;
    ThrowingErrorHandler errors;
    xc::SecurityManager security;
    security.setEntityExpansionLimit(100);
    parser.setErrorHandler(&errors);
    parser.setSecurityManager(&security);
    parser.setValidationScheme(xc::XercesDOMParser::Val_Never);
    parser.setDoNamespaces(false);
    parser.setDoSchema(false);
    parser.setLoadExternalDTD(false);
    parser.setDisableDefaultEntityResolution(true);
    parser.setCreateEntityReferenceNodes(false);
    parser.setCreateCommentNodes(false);
    try {
        xc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(bytes.data()), bytes.size(), "configuration",
                                     false);
        parser.parse(source);
        const xc::DOMDocument* doc = parser.getDocument();
        const xc::DOMElement* root = doc ? doc->getDocumentElement() : nullptr;
        if (!root || !IsConfigElement(root)) return false;
        for (const xc::DOMNode* c = root->getFirstChild(); c; c = c->getNextSibling()) {
            if (IsConfigElement(c)) ReadSection(*this, c, NameOf(c));
        }
        return true;
    } catch (const Refused&) {
    } catch (const xc::SAXParseException&) {
    } catch (const xc::XMLException&) {
    } catch (const xc::DOMException&) {
    }
    clear();
    return false;
}

std::string BasicXmlConfig::toXml() const {
    EnsureXerces();
    const Sections sections = getConfig();
    xc::DOMImplementation* impl = xc::DOMImplementationRegistry::getDOMImplementation(X(L"LS"));
    if (!impl) throw Exception(L"No XML writer is available", ENOSYS);
    try {
        std::unique_ptr<xc::DOMDocument> doc(impl->createDocument(nullptr, X(kElement), nullptr));
        xc::DOMElement* root = doc->getDocumentElement();
        for (const Section& s : sections) {
            xc::DOMElement* se = doc->createElement(X(kElement));
            se->setAttribute(X(kNameAttribute), X(XmlSafe(s.name)));
            root->appendChild(se);
            for (const KeyValue& kv : s.keys) {
                xc::DOMElement* ke = doc->createElement(X(kElement));
                ke->setAttribute(X(kNameAttribute), X(XmlSafe(kv.first)));
                if (!kv.second.empty()) ke->appendChild(doc->createTextNode(X(XmlSafe(kv.second))));
                se->appendChild(ke);
            }
        }
        std::unique_ptr<xc::DOMLSSerializer> writer(static_cast<xc::DOMImplementationLS*>(impl)->createLSSerializer());
        xc::DOMConfiguration* options = writer->getDomConfig();
        if (options->canSetParameter(xc::XMLUni::fgDOMWRTFormatPrettyPrint, true))
            options->setParameter(xc::XMLUni::fgDOMWRTFormatPrettyPrint, true);
        if (options->canSetParameter(xc::XMLUni::fgDOMWRTXercesPrettyPrint, false))
            options->setParameter(xc::XMLUni::fgDOMWRTXercesPrettyPrint, false);  // no blank lines between sections
        options->setParameter(xc::XMLUni::fgDOMXMLDeclaration, true);
        std::unique_ptr<xc::DOMLSOutput> output(static_cast<xc::DOMImplementationLS*>(impl)->createLSOutput());
        xc::MemBufFormatTarget target;
        output->setByteStream(&target);
        output->setEncoding(X(L"UTF-8"));
        if (!writer->write(doc.get(), output.get())) throw Exception(L"Cannot write the configuration as XML", EIO);
        return std::string(reinterpret_cast<const char*>(target.getRawBuffer()), target.getLen());
    } catch (const xc::DOMException& e) {
        throw Exception(L"Cannot write the configuration as XML: " + W(e.getMessage()), EIO);
    } catch (const xc::XMLException& e) {
        throw Exception(L"Cannot write the configuration as XML: " + W(e.getMessage()), EIO);
    }
}

bool BasicXmlConfig::loadFromFile() {
    CriticalSectionLock hold(get_lock());
    clear();
    if (m_path.empty() || !FileExists(m_path)) return false;
    std::string bytes;
    try {
        bytes = ReadFileBytes(m_path);
    } catch (const Exception&) {
        return false;
    }
    if (fromXml(bytes)) return true;
    try {
        CopyFileW(m_path, m_path + L".bad");
    } catch (const Exception&) {
        // Keeping the copy is a courtesy; the load result stays the same.
    }
    return false;
}

bool BasicXmlConfig::loadFromFile(const std::wstring& path) {
    m_path = path;
    return loadFromFile();
}

void BasicXmlConfig::saveToFile() const {
    if (m_path.empty()) throw Exception(L"The configuration has no file to be saved to", EINVAL);
    WriteFileAtomic(m_path, toXml());
}

void BasicXmlConfig::saveToFile(const std::wstring& path) {
    m_path = path;
    saveToFile();
}
