/*
 * Sorts the schema's validation findings of an options file and reads the schema file. sort sets
 * apart Xerces's "no declaration found" and "not allowed for content model" messages and drops
 * other findings about undeclared elements. It turns each undeclared element into an
 * unknown_element with its parent's path and the nearest allowed name. Allowed names come from the
 * content model reported for the parent or, failing that, from every name the schema declares.
 * read_schema reads the schema and parses it with doctypes refused. installed_schema looks for the
 * schema near the executable, and nearest_name ranks names by longest common subsequence.
 */
#include "options/options_schema_checker.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <memory>
#include <utility>
#include <set>
#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/Wrapper4InputSource.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUniDefs.hpp>

#include "input_file.h"

namespace fs = std::filesystem;
using namespace xercesc;

namespace {

// A null text gives an empty string. The transcoded buffer is released after it is copied.
std::string narrow(const XMLCh* text) {
    if (text == nullptr) return "";
    char* transcoded = XMLString::transcode(text);
    std::string result = transcoded != nullptr ? transcoded : "";
    XMLString::release(&transcoded);
    return result;
}

/// The text between the first pair of single quotes after `after` in `message`, or empty.
std::string quoted_after(const std::string& message, const std::string& after) {
    const std::size_t at = message.find(after);
    if (at == std::string::npos) return "";
    // The search starts at the last character of `after`, so when `after` ends in a quote, as
    // "element '" does, that quote opens the text. For example, "element 'foo' is" gives "foo".
    const std::size_t open = message.find('\'', at + after.size() - 1);
    if (open == std::string::npos) return "";
    const std::size_t close = message.find('\'', open + 1);
    if (close == std::string::npos) return "";
    return message.substr(open + 1, close - open - 1);
}

/// The element names listed in a content model such as "(stat_ON|plotting_ON)*".
std::vector<std::string> names_in_model(const std::string& model) {
    std::vector<std::string> names;
    std::string name;
    // The appended "|" ends the last name too. Any character other than a letter, digit, '_', '-'
    // or '.' ends a name, so "(stat_ON|plotting_ON)*" gives stat_ON and plotting_ON.
    for (const char c : model + "|") {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.') {
            name += c;
        } else if (!name.empty()) {
            names.push_back(name);
            name.clear();
        }
    }
    return names;
}

/// Keeps the first problem the XML library reports and stops the parse there.
class first_problem : public DOMErrorHandler {
public:
    bool handleError(const DOMError& error) override {
        // Only the first message is kept, and returning false asks the library to stop the parse.
        if (message_.empty()) {
            const DOMLocator* where = error.getLocation();
            message_ = narrow(error.getMessage()) +
                       (where != nullptr ? " (line " + std::to_string(where->getLineNumber()) + ")" : std::string());
        }
        return false;
    }
    const std::string& message() const { return message_; }

private:
    std::string message_;
};

struct parser_releaser {
    // The library's LS parsers are released rather than deleted, so unique_ptr needs this deleter.
    void operator()(DOMLSParser* parser) const { parser->release(); }
};

