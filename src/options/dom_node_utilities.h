#pragma once

#include <optional>
#include <string>

#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMNode.hpp>
#include <xercesc/util/XercesDefs.hpp>

/// Stateless operations on the nodes of a parsed XML tree. Every operation gives null (or 0) for a null
/// node. Texts are transcoded from the XML library's wide characters to the local narrow code page.
class dom_node_utilities {
public:
    /// The library's wide text as narrow text; empty for a null text.
    static std::string transcode(const XMLCh* text);
    /// The node's name (the tag name of an element); none for a null node.
    static std::optional<std::string> get_node_name(const xercesc::DOMNode* node);
    /// The node's first child that is an element; null when there is none.
    static xercesc::DOMElement* get_first_child_element(const xercesc::DOMNode* node);
    /// The node's next following sibling that is an element; null when there is none.
    static xercesc::DOMElement* get_next_sibling_element(const xercesc::DOMNode* node);
    /// The node's first child element named name (exact, case-sensitive); null when there is none.
    static xercesc::DOMElement* get_first_child_element(const xercesc::DOMNode* node, const std::string& name);
    /// The node's next following sibling element named name; null when there is none.
    static xercesc::DOMElement* get_next_sibling_element(const xercesc::DOMNode* node, const std::string& name);
    /// How many child elements of the node are named name.
    static int get_number_of_child_elements(const xercesc::DOMNode* node, const std::string& name);
    /// The value of the node's attribute attr_name; none when the node has no attributes or no such one.
    static std::optional<std::string> get_attribute_value(const xercesc::DOMNode* node, const std::string& attr_name);
    /// The value of the node's first child node (the text of an element with plain content), with
    /// leading and trailing blanks and tabs removed (line breaks are kept). Empty when the node has no
    /// child or its first child carries no value; none for a null node.
    static std::optional<std::string> get_node_text(const xercesc::DOMNode* node);
    /// text without its leading and trailing blanks and tabs.
    static std::string strip_blanks(const std::string& text);
};
