/*
 * Walks a parsed Xerces DOM tree and reads from it: finding child and sibling elements, optionally
 * by tag name, counting named children, and reading attribute values and plain text content. Every
 * query checks for a null node first and gives null, none or 0. Library wide text becomes
 * std::string only through transcode, whose buffer is held by a unique_ptr with a release deleter,
 * so an early return cannot leak it. The named lookups share is_element_named, so they all match
 * the same way.
 */
#include "options/dom_node_utilities.h"

#include <memory>

#include <xercesc/dom/DOMAttr.hpp>
#include <xercesc/dom/DOMNamedNodeMap.hpp>
#include <xercesc/util/XMLString.hpp>

using xercesc::DOMElement;
using xercesc::DOMNode;
using xercesc::XMLString;

namespace {

// XMLString::release takes a pointer to the pointer, so the deleter hands it a local copy; this
// lets unique_ptr own the narrow buffers that transcode allocates.
struct narrow_text_release {
    void operator()(char* text) const { XMLString::release(&text); }
};

// The same deleter for the wide buffer made when a narrow attribute name is transcoded for lookup.
struct wide_text_release {
    void operator()(XMLCh* text) const { XMLString::release(&text); }
};

// Text and comment nodes never match; the transcoded tag name is compared exactly, so "Port" does
// not match "port".
bool is_element_named(const DOMNode* node, const std::string& name) {
    return node->getNodeType() == DOMNode::ELEMENT_NODE && dom_node_utilities::transcode(node->getNodeName()) == name;
}

}  // namespace

std::string dom_node_utilities::transcode(const XMLCh* text) {
    if (text == nullptr) return {};
    // A null result from the library gives empty text; unique_ptr calls the deleter only on a
    // non-null buffer.
    std::unique_ptr<char, narrow_text_release> narrow(XMLString::transcode(text));
    return narrow ? std::string(narrow.get()) : std::string();
}

std::optional<std::string> dom_node_utilities::get_node_name(const DOMNode* node) {
    if (node == nullptr) return std::nullopt;
    return transcode(node->getNodeName());
}

DOMElement* dom_node_utilities::get_first_child_element(const DOMNode* node) {
    if (node == nullptr) return nullptr;
    // Skips non-element children, such as the whitespace text between tags.
    for (DOMNode* child = node->getFirstChild(); child != nullptr; child = child->getNextSibling())
        if (child->getNodeType() == DOMNode::ELEMENT_NODE) return static_cast<DOMElement*>(child);
    return nullptr;
}

DOMElement* dom_node_utilities::get_next_sibling_element(const DOMNode* node) {
    if (node == nullptr) return nullptr;
    for (DOMNode* sibling = node->getNextSibling(); sibling != nullptr; sibling = sibling->getNextSibling())
        if (sibling->getNodeType() == DOMNode::ELEMENT_NODE) return static_cast<DOMElement*>(sibling);
    return nullptr;
}

// Gives the first match only; walking all same-named children pairs this with the named
// get_next_sibling_element.
DOMElement* dom_node_utilities::get_first_child_element(const DOMNode* node, const std::string& name) {
    if (node == nullptr) return nullptr;
    for (DOMNode* child = node->getFirstChild(); child != nullptr; child = child->getNextSibling())
        if (is_element_named(child, name)) return static_cast<DOMElement*>(child);
    return nullptr;
}

DOMElement* dom_node_utilities::get_next_sibling_element(const DOMNode* node, const std::string& name) {
    if (node == nullptr) return nullptr;
    for (DOMNode* sibling = node->getNextSibling(); sibling != nullptr; sibling = sibling->getNextSibling())
        if (is_element_named(sibling, name)) return static_cast<DOMElement*>(sibling);
    return nullptr;
}

int dom_node_utilities::get_number_of_child_elements(const DOMNode* node, const std::string& name) {
    if (node == nullptr) return 0;
    int count = 0;
    // Only direct children are counted; a matching grandchild is not.
    for (DOMNode* child = node->getFirstChild(); child != nullptr; child = child->getNextSibling())
        if (is_element_named(child, name)) ++count;
    return count;
}

std::optional<std::string> dom_node_utilities::get_attribute_value(const DOMNode* node, const std::string& attr_name) {
    if (node == nullptr) return std::nullopt;
    // The library gives no attribute map for nodes other than elements, which then count as having
    // no attribute.
    const xercesc::DOMNamedNodeMap* attributes = node->getAttributes();
    if (attributes == nullptr) return std::nullopt;
    std::unique_ptr<XMLCh, wide_text_release> wide_name(XMLString::transcode(attr_name.c_str()));
    const DOMNode* attribute = attributes->getNamedItem(wide_name.get());
    if (attribute == nullptr) return std::nullopt;
    // Items of an attribute map are attributes, which is why the cast holds.
    return transcode(static_cast<const xercesc::DOMAttr*>(attribute)->getValue());
}

std::optional<std::string> dom_node_utilities::get_node_text(const DOMNode* node) {
    if (node == nullptr) return std::nullopt;
    // Only the first child is read: "<a>x<!--c-->y</a>" gives "x", and an element as first child
    // carries no value, so the result is empty.
    const DOMNode* first = node->getFirstChild();
    if (first == nullptr) return std::string();
    return strip_blanks(transcode(first->getNodeValue()));
}

std::string dom_node_utilities::strip_blanks(const std::string& text) {
    // Only spaces and tabs are removed: "\n 7\t" gives "\n 7", because the leading line break
    // stops the front scan.
    const auto is_blank = [](char c) { return c == ' ' || c == '\t'; };
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && is_blank(text[begin])) ++begin;
    while (end > begin && is_blank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}