/// The schema's text parsed into a document with a document type declaration refused; calls use(document)
/// and gives "", or why the text is no such document.
template <typename Use>
std::string parse_schema_text(const std::string& text, const std::string& schema_path, Use use) {
    // Requests an implementation with load and save support, named by the letters "LS".
    static const XMLCh ls[] = {chLatin_L, chLatin_S, chNull};
    DOMImplementation* implementation = DOMImplementationRegistry::getDOMImplementation(ls);
    if (implementation == nullptr) return "the XML library offers no parser";
    const std::unique_ptr<DOMLSParser, parser_releaser> parser(
        static_cast<DOMImplementationLS*>(implementation)->createLSParser(DOMImplementationLS::MODE_SYNCHRONOUS, nullptr));
    first_problem problems;
    DOMConfiguration* config = parser->getDomConfig();
    config->setParameter(XMLUni::fgDOMDisallowDoctype, true);
    // Namespaces are enabled so that declared_names can find schema elements by their namespace
    // URI.
    config->setParameter(XMLUni::fgDOMNamespaces, true);
    config->setParameter(XMLUni::fgDOMErrorHandler, &problems);
    XMLCh* system_id = XMLString::transcode(schema_path.c_str());
    // The buffer is not adopted, so text must outlive the parse, which it does because it is a
    // parameter.
    MemBufInputSource source(reinterpret_cast<const XMLByte*>(text.data()), text.size(), system_id, false);
    XMLString::release(&system_id);
    Wrapper4InputSource input(&source, false);
    const DOMDocument* document = nullptr;
    try {
        document = parser->parse(&input);
    } catch (const XMLException& e) {
        return narrow(e.getMessage());
    } catch (const DOMException& e) {
        return narrow(e.getMessage());
    }
    // A problem reported by the handler wins over a document the parser returned.
    if (!problems.message().empty()) return problems.message();
    if (document == nullptr) return "it is no XML document";
    // The document belongs to the parser, so it is only used here, before the parser is released
    // on return.
    use(*document);
    return "";
}

/// Every element name that the schema declares.
std::vector<std::string> declared_names(const std::string& schema_path) {
    std::set<std::string> names;
    std::string why_not;
    const std::optional<std::string> text = options_schema_checker::read_schema(schema_path, why_not);
    // An unreadable or malformed schema gives no names, and its reason is dropped. A readable
    // schema is parsed twice: once to check it and once here.
    if (!text) return {};
    parse_schema_text(*text, schema_path, [&names](const DOMDocument& document) {
        XMLCh* ns = XMLString::transcode("http://www.w3.org/2001/XMLSchema");
        XMLCh* local = XMLString::transcode("element");
        XMLCh* attribute = XMLString::transcode("name");
        const DOMNodeList* elements = document.getElementsByTagNameNS(ns, local);
        // The set drops repeated names and keeps them sorted for the returned vector.
        for (XMLSize_t i = 0; i < elements->getLength(); ++i) {
            const auto* element = static_cast<const DOMElement*>(elements->item(i));
            names.insert(narrow(element->getAttribute(attribute)));
        }
        XMLString::release(&ns);
        XMLString::release(&local);
        XMLString::release(&attribute);
    });
    return std::vector<std::string>(names.begin(), names.end());
}

}  // namespace

options_schema_checker::sorted_findings options_schema_checker::sort(const options_file_parser& parser,
                                                                     const std::string& schema_path) {
    // Xerces reports an undeclared element twice: "no declaration found for element 'X'" at its start tag
    // (the finding belongs to X), and "element 'X' is not allowed for content model '(a|b)*'" when the
    // element it stands in ends, which tells what may stand there.
    const std::vector<options_file_parser::schema_finding>& findings = parser.get_schema_findings();
    sorted_findings sorted;
    struct undeclared {
        const xercesc::DOMElement* element;
        std::string name;
        long line;
    };
    std::vector<undeclared> found;
    // The names allowed in an element, by the element and the name found there.
    std::map<std::pair<const xercesc::DOMElement*, std::string>, std::string> models;
    for (const options_file_parser::schema_finding& f : findings) {
        if (f.message.find("no declaration found for element") != std::string::npos) {
            found.push_back({f.element, quoted_after(f.message, "element '"), f.line});
        } else if (f.message.find("not allowed for content model") != std::string::npos) {
            // The key is the element the model message is attached to plus the name it quotes.
            // emplace keeps the first model given for a key.
            models.emplace(std::make_pair(f.element, quoted_after(f.message, "element '")),
                           quoted_after(f.message, "content model '"));
        } else {
            // All other findings pass through unchanged as values.
            sorted.values.push_back(f);
        }
    }
    // What the schema says about an unknown element's attributes is part of its being unknown.
    sorted.values.erase(std::remove_if(sorted.values.begin(), sorted.values.end(),
                                       [&found](const options_file_parser::schema_finding& f) {
                                           return std::any_of(found.begin(), found.end(), [&f](const auto& u) {
                                               return u.element == f.element;
                                           });
                                       }),
                        sorted.values.end());
    std::vector<std::string> all_names;
    for (const undeclared& u : found) {
        const xercesc::DOMNode* parent = u.element != nullptr ? u.element->getParentNode() : nullptr;
        const auto* parent_element = parent != nullptr && parent->getNodeType() == xercesc::DOMNode::ELEMENT_NODE
                                         ? static_cast<const xercesc::DOMElement*>(parent)
                                         : nullptr;
        // What may stand there: the content model of the element it stands in, or every declared name.
        std::optional<std::vector<std::string>> allowed;
        // The model is looked up under the parent, because that message is reported when the
        // enclosing element ends.
        if (const auto model = models.find({parent_element, u.name}); model != models.end())
            allowed = names_in_model(model->second);
        // Declared names are read only when some element has no model. If the schema yields none,
        // they are read again for each such element.
        if (!allowed && all_names.empty()) all_names = declared_names(schema_path);
        // The suggestion is empty when no candidate scores at least one half. The parent path is
        // empty when there is no parent element.
        sorted.unknown.push_back({u.name, u.line, nearest_name(u.name, allowed ? *allowed : all_names),
                                  parent_element != nullptr ? options_file_parser::path_of(parent_element) : ""});
    }
    return sorted;
}

