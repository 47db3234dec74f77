#include "KvCommon/CXmlStorage.h"

#include "corlibw/XercesSupport.h"
#include "DataTypes/CConfigTree.h"
#include "corlibw/StringConv.h"
#include "corlibw/StringUtils.h"

#include <stdsoap2.h>

#include <cstring>
#include <limits>
#include <memory>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/Wrapper4InputSource.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLUni.hpp>

namespace xc = xercesc;


namespace {

using X = XercesText;
inline std::wstring W(const XMLCh* text) { return XercesToWide(text); }
inline std::wstring XmlSafe(const std::wstring& text) { return XmlSafeText(text); }

const std::wstring kElement = L"Config";
const std::wstring kNameAttribute = L"Name";

template <class T>
struct Releaser {
    void operator()(T* p) const {
        if (p) p->release();
    }
};
template <class T>
using Owned = std::unique_ptr<T, Releaser<T>>;

// Any error or fatal error ends the parse.
class FailingErrorHandler : public xc::DOMErrorHandler {
public:
    bool handleError(const xc::DOMError& error) override {
        if (error.getSeverity() == xc::DOMError::DOM_SEVERITY_WARNING) return true;
        failed = true;
        return false;
    }
    bool failed = false;
};

bool IsBlankText(const xc::DOMNode* node) {
    const auto type = node->getNodeType();
    if (type != xc::DOMNode::TEXT_NODE && type != xc::DOMNode::CDATA_SECTION_NODE) return false;
    return get_trim(W(node->getNodeValue())).empty();
}

bool IsText(const xc::DOMNode* node) {
    const auto type = node->getNodeType();
    return type == xc::DOMNode::TEXT_NODE || type == xc::DOMNode::CDATA_SECTION_NODE;
}

void LoadElement(const xc::DOMNode* node, CConfigTree& parent, bool furtherChild) {
    if (!node || node->getNodeType() != xc::DOMNode::ELEMENT_NODE) return;
    if (get_trim(W(node->getNodeName())) != kElement) return;
    const auto* element = static_cast<const xc::DOMElement*>(node);

    CConfigTree* target = &parent;
    const std::wstring name = get_trim(W(element->getAttribute(X(kNameAttribute))));
    if (!name.empty()) {
        std::wstring value;
        for (const xc::DOMNode* c = element->getFirstChild(); c; c = c->getNextSibling()) {
            if (IsText(c) && !IsBlankText(c)) {
                value = get_trim(W(c->getNodeValue()));
                break;
            }
        }
        // A name that is there already merges into the existing child,
        // unless the caller keeps repeated names as further children.
        target = furtherChild ? nullptr : parent.GetChild(name);
        if (!target) target = parent.AddChild(name, value);
    }
    for (const xc::DOMNode* c = element->getFirstChild(); c; c = c->getNextSibling()) {
        if (IsBlankText(c)) continue;
        LoadElement(c, *target, furtherChild);
    }
}

// Escapes text for element content or an attribute value; characters that
// a reader would normalise away travel as character references.
void AppendEscaped(std::wstring& out, const std::wstring& text, bool attribute) {
    for (wchar_t c : text) {
        switch (c) {
        case L'&': out += L"&amp;"; break;
        case L'<': out += L"&lt;"; break;
        case L'>': out += L"&gt;"; break;
        case L'\r': out += L"&#xD;"; break;
        case L'"':
            if (attribute)
                out += L"&quot;";
            else
                out += c;
            break;
        case L'\n':
            if (attribute)
                out += L"&#xA;";
            else
                out += c;
            break;
        case L'\t':
            if (attribute)
                out += L"&#x9;";
            else
                out += c;
            break;
        default: out += c;
        }
    }
}

// One element per node, two blanks of indentation per level; a node with
// children has its own value before them.
void WriteNode(std::wstring& out, const CConfigTree& node, const std::wstring& name, size_t depth) {
    out.append(depth * 2, L' ');
    out += L'<';
    out += kElement;
    if (!name.empty()) {
        out += L' ';
        out += kNameAttribute;
        out += L"=\"";
        AppendEscaped(out, XmlSafe(name), true);
        out += L'"';
    }
    const std::wstring value = node.GetString();
    if (value.empty() && node.HasNoChildren()) {
        out += L"/>\n";
        return;
    }
    out += L'>';
    AppendEscaped(out, XmlSafe(value), false);
    if (!node.HasNoChildren()) {
        out += L'\n';
        for (const auto& [childName, child] : node.GetChildren()) WriteNode(out, *child, childName, depth + 1);
        out.append(depth * 2, L' ');
    }
    out += L"</";
    out += kElement;
    out += L">\n";
}

}  // namespace

