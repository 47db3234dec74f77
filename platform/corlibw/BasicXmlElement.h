#pragma once
// One element of an XML tree that is built in memory and then written with
// BasicXMLParser::save: a name, attributes in the order set, a text and child
// elements in the order added.

#include <memory>
#include <string>
#include <utility>
#include <vector>

class BasicXmlElement {
public:
    using Attribute = std::pair<std::wstring, std::wstring>;

    explicit BasicXmlElement(std::wstring name = L"");
    ~BasicXmlElement();

    BasicXmlElement(const BasicXmlElement& other);
    BasicXmlElement& operator=(const BasicXmlElement& other);
    BasicXmlElement(BasicXmlElement&&) noexcept;
    BasicXmlElement& operator=(BasicXmlElement&&) noexcept;

    const std::wstring& getName() const { return m_name; }
    void setName(const std::wstring& name) { m_name = name; }

    // Adds a child at the end; the element owns it. The reference stays
    // valid as long as this element lives.
    BasicXmlElement& addChild(const std::wstring& name);
    size_t getChildCount() const { return m_children.size(); }
    BasicXmlElement& getChild(size_t index) { return *m_children.at(index); }
    const BasicXmlElement& getChild(size_t index) const { return *m_children.at(index); }

    // The element's text (written escaped); "" gives an element without text.
    void setContents(const std::wstring& text) { m_contents = text; }
    const std::wstring& getContents() const { return m_contents; }

    // Sets an attribute (an existing one of that name keeps its place).
    void setAttribute(const std::wstring& name, const std::wstring& value);
    // The value, or "" when the element has no such attribute.
    std::wstring getAttribute(const std::wstring& name) const;
    bool hasAttribute(const std::wstring& name) const;
    const std::vector<Attribute>& getAttributes() const { return m_attributes; }

private:
    std::wstring m_name;
    std::wstring m_contents;
    std::vector<Attribute> m_attributes;
    std::vector<std::unique_ptr<BasicXmlElement>> m_children;
};
