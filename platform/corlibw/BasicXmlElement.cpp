#include "corlibw/BasicXmlElement.h"

BasicXmlElement::BasicXmlElement(std::wstring name) : m_name(std::move(name)) {}

BasicXmlElement::~BasicXmlElement() = default;

BasicXmlElement::BasicXmlElement(const BasicXmlElement& other)
    : m_name(other.m_name), m_contents(other.m_contents), m_attributes(other.m_attributes) {
    m_children.reserve(other.m_children.size());
    for (const auto& child : other.m_children) m_children.push_back(std::make_unique<BasicXmlElement>(*child));
}

BasicXmlElement& BasicXmlElement::operator=(const BasicXmlElement& other) {
    if (this != &other) {
        BasicXmlElement copy(other);
        *this = std::move(copy);
    }
    return *this;
}

BasicXmlElement::BasicXmlElement(BasicXmlElement&&) noexcept = default;
BasicXmlElement& BasicXmlElement::operator=(BasicXmlElement&&) noexcept = default;

BasicXmlElement& BasicXmlElement::addChild(const std::wstring& name) {
    m_children.push_back(std::make_unique<BasicXmlElement>(name));
    return *m_children.back();
}

void BasicXmlElement::setAttribute(const std::wstring& name, const std::wstring& value) {
    for (Attribute& a : m_attributes) {
        if (a.first == name) {
            a.second = value;
            return;
        }
    }
    m_attributes.emplace_back(name, value);
}

std::wstring BasicXmlElement::getAttribute(const std::wstring& name) const {
    for (const Attribute& a : m_attributes) {
        if (a.first == name) return a.second;
    }
    return std::wstring();
}

bool BasicXmlElement::hasAttribute(const std::wstring& name) const {
    for (const Attribute& a : m_attributes) {
        if (a.first == name) return true;
    }
    return false;
}