bool CXmlStorage::LoadFromBuffer(CConfigTree& root, const char* text, size_t length, bool repeatedAsFurtherChild) {
    if (!text) return false;
    try {
        EnsureXerces();
        xc::DOMImplementation* impl = xc::DOMImplementationRegistry::getDOMImplementation(X(L"LS"));
        if (!impl) return false;
        Owned<xc::DOMLSParser> parser(impl->createLSParser(xc::DOMImplementationLS::MODE_SYNCHRONOUS, nullptr));
        xc::DOMConfiguration* config = parser->getDomConfig();
        FailingErrorHandler errors;
        config->setParameter(xc::XMLUni::fgDOMErrorHandler, &errors);
        config->setParameter(xc::XMLUni::fgDOMValidate, false);
        config->setParameter(xc::XMLUni::fgDOMNamespaces, false);
        config->setParameter(xc::XMLUni::fgXercesSchema, false);
        config->setParameter(xc::XMLUni::fgXercesLoadExternalDTD, false);
        config->setParameter(xc::XMLUni::fgXercesDisableDefaultEntityResolution, true);
        // A document type declaration ends the parse with an error, before
        // any of its declarations are read; a parser that cannot be told so
        // still gets no document through (checked below).
        if (config->canSetParameter(xc::XMLUni::fgDOMDisallowDoctype, true))
            config->setParameter(xc::XMLUni::fgDOMDisallowDoctype, true);

        xc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(text), length, "1", false);
        xc::Wrapper4InputSource input(&source, false);
        xc::DOMDocument* document = parser->parse(&input);
        if (!document || errors.failed || document->getDoctype()) return false;

        const xc::DOMNode* top = nullptr;
        for (const xc::DOMNode* c = document->getFirstChild(); c; c = c->getNextSibling()) {
            if (c->getNodeType() == xc::DOMNode::DOCUMENT_TYPE_NODE) return false;
            if (c->getNodeType() == xc::DOMNode::ELEMENT_NODE && W(c->getNodeName()) == kElement) {
                top = c;
                break;
            }
        }
        if (!top) return false;
        LoadElement(top, root, repeatedAsFurtherChild);
        return true;
    } catch (...) {
        // A parser, DOM or memory failure of the library: no document.
    }
    return false;
}

bool CXmlStorage::SaveToString(const CConfigTree& root, std::string& out) {
    // Written straight out (the document is one element kind with one
    // attribute), not through a DOM: node information goes to consoles with
    // every request that shows a node.
    try {
        std::wstring text = L"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?>\n";
        WriteNode(text, root, std::wstring(), 0);
        out = WideToUtf8(text);
        return true;
    } catch (...) {
        // Out of memory: no text.
    }
    return false;
}

bool CXmlStorage::SaveToSoapString(struct soap* soap, const CConfigTree& root, char*& text, int& length) {
    if (!soap) return false;
    std::string bytes;
    if (!SaveToString(root, bytes)) return false;
    if (bytes.size() > static_cast<size_t>(std::numeric_limits<int>::max())) return false;
    // At least one byte, so that an allocation is always made.
    auto* memory = static_cast<char*>(soap_malloc(soap, bytes.empty() ? 1 : bytes.size()));
    if (!memory) return false;
    std::memcpy(memory, bytes.data(), bytes.size());
    text = memory;
    length = static_cast<int>(bytes.size());
    return true;
}
