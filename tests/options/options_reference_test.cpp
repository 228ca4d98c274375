// Every element the schema declares is documented where users look: in the full options template (as an
// element, or in a comment where it would stand), in the options reference of the user guide and in the
// manual page; and nothing is documented there that the schema does not declare.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLString.hpp>

#include "temp_dir.h"
#include "options/options_file_parser.h"
#include "options/options_table.h"
#include "pathscore_templates.h"

using namespace xercesc;
using test_support::read_text;

namespace {

using path_set = std::set<std::string>;

// A null pointer gives an empty string; otherwise the transcoded copy is owned here and must be
// released back to the XML library, so it is copied into a std::string first.
std::string text_of(const XMLCh* text) {
    if (text == nullptr) return {};
    char* narrow = XMLString::transcode(text);
    std::string result(narrow);
    XMLString::release(&narrow);
    return result;
}

// The XML library for one test; the parser (and its document) ends before it.
struct xml_platform {
    // Each test builds one of these as its first local, so the library is initialized before any
    // parse and terminated only after every parser of the test has been destroyed.
    xml_platform() { XMLPlatformUtils::Initialize(); }
    ~xml_platform() { XMLPlatformUtils::Terminate(); }
};

// A parse of text, or none when it is not well-formed (a comment of prose is not).
std::unique_ptr<XercesDOMParser> parse(const std::string& text, bool namespaces) {
    // The returned parser owns the document, so every DOM pointer taken from it is valid only
    // while the parser lives. Either a thrown exception or any counted error gives nullptr, which
    // is how prose comments are told apart from XML.
    auto parser = std::make_unique<XercesDOMParser>();
    parser->setDoNamespaces(namespaces);
    parser->setLoadExternalDTD(false);
    MemBufInputSource source(reinterpret_cast<const XMLByte*>(text.data()), text.size(), "text");
    try {
        parser->parse(source);
    } catch (...) {
        return nullptr;
    }
    if (parser->getErrorCount() != 0 || parser->getDocument() == nullptr) return nullptr;
    return parser;
}

// Only element nodes are kept, in document order; text, comments and other node kinds between them
// are skipped.
std::vector<const DOMElement*> child_elements(const DOMNode* node) {
    std::vector<const DOMElement*> children;
    for (const DOMNode* child = node->getFirstChild(); child != nullptr; child = child->getNextSibling())
        if (child->getNodeType() == DOMNode::ELEMENT_NODE) children.push_back(static_cast<const DOMElement*>(child));
    return children;
}

// The local name has no prefix ("xs:element" gives "element"); it is only filled in when the
// parser ran with namespaces on, as for the schema.
std::string local_name(const DOMElement* element) { return text_of(element->getLocalName()); }

// The xs:element declarations directly under a complex type (through its choices and sequences).
void declared_children(const DOMElement* type, std::vector<const DOMElement*>& out) {
    for (const DOMElement* child : child_elements(type)) {
        const std::string name = local_name(child);
        // Groups are walked through, but their own names add nothing to the path; attributes and
        // other children are ignored.
        if (name == "element") out.push_back(child);
        else if (name == "choice" || name == "sequence" || name == "all") declared_children(child, out);
    }
}

// Adds this element's path, then finds its type: an inline complexType wins, and the last one
// counts if there are several. Otherwise the type attribute's exact text is looked up among the
// top-level complex types. A simple or built-in type finds nothing and ends the branch. For
// example, element "device" reached from "output" adds "output/device" and recurses with that as
// the parent.
void walk_schema(const DOMElement* element, const std::string& parent, const std::map<std::string, const DOMElement*>& types,
                 path_set& out) {
    const std::string name = text_of(element->getAttribute(u"name"));
    const std::string path = parent.empty() ? name : parent + "/" + name;
    out.insert(path);
    const DOMElement* type = nullptr;
    for (const DOMElement* child : child_elements(element))
        if (local_name(child) == "complexType") type = child;
    const auto named = types.find(text_of(element->getAttribute(u"type")));
    if (type == nullptr && named != types.end()) type = named->second;
    if (type == nullptr) return;
    std::vector<const DOMElement*> children;
    declared_children(type, children);
    for (const DOMElement* child : children) walk_schema(child, path, types, out);
}

// Every element path the schema declares, from under the root ("pathscore_IO/output/device").
path_set schema_paths(const std::string& schema_text) {
    // Namespaces must be on so that local_name strips the "xs:" prefix from schema elements.
    const auto parser = parse(schema_text, true);
    EXPECT_NE(parser, nullptr) << "the schema does not parse";
    if (parser == nullptr) return {};
    const DOMElement* schema = parser->getDocument()->getDocumentElement();
    std::map<std::string, const DOMElement*> types;
    const DOMElement* root = nullptr;
    // The last top-level xs:element is taken as the root. Its own name is never added, so paths
    // start at its children.
    for (const DOMElement* child : child_elements(schema)) {
        if (local_name(child) == "complexType") types[text_of(child->getAttribute(u"name"))] = child;
        if (local_name(child) == "element") root = child;
    }
    path_set paths;
    if (root == nullptr) return paths;
    std::vector<const DOMElement*> children;
    // Only the root's inline type is searched; a root whose type came from a named attribute would
    // yield no paths.
    for (const DOMElement* type : child_elements(root)) declared_children(type, children);
    for (const DOMElement* child : children) walk_schema(child, "", types, paths);
    return paths;
}

// The element paths of an options file under its root; a comment that is itself XML counts as elements
// standing where the comment stands.
void walk_options(const DOMNode* node, const std::string& path, path_set& out) {
    for (const DOMNode* child = node->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
        if (child->getNodeType() == DOMNode::ELEMENT_NODE) {
            // Namespaces are off here, so the node name is the name as written in the template.
            const std::string name = text_of(child->getNodeName());
            const std::string child_path = path.empty() ? name : path + "/" + name;
            out.insert(child_path);
            walk_options(child, child_path, out);
        } else if (child->getNodeType() == DOMNode::COMMENT_NODE) {
            // Wrapping the comment in one element lets a comment hold several sibling elements and
            // still parse. Prose such as "see <b> below" is not well-formed, so it yields nothing.
            // Elements found this way take the comment's position, the current path, as their
            // parent.
            const auto fragment = parse("<shown>" + text_of(child->getNodeValue()) + "</shown>", false);
            if (fragment != nullptr) walk_options(fragment->getDocument()->getDocumentElement(), path, out);
        }
    }
}

path_set template_paths(const std::string& text) {
    const auto parser = parse(text, false);
    EXPECT_NE(parser, nullptr) << "the template does not parse";
    path_set paths;
    if (parser != nullptr) walk_options(parser->getDocument()->getDocumentElement(), "", paths);
    return paths;
}

// The options reference: "### `parent/path`" then table rows "| `element` | value | default | meaning |".
// Each heading and each row documents a path; defaults keyed by path.
path_set reference_paths(const std::string& text, std::map<std::string, std::string>* defaults = nullptr) {
    // The second capture is the third column, the default. For example, "| `c` | x | `0` | y |"
    // under "### `a/b`" yields path "a/b/c" with default " `0` ", spaces kept.
    static const std::regex heading(R"(^### `([^`]+)`\s*$)");
    static const std::regex row(R"(^\| `([^`]+)` \|[^|]*\|([^|]*)\|)");
    path_set paths;
    std::string parent;
    // Reading starts at the "## Every element" section; if that heading is absent, find gives
    // npos, min turns it into the text's size, and nothing is read.
    std::istringstream lines(text.substr(std::min(text.size(), text.find("## Every element"))));
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_match(line, m, heading)) {
            parent = m[1];
            paths.insert(parent);
        } else if (!parent.empty() && std::regex_search(line, m, row)) {
            paths.insert(parent + "/" + m[1].str());
            if (defaults != nullptr) (*defaults)[parent + "/" + m[1].str()] = m[2];
        }
    }
    return paths;
}