std::optional<std::string> options_schema_checker::read_schema(const std::string& schema_path, std::string& why_not) {
    std::optional<std::string> text = read_regular_file(schema_path, max_schema_bytes, why_not);
    if (!text) return std::nullopt;
    if (const std::string problem = parse_schema_text(*text, schema_path, [](const DOMDocument&) {}); !problem.empty()) {
        why_not = problem;
        // The library calls a refused declaration only "invalid document structure": say what it was.
        if (text->find("<!DOCTYPE") != std::string::npos)
            why_not += ": document type declarations (<!DOCTYPE ...>) are not accepted in the schema";
        return std::nullopt;
    }
    return text;
}

std::optional<std::string> options_schema_checker::installed_schema() {
    std::error_code ec;
    // Any failure to read this link gives no schema.
    const fs::path executable = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    const fs::path folder = executable.parent_path();
    for (const fs::path& candidate :
         {folder / "pathscore_options.xsd", folder / ".." / "share" / "pathscore" / "pathscore_options.xsd"}) {
        // The file beside the executable wins over ../share/pathscore. lexically_normal removes
        // the "..".
        if (fs::is_regular_file(candidate, ec)) return candidate.lexically_normal().string();
    }
    return std::nullopt;
}

std::string options_schema_checker::nearest_name(const std::string& name,
                                                 const std::vector<std::string>& candidates) {
    const auto lower = [](std::string text) {
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return text;
    };
    const std::string a = lower(name);
    std::string best;
    // The score is 2 × LCS / (length of name + length of candidate), between 0 and 1. Only a
    // higher score replaces the best, so the earlier candidate keeps a tie. A score of exactly 0.5
    // is taken only when nothing has been chosen yet. For example, "stat" against "start" has an
    // LCS of 4, giving 8/9 ≈ 0.89.
    double best_score = 0.5;  // at least half of the letters in common
    for (const std::string& candidate : candidates) {
        const std::string b = lower(candidate);
        // Longest common subsequence, one row at a time.
        std::vector<std::size_t> previous(b.size() + 1, 0), row(b.size() + 1, 0);
        for (std::size_t i = 1; i <= a.size(); ++i) {
            for (std::size_t j = 1; j <= b.size(); ++j)
                row[j] = a[i - 1] == b[j - 1] ? previous[j - 1] + 1 : std::max(previous[j], row[j - 1]);
            std::swap(previous, row);
        }
        const double score =
            2.0 * static_cast<double>(previous[b.size()]) / static_cast<double>(a.size() + b.size());
        if (score > best_score || (score == best_score && best.empty())) {
            best_score = score;
            best = candidate;
        }
    }
    return best;
}
