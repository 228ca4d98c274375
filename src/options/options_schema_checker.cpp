#include "options/options_schema_checker.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <set>
#include <xercesc/dom/DOM.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/HandlerBase.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/validators/common/Grammar.hpp>

namespace fs = std::filesystem;
using namespace xercesc;

namespace {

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

/// Collects the elements that validation finds undeclared where they stand; the parse goes on after each.
/// Xerces reports such an element twice: "no declaration found for element 'X'" at the element's own line,
/// and "element 'X' is not allowed for content model '(a|b)*'" when its parent closes, which tells what may
/// stand there.
class unknown_element_collector : public HandlerBase {
public:
    struct entry {
        std::string name;
        long line;
        std::vector<std::string> allowed;  // empty until the parent's content model is known
        bool has_model = false;
    };

    void warning(const SAXParseException&) override {}
    void error(const SAXParseException& e) override { note(e); }
    void fatalError(const SAXParseException&) override { failed_ = true; }

    const std::vector<entry>& found() const { return found_; }
    bool failed() const { return failed_; }

private:
    void note(const SAXParseException& e) {
        const std::string message = narrow(e.getMessage());
        const std::string name = quoted_after(message, "element '");
        if (name.empty()) return;
        if (message.find("no declaration found") != std::string::npos) {
            found_.push_back({name, static_cast<long>(e.getLineNumber()), {}, false});
        } else if (message.find("not allowed for content model") != std::string::npos) {
            for (entry& f : found_) {
                if (f.name == name && !f.has_model) {
                    f.allowed = names_in_model(quoted_after(message, "content model '"));
                    f.has_model = true;
                    break;
                }
            }
        }
    }

    std::vector<entry> found_;
    bool failed_ = false;
};

/// Every element name that the schema declares.
std::vector<std::string> declared_names(const std::string& schema_path) {
    XercesDOMParser parser;
    parser.setDoNamespaces(true);
    parser.parse(schema_path.c_str());
    std::set<std::string> names;
    if (const DOMDocument* document = parser.getDocument()) {
        XMLCh* ns = XMLString::transcode("http://www.w3.org/2001/XMLSchema");
        XMLCh* local = XMLString::transcode("element");
        XMLCh* attribute = XMLString::transcode("name");
        const DOMNodeList* elements = document->getElementsByTagNameNS(ns, local);
        for (XMLSize_t i = 0; i < elements->getLength(); ++i) {
            const auto* element = static_cast<const DOMElement*>(elements->item(i));
            names.insert(narrow(element->getAttribute(attribute)));
        }
        XMLString::release(&ns);
        XMLString::release(&local);
        XMLString::release(&attribute);
    }
    return std::vector<std::string>(names.begin(), names.end());
}

/// Keeps the XML platform initialised for the lifetime of the scope (the platform counts its users).
class xml_platform {
public:
    xml_platform() { XMLPlatformUtils::Initialize(); }
    ~xml_platform() { XMLPlatformUtils::Terminate(); }
    xml_platform(const xml_platform&) = delete;
    xml_platform& operator=(const xml_platform&) = delete;
};

}  // namespace

std::vector<options_schema_checker::unknown_element> options_schema_checker::find_unknown_elements(
    const std::string& options_path, const std::string& schema_path) {
    std::error_code ec;
    if (!fs::is_regular_file(schema_path, ec)) return {};
    try {
        xml_platform platform;
        unknown_element_collector collector;
        {
            XercesDOMParser parser;
            parser.setValidationScheme(XercesDOMParser::Val_Always);
            parser.setDoNamespaces(true);
            parser.setDoSchema(true);
            parser.setLoadExternalDTD(false);
            // Only the shipped schema: locations named in the file itself are never followed.
            if (parser.loadGrammar(schema_path.c_str(), Grammar::SchemaGrammarType, true) == nullptr) return {};
            parser.useCachedGrammarInParse(true);
            parser.setLoadSchema(false);
            parser.setErrorHandler(&collector);
            parser.parse(options_path.c_str());
        }
        if (collector.failed()) return {};
        std::vector<unknown_element> unknown;
        std::vector<std::string> all_names;
        for (const auto& f : collector.found()) {
            if (!f.has_model && all_names.empty()) all_names = declared_names(schema_path);
            unknown.push_back({f.name, f.line, nearest_name(f.name, f.has_model ? f.allowed : all_names)});
        }
        return unknown;
    } catch (...) {
        return {};  // the reader reports every problem of the file itself
    }
}

std::optional<std::string> options_schema_checker::installed_schema() {
    std::error_code ec;
    const fs::path executable = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    const fs::path folder = executable.parent_path();
    for (const fs::path& candidate :
         {folder / "pathscore_options.xsd", folder / ".." / "share" / "pathscore" / "pathscore_options.xsd"}) {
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