// Drops roff's "\:" and turns "\-" into "-", so "a/\:b\-c" becomes "a/b-c". After a replacement,
// the search resumes at the same position, which the shorter result cannot match again.
std::string unescaped_roff(std::string text) {
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"\\:", ""}, {"\\-", "-"}})
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at))
            text.replace(at, from.size(), to);
    return text;
}

// The manual page's section of the elements: ".SS parent/path", then ".TP" and ".B element" per element.
path_set manual_paths(const std::string& page) {
    path_set paths;
    const std::size_t begin = page.find(".SH OPTIONS FILE ELEMENTS");
    if (begin == std::string::npos) return paths;
    // The section runs up to the next line starting ".SH "; if there is none, the length wraps
    // around to a huge value and substr stops at the end of the page.
    std::istringstream lines(page.substr(begin, page.find("\n.SH ", begin + 1) - begin));
    std::string parent, previous;
    for (std::string line; std::getline(lines, line); previous = line) {
        if (line.rfind(".SS ", 0) == 0) {
            parent = unescaped_roff(line.substr(4));
            paths.insert(parent);
        } else if (previous == ".TP" && line.rfind(".B ", 0) == 0 && !parent.empty()) {
            paths.insert(parent + "/" + unescaped_roff(line.substr(3)));
        }
    }
    return paths;
}

// Both directions are checked, and every mismatch is reported with the source's name rather than
// stopping at the first.
void expect_same(const path_set& declared, const path_set& documented, const std::string& where) {
    for (const std::string& path : declared)
        EXPECT_TRUE(documented.count(path)) << path << " is declared by the schema but missing from " << where;
    for (const std::string& path : documented)
        EXPECT_TRUE(declared.count(path)) << path << " is in " << where << " but not in the schema";
}

const std::string source_dir = PATHSCORE_SOURCE_DIR;

}  // namespace

TEST(options_reference, the_full_template_the_guide_and_the_manual_page_name_every_element_of_the_schema) {
    const xml_platform platform;
    const path_set declared = schema_paths(read_text(source_dir + "/schema/pathscore_options.xsd"));
    // The schema's own shape, counted by hand: a walker that found nothing would pass every check below.
    ASSERT_GE(declared.size(), 134u);
    ASSERT_TRUE(declared.count("pathscore_control/tPVA_quality_assessment_control/tPVA_external-assessment/alignment/method"));

    expect_same(declared, template_paths(*pathscore_templates::options_template("full")), "--template full");
    expect_same(declared, reference_paths(read_text(source_dir + "/docs/options.md")), "docs/options.md");
    expect_same(declared, manual_paths(read_text(source_dir + "/docs/pathscore.1")), "the manual page");
}

TEST(options_reference, every_row_of_the_options_table_is_declared_and_its_default_documented) {
    const xml_platform platform;
    const path_set declared = schema_paths(read_text(source_dir + "/schema/pathscore_options.xsd"));
    std::map<std::string, std::string> defaults;
    reference_paths(read_text(source_dir + "/docs/options.md"), &defaults);
    // Every row of the options table must name a declared path, and a non-empty fallback must
    // appear backticked in the guide's default column.
    for (const option_row& row : option_table()) {
        EXPECT_TRUE(declared.count(row.path)) << row.path;
        if (*row.fallback == '\0') continue;
        // operator[] inserts an empty default for a path that the guide lacks, so a missing row
        // fails here rather than being skipped.
        EXPECT_NE(defaults[row.path].find(std::string("`") + row.fallback + "`"), std::string::npos)
            << row.path << ": the guide's default should read `" << row.fallback << "`";
    }
}

TEST(options_reference, documented_paths_are_read_from_headings_rows_comments_and_manual_entries) {
    const xml_platform platform;
    // A comment of prose is no element; a comment holding XML shows its elements where it stands.
    EXPECT_EQ(template_paths("<r><a><!-- see <b> below --><!-- <c><d>1</d></c> --></a></r>"),
              (path_set{"a", "a/c", "a/c/d"}));
    // The header row has no backticks and the separator row has no cells to match, so only the
    // heading and the "c" row count.
    EXPECT_EQ(reference_paths("## Every element\n### `a/b`\n| Element | Value |\n|---|---|\n| `c` | x | `0` | y |\n"),
              (path_set{"a/b", "a/b/c"}));
    // ".B f" follows "text", not ".TP", and ".SS g" lies past the next ".SH", so neither is taken.
    EXPECT_EQ(manual_paths(".SH OPTIONS FILE ELEMENTS\n.SS a/\\:b\\-c\n.TP\n.B d\\-e\ntext\n.B f\n.SH NEXT\n.SS g\n"),
              (path_set{"a/b-c", "a/b-c/d-e"}));
}

TEST(options_reference, every_options_template_is_valid_against_the_schema) {
    // The empty name stands for the minimal options; the others are built-in templates. Each is
    // written to a fresh temporary directory and parsed against the schema.
    for (const std::string name : {"", "full", "standalone", "slam", "gnss-ins"}) {
        test_support::temp_dir dir;
        test_support::write_text(dir.file("options.xml"), name.empty() ? pathscore_templates::minimal_options()
                                                                       : *pathscore_templates::options_template(name));
        options_file_parser parser(dir.file("options.xml"));
        parser.set_schema(source_dir + "/schema/pathscore_options.xsd");
        ASSERT_NO_THROW(parser.parse()) << name;
        // A parse that does not throw can still report schema findings; each one fails the test
        // with its template name and line.
        for (const options_file_parser::schema_finding& finding : parser.get_schema_findings())
            ADD_FAILURE() << "--template " << name << ", line " << finding.line << ": " << finding.message;
    }
    // An unknown template name yields nothing.
    EXPECT_FALSE(pathscore_templates::options_template("foo"));
}
